#pragma once
// The measurement loop.

int Test_StartCB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Stop_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int TimerControlCB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Worker on the default thread pool; no argument. Returns 1 after a run, -1 when the run did not start.
int MeasurementThread(void* functionData);
