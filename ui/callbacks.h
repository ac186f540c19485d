#pragma once
// The callbacks of the window's controls, by panel and group. They run on the
// user-interface thread; a callback that starts long work asks the run
// controller (ui/window.h) and returns.

// (panel, control, event, callback data, event data 1, event data 2), as the toolkit calls it.
using ControlCallback = int(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- connection, measurement and the analyzer settings (ui/measure_panel.cpp)
ControlCallback Test_StartCB;
ControlCallback Stop_CB;
ControlCallback MeasMode_CB;   // Single or Cont, handed to a running measurement at once
ControlCallback TimerControlCB;
ControlCallback Conn_Set_CB;
ControlCallback StartStopFreq_CB;
ControlCallback SWTActive_CB;
ControlCallback CB_FFTMode;
ControlCallback LevelSettings_CB;   // the reference level fields

// ---- recording (ui/record_panel.cpp)
ControlCallback CB_RPConfigure;
ControlCallback PathFile_CB;
ControlCallback CB_RPOK;
ControlCallback CB_RPClose;
ControlCallback CB_RPCheck;
ControlCallback CB_RPRecord;
ControlCallback CB_RPStop;

// ---- playing (ui/play_panel.cpp)
ControlCallback PlayFile_CB;
ControlCallback CB_RPPlay;
ControlCallback CB_RPPause;
ControlCallback CB_RPSpeedSlide;
ControlCallback CB_RPResSlide;

// ---- markers, zoom and the history graph (ui/spectrum_view.cpp, ui/history_view.cpp)
ControlCallback UpdateMarker_CB;
ControlCallback CB_Zoom;
ControlCallback CB_UpMarkerSpecGrap;

// ---- trace mode and peak search (ui/trace_view.cpp)
ControlCallback CB_TraceMode;
ControlCallback CB_ResetTrace;
ControlCallback CB_PeakSearch;

// ---- history configuration panel (ui/history_config_panel.cpp)
ControlCallback CB_AutoRange;
ControlCallback CB_ColorChange;
ControlCallback CB_SpecConfOK;
ControlCallback CB_SpecConfCancel;
ControlCallback CB_DefaultColor;

// ---- quitting (ui/startup.cpp)
ControlCallback QuitCB;
