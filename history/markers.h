#pragma once
// Markers of the spectrum graph, zoom, and the history graph's marker and popup menu.

// Refreshes the marker read-outs and the tab titles.
void UpdateMarker();

int UpdateMarker_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_Zoom(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_UpMarkerSpecGrap(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
