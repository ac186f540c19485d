// Where "defaults.set" lives: next to the program, or in the user's
// configuration directory when the program's directory cannot be written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ui/startup.h"

namespace fs = std::filesystem;

namespace {

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            hadOld_ = true;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentVariable()
    {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(WorkingDirectory, ProgramDirectoryWhenWritableElseTheUserConfiguration)
{
    const fs::path base = fs::temp_directory_path() / "tivarel-workdir-test";
    fs::remove_all(base);
    fs::create_directories(base / "program");
    const std::string missing = (base / "installed" / "bin").string();   // stands for a read-only install

    EXPECT_EQ(ChooseWorkingDirectory((base / "program").string()), (base / "program").string());
    {
        EnvironmentVariable xdg("XDG_CONFIG_HOME", (base / "xdg").c_str());
        EXPECT_EQ(ChooseWorkingDirectory(missing), (base / "xdg" / "tivarel").string());
        EXPECT_TRUE(fs::is_directory(base / "xdg" / "tivarel"));
    }
    {
        EnvironmentVariable xdg("XDG_CONFIG_HOME", "relative/path");   // not absolute: ignored
        EnvironmentVariable home("HOME", (base / "home").c_str());
        EXPECT_EQ(ChooseWorkingDirectory(missing), (base / "home" / ".config" / "tivarel").string());
    }
    {
        // An installed copy (PREFIX/bin beside PREFIX/share/doc/tivarel) that
        // this user may write to, as root may write to /usr/bin: the settings
        // still go to the user's configuration, not among the programs.
        const fs::path prefix = base / "usr";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share" / "doc" / "tivarel");
        EnvironmentVariable xdg("XDG_CONFIG_HOME", (base / "xdg").c_str());
        EXPECT_EQ(ChooseWorkingDirectory((prefix / "bin").string()), (base / "xdg" / "tivarel").string());
    }
    fs::remove_all(base);
}
