#pragma once
// Connection to the analyzer.

// Makes sure a driver session is open. Returns 0 when one is open afterwards,
// -1 when opening failed (the user has been told).
int CheckPannel(int unused);

// Callback of MN_CONN_SET, MN_PAD and MN_TCP.
int Conn_Set_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Returns 0 when the installed VISA is recent enough, -1 after warning the user.
int DetectVISAVersion();
