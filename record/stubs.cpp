// Functions of record/ that other developers implement; each does nothing
// until its real version replaces it (delete the stub in the same commit).

#include "record/player.h"
#include "record/recorder.h"
#include "record/trace_export.h"

int CB_RPConfigure(int, int, int, void*, int, int) { return 0; }
int PathFile_CB(int, int, int, void*, int, int) { return 0; }
int CB_RPOK(int, int, int, void*, int, int) { return 0; }
int CB_RPClose(int, int, int, void*, int, int) { return 0; }
int CB_RPCheck(int, int, int, void*, int, int) { return 0; }
int CB_RPRecord(int, int, int, void*, int, int) { return 0; }
int CB_RPStop(int, int, int, void*, int, int) { return 0; }
int RecordThread(void*) { return -1; }

int PlayFile_CB(int, int, int, void*, int, int) { return 0; }
int CB_RPPlay(int, int, int, void*, int, int) { return 0; }
int CB_RPPause(int, int, int, void*, int, int) { return 0; }
int CB_RPSpeedSlide(int, int, int, void*, int, int) { return 0; }
int CB_RPResSlide(int, int, int, void*, int, int) { return 0; }
int PlayThread(void*) { return -1; }
int RunSingleSection(int, int) { return -1; }

int ExportDataTrace(const std::string&, const double*, int, const std::string&) { return -1; }
