#pragma once
// The settings file ("defaults.set" and other "*.set" files): one "[Section]"
// per area, one "tag = value" line per setting, read into and written from a
// core::Settings. Loading applies each key the file holds onto the settings
// given, after the value checks: a value the window cannot show (a ring value
// it does not offer, a switch value other than its two, a line count outside
// 20 … 250, a number that is not finite) is refused, and the setting keeps
// the value it had.

#include <string>

#include "core/ini.h"
#include "core/settings.h"

namespace core {

// What the file says beyond the settings themselves.
struct SettingsFileExtras {
    std::string identification;   // "Type and Version": written, never read
    std::string date;             // "Date": the day of saving, "MM-DD-YYYY"
};

// Applies the keys of ini onto settings (keys the file lacks leave their
// setting alone). Returns false when the file holds no section of ours.
bool ApplySettingsFrom(IniText ini, Settings* settings);
// Reads the file and applies it. False with a text when it cannot be read.
bool LoadSettingsFile(const std::string& path, Settings* settings, std::string* error);

// Puts every key in the file's order.
void PutSettings(IniText ini, const Settings& settings, const SettingsFileExtras& extras);
// Writes the file (atomically replacing an existing one). Returns 0, or a
// negative settings-file code (core/ini.h) with the text for the user
// ("Settings not saved to PATH: ...") in *error.
int SaveSettingsFile(const std::string& path, const Settings& settings, const SettingsFileExtras& extras,
                     std::string* error);

// The directory "defaults.set" lives in and file dialogs start in: the
// program's directory, or the user's configuration directory
// ($XDG_CONFIG_HOME/tivarel, else ~/.config/tivarel) when the program's
// directory is not writable or is an installed copy's (PREFIX/bin beside
// PREFIX/share/doc/tivarel), whoever runs it. Creates the latter if needed.
std::string ChooseSettingsDirectory(const std::string& programDirectory);

// PREFIX/share/doc/tivarel for a program in PREFIX/bin: where an installed
// copy keeps its help page and examples, and by which it is told from a build.
std::string InstalledDocumentFolder(const std::string& programDirectory);

}  // namespace core
