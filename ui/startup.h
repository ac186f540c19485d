#pragma once
// Start-up and quit of Tivarel.
//
// main() is StartTivarel, then RunTivarel, then EndTivarel. Tests run
// StartTivarel against the headless toolkit and act on the window without
// entering the event loop.

#include <string>

// Start-up steps up to showing the main window: the program's directory,
// the toolkit, the panels and menu bars, the tab control, "defaults.set",
// the colour bar, the time-stamp cursors, the main panel on screen.
// Returns 0, or -1 when a step fails (no window is shown then).
int StartTivarel(int argc, char** argv);

// The steps of StartTivarel after the toolkit is up: system attribute, panels
// and menu bars, tab control, "defaults.set", colour bar, cursors, main panel
// on screen. Tests that start the toolkit themselves call this one.
int StartTivarelWindow();

// Why the last start-up failed, for the user ("" after a good start).
const std::string& StartupErrorText();

// The recording the command line names for playing ("tivarel FILE.sft"), as
// an absolute path; empty when it names none. Qt's own options are left alone.
std::string RecordingToPlay(int argc, char** argv);

// Runs the event loop until a quit path leaves it; returns its code (0).
int RunTivarel();

// Stops a run, waits for its worker, discards the panels and closes the
// toolkit (end of main, end of a test).
void EndTivarel();

// The directory "defaults.set" lives in and file dialogs start in: the
// program's directory, or the user's configuration directory
// ($XDG_CONFIG_HOME/tivarel, else ~/.config/tivarel) when the program's
// directory is not writable or is an installed copy's. Creates the latter if
// needed. Returns an empty text when no usable directory exists.
std::string ChooseWorkingDirectory(const std::string& programDirectory);

// Callback of MN_QUIT and of the main window's close box: asks "Exit:", then
// runs RunQuitSteps. Commit only; returns 0.
int QuitCB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The quit steps shared by QuitCB and the menu's "Quit": confirmation, save
// "defaults.set", close the analyzer session, leave the event loop.
// Returns 1 when the program quits, 0 when the user declined.
int RunQuitSteps();

// Quits as a "yes" to the exit question does, but without asking and
// without popups, as nobody may be at the window (a logout, a service
// manager, kill): a run ends (a recording finishes its file), "defaults.set"
// is saved, the analyzer session is closed and the event loop ends with 0.
// Failures go to standard error. A call made while one is under way (the
// wait for the run processes events) does nothing.
void QuitWithoutAsking();

// Ends a run (waiting up to 8 s for a recording to finish its file) and
// closes the analyzer session when one is open; a failing close is shown in
// an "ERROR" popup with the driver's text. Called by the quit steps.
// Returns the driver status (0 when nothing was open).
int CloseAnalyzerSession();
