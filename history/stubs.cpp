// Functions of history/ that other developers implement; each does nothing
// until its real version replaces it (delete the stub in the same commit).

#include "history/history.h"
#include "history/history_config.h"
#include "history/markers.h"

void InitColorMap(const int*, int*) {}
int PrintColorBar() { return 0; }
int SetColorRange(double) { return 0; }
int ShiftInt(const int*, int, int, int*) { return 0; }
int StartHistory() { return 0; }
int AddHistoryLine(int) { return 0; }

void UpdateMarker() {}
int UpdateMarker_CB(int, int, int, void*, int, int) { return 0; }
int CB_Zoom(int, int, int, void*, int, int) { return 0; }
int CB_UpMarkerSpecGrap(int, int, int, void*, int, int) { return 0; }

int CB_ColorChange(int, int, int, void*, int, int) { return 0; }
int CB_SpecConfOK(int, int, int, void*, int, int) { return 0; }
int CB_SpecConfCancel(int, int, int, void*, int, int) { return 0; }
int CB_DefaultColor(int, int, int, void*, int, int) { return 0; }
