#pragma once
// The settings file: "defaults.set" in the working directory, and "*.set"
// files chosen by the user.

#include <string>

// Reads the settings file at path into the panels and the application state.
// Returns 0 when it was read, -1 when it cannot be opened or read; in that case
// nothing is changed.
int LoadSettingFile(const std::string& path);

// Writes the panels and the application state to path. Returns 0, or a
// negative settings-file code (app/ini.h) when the file was not written; then
// *error holds the text for the user ("Settings not saved to PATH: ..."), or,
// without error, that text goes to standard error.
int SaveSettingFile(const std::string& path, std::string* error = nullptr);

// True while the record-and-play status says a measurement, recording or
// playback may be running (5, 8, 9 or 3). Such a worker reads the settings
// variables without a lock: "Load Setups" is refused then, and saving writes
// the file without applying the control values to them.
bool WorkerMayBeRunning();
