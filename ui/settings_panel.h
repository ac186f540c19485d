#pragma once
// The panels as a settings value, and the settings file of the window.

#include <string>

#include "core/settings.h"

// The settings as the panels show them (user-interface thread).
core::Settings ReadPanelSettings();

// Loads a settings file into the panels, with the callbacks run as if the
// user had committed the values. Returns 0, or -1 when it cannot be read.
int LoadSettingFile(const std::string& path);
// Saves the panels' settings. Returns 0, or a negative settings-file code
// (core/ini.h) when the file was not written; then *error holds the text for
// the user ("Settings not saved to PATH: ..."), or, without error, that text
// goes to standard error.
int SaveSettingFile(const std::string& path, std::string* error = nullptr);

// True while a run's worker is active: settings that a run was started with
// stay as they are until it ends.
bool WorkerMayBeRunning();
