// Functions of record/ that other developers implement; each does nothing
// until its real version replaces it (delete the stub in the same commit).

#include "record/recorder.h"

int CB_RPConfigure(int, int, int, void*, int, int) { return 0; }
int PathFile_CB(int, int, int, void*, int, int) { return 0; }
int CB_RPOK(int, int, int, void*, int, int) { return 0; }
int CB_RPClose(int, int, int, void*, int, int) { return 0; }
int CB_RPRecord(int, int, int, void*, int, int) { return 0; }
int RecordThread(void*) { return -1; }


