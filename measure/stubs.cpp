// Functions of measure/ that other developers implement; each does nothing
// until its real version replaces it (delete the stub in the same commit).

#include "measure/configuration.h"
#include "measure/connection.h"
#include "measure/measurement.h"

int CheckPannel(int) { return -1; }
int Conn_Set_CB(int, int, int, void*, int, int) { return 0; }
int DetectVISAVersion() { return -1; }

int RP_Config() { return -1; }
int ConfigureForMeasurement() { return -1; }
void UpdateFreq_Input() {}
int StartStopFreq_CB(int, int, int, void*, int, int) { return 0; }
int SWTActive_CB(int, int, int, void*, int, int) { return 0; }
int CB_FFTMode(int, int, int, void*, int, int) { return 0; }
void DimmSetting(int) {}

int Test_StartCB(int, int, int, void*, int, int) { return 0; }
int Stop_CB(int, int, int, void*, int, int) { return 0; }
int MeasurementThread(void*) { return -1; }
