#pragma once

#include <cstdint>
// The player: play-file selection, play, pause, speed and section slides, the play thread.

int PlayFile_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPPlay(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPPause(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPSpeedSlide(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPResSlide(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Worker; functionData points to g_PlayThreadPara. Returns 0, -1 on a format
// fault, 13 after a single-section run, or an allocation error code.
int PlayThread(void* functionData);

// Shows the one section of the play file into g_data and FS_GRAPH, the way
// "Jump to Spectrum detail" and the ASCII export do: pauses a running player
// (waiting stopWaitMs), runs the play thread for that section on a new pool
// and leaves the player paused. Returns 0, or a negative value when no play
// file is open or the run failed.
int RunSingleSection(int section, int stopWaitMs);

// The play delay from the file's capture interval and the speed slide value:
// capture / speed for speed > 0, −0.5 × capture × speed for speed < 0,
// unchanged for 0.
void UpdatePlayDelay(int speed);

// Pauses a running player and waits (stopWaitMs, then until its thread has
// ended, keeping the user interface alive). Returns true when it was playing.
bool PausePlayerAndWait(int stopWaitMs);

// The section count that positions on the section slide refer to: the file's
// count, or an estimate from its size for an unfinished recording.
uint32_t SlideSectionCount();

// Ends any play run and waits for it (quit, tests).
void ShutdownPlayer();
// Thread pools of play runs not yet discarded.
int PlayPoolCount();
