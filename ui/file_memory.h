#pragma once
// What the window remembers of its files: the recordings played or recorded
// lately (the File menu lists them), and the folder each file dialog was left
// in. Kept in "defaults.set" from one start to the next.

#include <string>

#include "core/settings.h"

namespace ui {

// The folder a file dialog of this kind ("Settings", "Screenshots", "Export",
// "Record", "Play", "CSV") starts in: where it was last left; else, for the
// dialogs that choose recordings, the folder of the newest recent recording;
// else the program's folder.
std::string DialogFolder(const char* kind);
// Notes the folder of a file chosen in a dialog of this kind.
void RememberFolder(const char* kind, const std::string& chosenFile);

// Puts a recording at the top of the recent files (and the File menu).
void AddRecentFile(const std::string& path);
// Shows the recent files in the File menu.
void ShowRecentFiles();

// The file memory as loaded at start-up: record and play files, recent
// files, the dialogs' folders.
void ApplyFileMemory(const core::FileMemory& memory);
core::FileMemory CurrentFileMemory();

// Plays a recording: chosen from the recent files or given on the command
// line. Returns false (after telling the user) when a measurement or a
// recording runs.
bool OpenRecordingForPlayback(const std::string& path);

}  // namespace ui
