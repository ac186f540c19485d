/*
 * Defines the program's shared state and gives each variable a start value. This covers panel
 * handles, connection and instrument settings, frequency and level settings, lookup tables indexed
 * by ring choices, record-and-play status and files, and the spectrum-history buffers and cursors.
 * StartTivarelWindow fills the handles and cursors, and LoadSettingFile then overwrites many
 * values from defaults.set. ResetApplicationState writes back the same start values as the
 * initialisers here, so a change to one belongs in both.
 */
#include "app/state.h"

#include <cstring>

// Panel and menu handles stay 0 until StartTivarelWindow builds the panels. The settings file
// stores g_hFS or g_hSG as "ActiveTabPanel".
int g_hMN = 0;
int g_hRP = 0;
int g_hCC = 0;
int g_hSG = 0;
int g_hFS = 0;
int g_hMenuS = 0;
int g_hMenuM = 0;
int tabCtrl = 0;

// RunQuitSteps closes the analyzer session only while this is nonzero.
std::atomic<uint32_t> zrx{0};
int g_ConnVal = 0;
int g_PAD = 0;
char g_TCP[kIdentTextSize] = "";
int g_VKIB = 0;
char g_IDN[kIdentTextSize] = "";
char g_IDN_set[kIdentTextSize] = "";
uint16_t g_PresetInstr = 0;
int g_TimeOut_Inf = 0;
int g_ErrCode = 0;
char g_ErrMsg[kErrorMessageSize] = "";

// The start values agree with each other: the centre 95 is (80 + 110) / 2, and the span 30 is 110
// - 80.
double g_StartFrq = 80.0;
double g_StopFrq = 110.0;
double g_CentFrq = 95.0;
double g_SpanFrq = 30.0;
int g_StartStopFrqOn = 0;
double g_RefLev = -20.0;
double g_LevOffs = 0.0;
double g_TSweep = 500.0;
int g_SWT_Active = 0;
int g_RBW = 0;
int g_VBW = 0;
int g_Dector = 0;
std::atomic<int> g_SglMode{0};
int g_FFTmode = 0;
int g_RefLevFFT = 0;
int g_ZeroSpan = 0;
int g_points = 501;
double g_Xgain = 0.0;
int g_OSC_Ref = 0;
int g_Zoom_SH = 0;

// Indexed by g_RBW, as g_VidBW is by g_VBW. LoadSettingFile takes only a value that the ring
// control offers.
const double g_ResBW[20] = {
    10e6, 3e6, 1e6, 300e3, 100e3, 30e3, 10e3, 3e3, 1e3, 300.0,
    100.0, 30.0, 10.0, 50e6, 40e6, 28e6, 20e6, 120e3, 9e3, 200.0,
};
const double g_VidBW[20] = {
    10e6, 3e6, 1e6, 300e3, 100e3, 30e3, 10e3, 3e3, 1e3, 300.0,
    100.0, 30.0, 10.0, 3.0, 1.0, 40e6, 30e6, 28e6, 20e6, 0.0,
};
const double g_RefLevFFT_dBm[10] = {-20, -15, -10, -5, 0, 5, 10, 15, 20, 25};
const double g_RefLevFFT_Volt[10] = {0.0316, 0.0562, 0.1, 0.178, 0.316, 0.562, 1.0, 1.78, 3.16, 5.62};
// The 13 preset colour ranges in dBm: index 3, the default, gives -120 … -20. Index 13 ("User
// Define") has no row here, so for it LoadSettingFile reads Dyn_Min and Dyn_Max instead.
const int g_DynMinMaxVal[13][2] = {
    {-135, -35}, {-130, -30}, {-125, -25}, {-120, -20}, {-115, -15}, {-110, -10}, {-105, -5},
    {-100, 0},   {-95, 5},    {-90, 10},   {-85, 15},   {-80, 20},   {-75, 25},
};

std::vector<double> g_data;
std::vector<double> g_data2;

std::atomic<int> g_RPStatus{RP_STATUS_NONE};
std::atomic<int> g_PreRPStatus{0};
RecordPlayTime g_RPTime;
std::string g_RecordFile;
std::string g_PlayFile;
std::string g_ProjectDir;
std::string g_PlayFileTitle;
int g_FileStatus = 0;
int g_FileSelStatus = 0;
int g_FileRecorded = 0;
FILE* g_TraceFile = nullptr;
unsigned int g_sectionN = 0;
long g_FirstSectPos = 0;
long g_SeekPos = 0;
PlayThreadParameters g_PlayThreadPara;
int PlayPoolHandle = 0;
int PlayThreadID = 0;
std::string PathName;

