#pragma once
// The application state of Tivarel: every process-wide variable, under one name
// each, and the constant tables.
//
// Callbacks run on the user-interface thread; the measurement, record and play
// workers run on thread pools. Variables that a worker and a callback both
// touch while the worker runs are atomic (the record-and-play status, the
// measurement mode, the play delay, the history switches, the driver session).
// The rest is written by one side at a time: the callbacks dim the controls of
// the other activities while a worker runs, so a worker never sees a callback
// change a plain variable under its feet.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

// ---------------------------------------------------------------- sizes
constexpr int kIdentTextSize = 100;         // identification and address texts
constexpr int kErrorMessageSize = 1024;
constexpr int kScratchTextSize = 512;
constexpr int kColorSteps = 201;            // colour table and colour map entries
constexpr int kSectionTimeRecords = 320;    // time-stamp ring of the history lines
constexpr int kPlotHandleSlots = 320;       // plot handles of the scroll-mode history lines
constexpr int kSectionTimeTextSize = 32;

// Largest trace a producer may deliver; g_data and g_data2 are sized to two rows of it.
constexpr int kMaxTracePoints = 32001;

// ---------------------------------------------------------------- record-and-play status values
constexpr int RP_STATUS_NONE = 0;       // nothing started yet (same as idle)
constexpr int RP_STATUS_IDLE = 1;
constexpr int RP_STATUS_PAUSED = 2;
constexpr int RP_STATUS_RESUMED = 3;    // playing, resumed after a pause
constexpr int RP_STATUS_MEASURING = 5;
constexpr int RP_STATUS_RECORDING = 8;
constexpr int RP_STATUS_PLAYING = 9;    // playing from a start section

// ---------------------------------------------------------------- panel and menu handles
// Set once by start-up before any worker exists; read everywhere.
extern int g_hMN;       // main panel
extern int g_hRP;       // "Record&Play" panel
extern int g_hCC;       // history configuration panel (child of the main panel)
extern int g_hSG;       // Spectrum History sheet
extern int g_hFS;       // spectrum sheet
extern int g_hMenuS;    // menu bar of the history context menu
extern int g_hMenuM;    // main menu bar
extern int tabCtrl;     // tab control made from MN_CANVAS

// ---------------------------------------------------------------- instrument connection
// Driver session handle (0 = none). Opened by a worker, closed at quit.
extern std::atomic<uint32_t> zrx;
extern int g_ConnVal;                 // 0 GPIB, 1 LAN, 2 Internal
extern int g_PAD;                     // GPIB primary address
extern char g_TCP[kIdentTextSize];    // IP address text
extern int g_VKIB;                    // 1: network resources use "VKIB::%s::INSTR"
extern char g_IDN[kIdentTextSize];    // identification of the analyzer (or the play file's "Type")
extern char g_IDN_set[kIdentTextSize];
extern uint16_t g_PresetInstr;        // 1: reset the analyzer when a session is opened
extern int g_TimeOut_Inf;
extern int g_ErrCode;
extern char g_ErrMsg[kErrorMessageSize];

// ---------------------------------------------------------------- measurement settings
// Mirrors of the main-panel controls; frequencies in MHz, sweep time in ms, levels in dBm.
extern double g_StartFrq;
extern double g_StopFrq;
extern double g_CentFrq;
extern double g_SpanFrq;
extern int g_StartStopFrqOn;
extern double g_RefLev;
extern double g_LevOffs;
extern double g_TSweep;
extern int g_SWT_Active;
extern int g_RBW;
extern int g_VBW;
extern int g_Dector;
extern std::atomic<int> g_SglMode;    // value of MN_MEAS_MODE; written by the timer, read by the measurement loop
extern int g_FFTmode;
extern int g_RefLevFFT;
extern int g_ZeroSpan;
extern int g_points;
extern double g_Xgain;
extern int g_OSC_Ref;
extern int g_Zoom_SH;

// ---------------------------------------------------------------- constant tables
extern const double g_ResBW[20];            // Hz, indexed by g_RBW
extern const double g_VidBW[20];            // Hz, indexed by g_VBW
extern const double g_RefLevFFT_dBm[10];    // dBm, indexed by g_RefLevFFT
extern const double g_RefLevFFT_Volt[10];   // V, indexed by g_RefLevFFT
extern const int g_DynMinMaxVal[13][2];     // (min, max) dBm of the colour-scale presets 0 … 12

// ---------------------------------------------------------------- trace buffers
// The current trace in dBm. Producers size it to 2 × g_points before they fill
// it: row 0 holds the trace, row 1 the copy for the two-row intensity strip.
extern std::vector<double> g_data;
// The player's two-row copy of the trace (2 × g_points).
extern std::vector<double> g_data2;

