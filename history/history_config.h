/*
 * Each callback takes the toolkit's six-argument callback signature and, in history_config.cpp,
 * acts only on EVENT_COMMIT and returns 0, except CB_SpecConfOK, which returns -1 for a rejected
 * user range.
 */
#pragma once
// Callbacks of the history configuration panel CC.

int CB_ColorChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_SpecConfOK(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_SpecConfCancel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_DefaultColor(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
