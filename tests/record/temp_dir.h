/*
 * Makes a uniquely named folder under the system temporary directory and deletes it with
 * everything inside when the object goes out of scope.
 */
#pragma once
// A folder under the system's temporary directory, removed with its files.
#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tivarel-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the pattern must be a writable buffer.
        char* made = mkdtemp(pattern.data());
        // On failure the path stays empty and the destructor removes nothing.
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code form keeps remove_all from throwing out of a destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