// ---------------------------------------------------------------- record and play
extern std::atomic<int> g_RPStatus;       // RP_STATUS_ values
extern std::atomic<int> g_PreRPStatus;    // what the history diagram last showed: 5, 8 or 9

struct RecordPlayTime {
    int hours = 0;                          // recording duration from the "Record&Play" panel
    int minutes = 0;
    int seconds = 0;
    float capTime = 0.0f;                   // s, capture interval
    double duration = 0.0;                  // s, hours × 3600 + minutes × 60 + seconds
    std::atomic<float> playDelay{0.0f};     // s, pause between two played sections (speed slide vs. play thread)
    float fileCapDelay = 0.0f;              // s, capture interval read from the play file
};
extern RecordPlayTime g_RPTime;

extern std::string g_RecordFile;
extern std::string g_PlayFile;
extern std::string g_ProjectDir;      // the program's directory (or the user's configuration directory, see startup)
extern std::string g_PlayFileTitle;   // file-name part of the play file
extern int g_FileStatus;
extern int g_FileSelStatus;
extern int g_FileRecorded;
extern FILE* g_TraceFile;             // record file while recording, play file while playing
extern unsigned int g_sectionN;
extern long g_FirstSectPos;
extern long g_SeekPos;

struct PlayThreadParameters {
    std::atomic<int> status{0};         // status the play thread runs with: 9 or 3
    std::atomic<int> fromSection{0};    // next section to show, 1-based
};
extern PlayThreadParameters g_PlayThreadPara;
extern int PlayPoolHandle;
extern int PlayThreadID;
extern std::string PathName;          // path chosen for settings, screenshots and exports

// ---------------------------------------------------------------- history diagram
struct SpectrumHistory {
    int colorTable[kColorSteps] = {};   // entry 0 = bottom of the range; also the colour above the top
    int numLines = 50;                  // lines of the diagram (CC_NUMLINE, 20 … 250)
    int curLine = 0;                    // lines drawn since the diagram was cleared
    std::atomic<int> jumpRequest{0};    // 1: the player shows one section and stops
    std::atomic<int> enabled{0};        // value of MN_SPECDIAGCHECK, read by the producer per sweep
    int scrollMode = 0;                 // 1 scrolling, 0 fill and clear
    double userMax = -20.0;             // dBm, top of the colour range in force
    double userMin = -120.0;            // dBm, bottom of the colour range in force
    int yFrom = 0;                      // visible line window while scrolling
    int yTo = 0;
};
extern SpectrumHistory g_SHistory;
extern ColorMapEntry g_Mapcolors[kColorSteps];

extern int SpGrHdl[kPlotHandleSlots];
extern int int_GHdl;
extern int g_SgHdl;
extern std::atomic<int> g_SlideMoved;

struct SectionTimeRecord {
    char text[kSectionTimeTextSize];   // time stamp as shown, "%4d.%2d.%2d_%2d:%2d:%2d_%2d\t"
    int section;                       // sweep number of a live line, section number of a recorded one
};
extern SectionTimeRecord g_SectionTime[kSectionTimeRecords];

// A cursor into g_SectionTime that a producer thread moves while the user-interface
// thread reads it. Reads and writes of the pointer are atomic; it is used like a
// plain pointer (->, comparison, arithmetic through the conversion).
class SectionTimeCursor {
public:
    SectionTimeCursor() = default;
    SectionTimeCursor(const SectionTimeCursor&) = delete;
    SectionTimeCursor& operator=(const SectionTimeCursor& other) { record_.store(other.get()); return *this; }
    SectionTimeCursor& operator=(SectionTimeRecord* record) { record_.store(record); return *this; }
    SectionTimeRecord* get() const { return record_.load(); }
    operator SectionTimeRecord*() const { return record_.load(); }
    SectionTimeRecord* operator->() const { return record_.load(); }
    SectionTimeCursor& operator++() { record_.fetch_add(1); return *this; }
    SectionTimeCursor& operator+=(std::ptrdiff_t n) { record_.fetch_add(n); return *this; }
    // Index of the record in g_SectionTime.
    int index() const { return static_cast<int>(get() - g_SectionTime); }

private:
    std::atomic<SectionTimeRecord*> record_{nullptr};
};
extern SectionTimeCursor pSecTimeOrig;      // always the first record
extern SectionTimeCursor pSecTimeStart;     // oldest line on display ("Start Time")
extern SectionTimeCursor pSecTimeEnd;       // newest line in scroll mode
extern SectionTimeCursor pSecTimeCurrent;   // record the next drawn line fills

// ---------------------------------------------------------------- other
// Scratch text for status lines and commands. Each thread has its own, so a
// worker formatting a status line never overwrites the user-interface thread's.
extern thread_local char g_buf[kScratchTextSize];
extern int isUIup;   // 1 once the event loop has been entered

// Puts every variable above back to its initial value (start of a run, tests).
void ResetApplicationState();
