#pragma once
// The window's own state: the panel handles, what the panels show beyond
// their controls (the files chosen, the trace on show, the history and its
// colour scale), and the run controller the window talks to. All of it
// belongs to the user-interface thread; no worker reads or writes it.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/color_scale.h"
#include "core/history_model.h"
#include "core/run_controller.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/trace_frame.h"
#include "core/trace_processing.h"
#include "toolkit/toolkit.h"

// ---------------------------------------------------------------- panel and menu handles
// Set once by start-up; read everywhere in the window.
extern int g_hMN;       // main panel
extern int g_hRP;       // "Record&Play" panel
extern int g_hCC;       // history configuration panel (child of the main panel)
extern int g_hSG;       // Spectrum History sheet
extern int g_hFS;       // spectrum sheet
extern int g_hMenuS;    // menu bar of the history context menu
extern int g_hMenuM;    // main menu bar
extern int tabCtrl;     // tab control made from MN_CANVAS

namespace ui {

struct WindowState {
    std::string projectDir;       // the program's directory (or the user's configuration directory)
    std::string recordFile;       // the record file chosen in the "Record&Play" panel
    std::string playFile;         // the file the player plays
    std::string lastPath;         // the path last chosen for settings, screenshots and exports
    std::vector<std::string> recentFiles;              // newest first
    std::map<std::string, std::string> dialogFolders;  // dialog kind -> folder it was last left in
    bool fileRecorded = false;    // a recording was written to recordFile
    bool slideMoved = false;      // the section slide was moved during this pause
    std::string identification;   // the analyzer's model, or the play file's "Type"
    // Settings without a control of their own (kept in the settings file).
    bool infiniteTimeout = false;
    int vkib = 0;
    int zoomBothSheets = 0;

    core::HistoryModel history;
    core::ColorScale colorScale;  // the colours and levels of the history diagram
    // The frame on show in the spectrum graph.
    core::FramePtr shownFrame;
    // The trace mode: every frame of a run passes through it (ui/trace_view.h).
    core::TraceProcessor traceProcessor;
    // The play file's header as last applied.
    core::PlaybackHeader playHeader;

    // Actions that wait for the run's worker to end (a jump during playback).
    std::vector<std::function<void()>> whenRunEnds;
};

WindowState& Window();
core::RunController& Runs();

// Makes the window's state and run controller anew (start-up, tests).
void ResetWindowState();
// Ends the run controller: stops a run and waits for its worker (end of the program).
void EndRuns();

// Runs an action now when no run's worker is active, otherwise once it has ended.
void WhenRunEnds(std::function<void()> action);

// Waits up to seconds for the run's worker to end, keeping the window alive.
// True when none is active.
bool WaitForRunEnd(double seconds);

// The record-and-play status number of the run state.
inline int RPStatus() { return Runs().statusCode(); }

}  // namespace ui
