#pragma once
// Configuration of the analyzer from the main panel.

// The configuration sequence of a recording. Returns 0, or -1 after the start/stop warning.
int RP_Config();
// The configuration sequence at the start of a measurement run. Returns 0, or -1 after the warning.
int ConfigureForMeasurement();
// Derives the missing pair of frequency values and updates every frequency display.
void UpdateFreq_Input();

int StartStopFreq_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SWTActive_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_FFTMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// 1 dims the instrument settings for a run, 0 enables them again; any other value does nothing.
void DimmSetting(int dim);
