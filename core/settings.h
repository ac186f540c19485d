#pragma once
// The settings of Tivarel as one value: what a run needs from the main panel
// (connection, frequencies, bandwidths, levels, sweep, mode), the history
// options and the recording times. The window reads its panels into a
// Settings on the user-interface thread and hands a copy to a run when it
// starts; the settings file stores and loads the same value.
//
// Units as on the panel: frequencies in MHz, sweep time in ms (µs in FFT
// mode), levels in dBm.

#include <array>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------- constant tables
// Hz, indexed by the RBW ring value.
inline constexpr double g_ResBW[20] = {
    10e6, 3e6, 1e6, 300e3, 100e3, 30e3, 10e3, 3e3, 1e3, 300.0,
    100.0, 30.0, 10.0, 50e6, 40e6, 28e6, 20e6, 120e3, 9e3, 200.0,
};
// Hz, indexed by the VBW ring value.
inline constexpr double g_VidBW[20] = {
    10e6, 3e6, 1e6, 300e3, 100e3, 30e3, 10e3, 3e3, 1e3, 300.0,
    100.0, 30.0, 10.0, 3.0, 1.0, 40e6, 30e6, 28e6, 20e6, 0.0,
};
// The reference levels of FFT mode, in dBm and in V, indexed by the ring value.
inline constexpr double g_RefLevFFT_dBm[10] = {-20, -15, -10, -5, 0, 5, 10, 15, 20, 25};
inline constexpr double g_RefLevFFT_Volt[10] = {0.0316, 0.0562, 0.1, 0.178, 0.316, 0.562, 1.0, 1.78, 3.16, 5.62};
// (min, max) dBm of the colour-scale presets 0 … 12.
inline constexpr int g_DynMinMaxVal[13][2] = {
    {-135, -35}, {-130, -30}, {-125, -25}, {-120, -20}, {-115, -15}, {-110, -10}, {-105, -5},
    {-100, 0},   {-95, 5},    {-90, 10},   {-85, 15},   {-80, 20},   {-75, 25},
};

namespace core {

constexpr int kMinTracePoints = 2;
constexpr int kMaxTracePoints = 32001;     // the largest trace a source delivers

constexpr int kUserDefineRange = 13;       // the "User Define" item of the range ring
constexpr int kPresetRanges = 13;
constexpr int kDefaultRangeIndex = 3;      // -120 … -20 dBm
constexpr int kMinHistoryLines = 20;
constexpr int kMaxHistoryLines = 250;
constexpr int kHistoryColorCount = 6;
constexpr int kDefaultHistoryLines = 50;
inline constexpr std::array<int, kHistoryColorCount> kFactoryColors = {0xFF0000, 0xFFFF00, 0x00FF00,
                                                                       0x0099FF, 0x0033FF, 0x9900CC};

// The connection choices of the main panel.
constexpr int kConnectionGpib = 0;
constexpr int kConnectionLan = 1;
constexpr int kConnectionInternal = 2;

// Values of the measurement-mode switch.
constexpr int kMeasModeContinuous = 1;
constexpr int kMeasModeSingle = 2;

// The address text passes through a buffer of 28 characters, the last one
// its terminator: longer texts are cut to 27 characters.
constexpr std::size_t kAddressMaxLength = 27;

// What the window remembers of its files from one start to the next.
constexpr int kRecentFiles = 8;
struct FileMemory {
    std::string recordFile;                 // the record file last chosen
    std::string playFile;                   // the file the player plays
    std::vector<std::string> recent;        // recordings played or recorded, newest first
    std::map<std::string, std::string> folders;   // the folder each file dialog was last left in, by dialog
};
// The dialogs whose folders are remembered.
inline constexpr const char* kFolderKinds[] = {"Settings", "Screenshots", "Export", "Record", "Play", "CSV"};

struct Settings {
    // ---- connection ("Conn Setup")
    int connection = kConnectionGpib;
    int primaryAddress = 20;
    std::string address = "192.168.0.1";   // the LAN address field
    bool presetInstrument = false;
    bool infiniteTimeout = false;
    int vkib = 0;                          // 1: network resources use "VKIB::%s::INSTR"
    int zoomBothSheets = 0;                // 1: the zoom also applies to the history sheet

    // ---- measurement ("Freq Mode")
    double startMHz = 80.0, stopMHz = 110.0, centreMHz = 95.0, spanMHz = 30.0;
    int centreSpanEntry = 0;               // value of the "Freq Mode" switch: 1 = centre and span are entered
    int rbw = 2, vbw = 1;                  // ring values (indices into g_ResBW, g_VidBW)
    double refLevelDbm = -20.0;
    int refLevelFft = 6;                   // index into g_RefLevFFT_dBm
    int detector = 5;                      // ring value, -1 (auto) … 8
    double levelOffsetDb = 0.0;
    int oscReference = 0;                  // 0 internal, 1 external
    bool sweepTimeManual = false;
    double sweepTime = 500.0;              // ms, µs in FFT mode
    int measMode = kMeasModeSingle;
    bool fftMode = false;

    // ---- history ("SpectrumHistoryConf")
    bool historyOn = false;
    bool scrollMode = false;
    int numLines = kDefaultHistoryLines;
    int rangeIndex = kDefaultRangeIndex;
    double userMin = -120.0, userMax = -20.0;   // dBm, the range in force
    std::array<int, kHistoryColorCount> colors = kFactoryColors;
    int activeTab = 0;                     // panel handle of the sheet in front (0: not known)

    // ---- trace analysis ("Analysis")
    int traceMode = 0;                     // core::TraceMode: 0 Clear/Write, 1 Max Hold, 2 Min Hold, 3 Average
    int averages = 10;                     // sweeps in the running average, 2 … 1000
    int palette = 0;                       // core::Palette of the history diagram: 0 the six colours

    // ---- recording ("Record&Play")
    int hours = 0, minutes = 0, seconds = 50;
    double captureInterval = 0.5;          // s

    // ---- files ("Files")
    FileMemory files;

    bool continuous() const { return measMode == kMeasModeContinuous; }
    bool zeroSpan() const { return startMHz == stopMHz; }
    double durationSeconds() const { return hours * 3600.0 + minutes * 60.0 + seconds; }
    // The sweep time in ms whatever the mode.
    double sweepTimeMs() const { return fftMode ? sweepTime / 1000.0 : sweepTime; }
    // The reference level the colour range and the level axis follow.
    double topLevelDbm() const;
};

// Value checks shared by the settings file and the window: a hand-edited file
// or a stray value cannot send an index past the end of a table.
bool RbwValueValid(int value);
bool VbwValueValid(int value);
bool DetectorValueValid(int value);
bool ConnectionValueValid(int value);
bool ReferenceValueValid(int value);

// The colour range of a range index: a preset's range, or the user's for "User Define".
struct LevelRange {
    double low = -120.0, high = -20.0;
};
LevelRange RangeOf(int rangeIndex, const LevelRange& user);
// The preset whose top is the largest multiple of 5 dB not above the level.
int PresetForLevel(double referenceLevelDbm);

}  // namespace core
