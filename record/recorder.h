#pragma once
// The recorder: record-file selection, the "Record&Play" panel and the record thread.

int CB_RPConfigure(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int PathFile_CB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPOK(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPCheck(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPRecord(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_RPStop(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Worker on the default thread pool; no argument. Returns 0, or -1 when it refuses to start.
int RecordThread(void* functionData);