SpectrumHistory g_SHistory;
ColorMapEntry g_Mapcolors[kColorSteps] = {};
int SpGrHdl[kPlotHandleSlots] = {};
int int_GHdl = 0;
int g_SgHdl = 0;
std::atomic<int> g_SlideMoved{0};
// StartTivarelWindow points the first three cursors at record 0 and pSecTimeEnd at record numLines
// + 1, clamped to the array; with 50 lines that is record 51.
SectionTimeRecord g_SectionTime[kSectionTimeRecords] = {};
SectionTimeCursor pSecTimeOrig;
SectionTimeCursor pSecTimeStart;
SectionTimeCursor pSecTimeEnd;
SectionTimeCursor pSecTimeCurrent;

thread_local char g_buf[kScratchTextSize] = "";
// RunTivarel sets this to 1 and runs the event loop only when it was 0.
int isUIup = 0;

void ResetApplicationState()
{
    g_hMN = g_hRP = g_hCC = g_hSG = g_hFS = g_hMenuS = g_hMenuM = tabCtrl = 0;

    zrx = 0;
    g_ConnVal = 0;
    g_PAD = 0;
    g_TCP[0] = '\0';
    g_VKIB = 0;
    g_IDN[0] = '\0';
    g_IDN_set[0] = '\0';
    g_PresetInstr = 0;
    g_TimeOut_Inf = 0;
    g_ErrCode = 0;
    g_ErrMsg[0] = '\0';

    g_StartFrq = 80.0;
    g_StopFrq = 110.0;
    g_CentFrq = 95.0;
    g_SpanFrq = 30.0;
    g_StartStopFrqOn = 0;
    g_RefLev = -20.0;
    g_LevOffs = 0.0;
    g_TSweep = 500.0;
    g_SWT_Active = 0;
    g_RBW = g_VBW = g_Dector = 0;
    g_SglMode = 0;
    g_FFTmode = 0;
    g_RefLevFFT = 0;
    g_ZeroSpan = 0;
    g_points = 501;
    g_Xgain = 0.0;
    g_OSC_Ref = 0;
    g_Zoom_SH = 0;

    g_data.clear();
    g_data2.clear();

    g_RPStatus = RP_STATUS_NONE;
    g_PreRPStatus = 0;
    g_RPTime.hours = g_RPTime.minutes = g_RPTime.seconds = 0;
    g_RPTime.capTime = 0.0f;
    g_RPTime.duration = 0.0;
    g_RPTime.playDelay = 0.0f;
    g_RPTime.fileCapDelay = 0.0f;
    g_RecordFile.clear();
    g_PlayFile.clear();
    g_ProjectDir.clear();
    g_PlayFileTitle.clear();
    g_FileStatus = g_FileSelStatus = g_FileRecorded = 0;
    g_TraceFile = nullptr;
    g_sectionN = 0;
    g_FirstSectPos = g_SeekPos = 0;
    g_PlayThreadPara.status = 0;
    g_PlayThreadPara.fromSection = 0;
    PlayPoolHandle = PlayThreadID = 0;
    PathName.clear();

    std::memset(g_SHistory.colorTable, 0, sizeof g_SHistory.colorTable);
    // These history values match the default preset, index 3 of g_DynMinMaxVal: 50 lines from -120
    // to -20 dBm.
    g_SHistory.numLines = 50;
    g_SHistory.curLine = 0;
    g_SHistory.jumpRequest = 0;
    g_SHistory.enabled = 0;
    g_SHistory.scrollMode = 0;
    g_SHistory.userMax = -20.0;
    g_SHistory.userMin = -120.0;
    g_SHistory.yFrom = g_SHistory.yTo = 0;
    for (ColorMapEntry& entry : g_Mapcolors) entry = ColorMapEntry{0.0, 0};
    std::memset(SpGrHdl, 0, sizeof SpGrHdl);
    int_GHdl = 0;
    g_SgHdl = 0;
    g_SlideMoved = 0;
    std::memset(g_SectionTime, 0, sizeof g_SectionTime);
    // The cursors become null, so StartTivarelWindow must point them into g_SectionTime again
    // before anything uses them.
    pSecTimeOrig = nullptr;
    pSecTimeStart = nullptr;
    pSecTimeEnd = nullptr;
    pSecTimeCurrent = nullptr;

    // g_buf is thread_local, so this clears only the calling thread's copy.
    g_buf[0] = '\0';
    // Lets a later RunTivarel enter the event loop again.
    isUIup = 0;
}
