/*
 * Reads and writes a Settings value as a sectioned key file through the Ini_ functions.
 * ApplySettingsFrom overwrites a field only when its key is found and its value passes that
 * field's check, so anything missing or refused keeps what the caller's Settings already held.
 * PutSettings writes the same keys, with the same length and float rules, so a saved file reads
 * back to the same value. LoadSettingsFile and SaveSettingsFile wrap these with an IniHandle that
 * disposes the object on every return path, and ChooseSettingsDirectory picks the folder the file
 * is kept in.
 */
#include "core/settings_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace core {

namespace {

constexpr const char* kConnSection = "Conn Setup";
constexpr const char* kFreqSection = "Freq Mode";
constexpr const char* kHistorySection = "SpectrumHistoryConf";
constexpr const char* kRecordSection = "Record&Play";
constexpr const char* kFilesSection = "Files";
// Keys added after the others: their own section, written last, so that a
// file of an earlier version still reads the same and lacks only these.
constexpr const char* kAnalysisSection = "Analysis";
constexpr int kTraceModes = 4;      // core::TraceMode
constexpr int kPalettes = 5;        // core::Palette
constexpr int kMinAverages = 2, kMaxAverages = 1000;

// Lets IniHandle call Ini_Dispose when it leaves scope, including the early error returns.
struct IniDeleter {
    void operator()(IniObject* ini) const { Ini_Dispose(ini); }
};
using IniHandle = std::unique_ptr<IniObject, IniDeleter>;

bool GetInt(IniText ini, const char* section, const std::string& tag, int* value) {
    return Ini_GetInt(ini, section, tag, value) == INI_FOUND;
}

// A number that is not finite is refused: it would reach the analyzer and the axes.
void GetFinite(IniText ini, const char* section, const char* tag, double* target) {
    // A missing key, or a NaN or infinite value, leaves the target as it was.
    double value = 0;
    if (Ini_GetDouble(ini, section, tag, &value) == INI_FOUND && std::isfinite(value)) *target = value;
}

// A choice that other code uses as a table index: a value outside the choices is refused.
void GetChoice(IniText ini, const char* section, const char* tag, bool (*valid)(int), int* target) {
    int value = 0;
    if (GetInt(ini, section, tag, &value) && valid(value)) *target = value;
}

// A two-state control: only its two values.
void GetTwoState(IniText ini, const char* section, const char* tag, int low, int high, int* target) {
    int value = 0;
    // With low 1 and high 2, a stored 3 leaves the target unchanged.
    if (GetInt(ini, section, tag, &value) && (value == low || value == high)) *target = value;
}

void GetFlag(IniText ini, const char* section, const char* tag, bool* target) {
    int value = 0;
    // A stored 1 sets the flag and 0 clears it; any other number leaves it unchanged.
    if (GetInt(ini, section, tag, &value) && (value == 0 || value == 1)) *target = value == 1;
}

}  // namespace

bool ApplySettingsFrom(IniText ini, Settings* s) {
    // True when at least one of these five sections exists. "Files" is not counted. The settings
    // are applied whatever the answer.
    bool ours = false;
    for (const char* section : {kConnSection, kFreqSection, kHistorySection, kRecordSection, kAnalysisSection})
        ours = ours || Ini_SectionExists(ini, section);

    // "Conn Setup"
    GetInt(ini, kConnSection, "PrimAdd", &s->primaryAddress);
    GetChoice(ini, kConnSection, "ConnVal", ConnectionValueValid, &s->connection);
    std::string address;
    if (Ini_GetStringCopy(ini, kConnSection, "IP Address", &address) == INI_FOUND) {
        // Example: a 30-character address keeps its first 27 characters.
        if (address.size() > kAddressMaxLength) address.resize(kAddressMaxLength);
        s->address = address;
    }
    int preset = 0;
    // Here any found value other than 1 clears the option, where GetFlag would leave it unchanged.
    if (GetInt(ini, kConnSection, "Preset", &preset)) s->presetInstrument = preset == 1;
    int infinite = 0;
    if (GetInt(ini, kConnSection, "TIMEOUT_INF", &infinite)) s->infiniteTimeout = infinite == 1;
    GetInt(ini, kConnSection, "VKIB", &s->vkib);
    GetInt(ini, kConnSection, "ZOOM_SH", &s->zoomBothSheets);

    // "Freq Mode"
    GetFinite(ini, kFreqSection, "Start Freq(MHz)", &s->startMHz);
    GetFinite(ini, kFreqSection, "Stop Freq(MHz)", &s->stopMHz);
    GetFinite(ini, kFreqSection, "Cent Freq(MHz)", &s->centreMHz);
    GetFinite(ini, kFreqSection, "Span Freq(MHz)", &s->spanMHz);
    GetChoice(ini, kFreqSection, "RBW", RbwValueValid, &s->rbw);
    GetChoice(ini, kFreqSection, "VBW", VbwValueValid, &s->vbw);
    GetFinite(ini, kFreqSection, "Ref Level", &s->refLevelDbm);
    GetChoice(ini, kFreqSection, "Detector", DetectorValueValid, &s->detector);
    GetFlag(ini, kFreqSection, "Sweep Manual", &s->sweepTimeManual);
    GetFinite(ini, kFreqSection, "Sweep Time(ms)", &s->sweepTime);
    // Only 1 (continuous) or 2 (single) is taken, whatever the key's text says.
    GetTwoState(ini, kFreqSection, "Continuous Mode(1->OFF, 2->ON)", kMeasModeContinuous, kMeasModeSingle,
                &s->measMode);
    GetFinite(ini, kFreqSection, "Level Offset(dB)", &s->levelOffsetDb);
    GetChoice(ini, kFreqSection, "OSC Reference (Internal->0, External->1)", ReferenceValueValid, &s->oscReference);
    GetFlag(ini, kFreqSection, "Mode (Analyzer->0, FFT->1)", &s->fftMode);

    // "SpectrumHistoryConf"
    GetFlag(ini, kHistorySection, "SpectrumHistoryOn_Off", &s->historyOn);
    GetFlag(ini, kHistorySection, "SpectrumHistoryScrollOn_Off", &s->scrollMode);
    int numLines = 0;
    // The history keeps at most 250 lines: a hand-edited count is held to the range.
    if (GetInt(ini, kHistorySection, "NumberLine", &numLines))
        s->numLines = std::clamp(numLines, kMinHistoryLines, kMaxHistoryLines);
    // A missing or unknown range counts as the default preset.
    int rangeIndex = kDefaultRangeIndex;
    // Indices 0 … 13 are taken, 13 being "User Define". An index of -1 or 14 falls back to preset
    // 3.
    if (!GetInt(ini, kHistorySection, "DynamicRange", &rangeIndex) || rangeIndex < 0 ||
        rangeIndex > kUserDefineRange)
        rangeIndex = kDefaultRangeIndex;
    s->rangeIndex = rangeIndex;
    for (int n = 0; n < kHistoryColorCount; ++n) {
        int color = 0;
        // Only the low 24 bits are kept, so 0x1FF0000 is stored as 0xFF0000.
        if (GetInt(ini, kHistorySection, "Color" + std::to_string(n), &color)) s->colors[n] = color & 0xFFFFFF;
    }
    GetInt(ini, kHistorySection, "ActiveTabPanel", &s->activeTab);
    // For "User Define" both ends start from the current values, so a missing key keeps that end.
    // The pair is taken only when high > low. Example: Dyn_Min -50 and Dyn_Max -60 leave both ends
    // as they were.
    if (rangeIndex == kUserDefineRange) {
        // A range whose top is not above its bottom is refused, as the
        // configuration panel refuses it.
        double low = s->userMin, high = s->userMax;
        GetFinite(ini, kHistorySection, "Dyn_Min", &low);
        GetFinite(ini, kHistorySection, "Dyn_Max", &high);
        if (high > low) {
            s->userMin = low;
            s->userMax = high;
        }
    } else {
        // Here the index is 0 … 12, so the preset table always answers. The stored Dyn_Min and
        // Dyn_Max are ignored and replaced by the preset's ends.
        const LevelRange preset = RangeOf(rangeIndex, {});
        s->userMin = preset.low;
        s->userMax = preset.high;
    }

    // "Record&Play"
    GetInt(ini, kRecordSection, "Hours", &s->hours);
    GetInt(ini, kRecordSection, "Minutes", &s->minutes);
    GetInt(ini, kRecordSection, "Seconds", &s->seconds);
    double captureInterval = s->captureInterval;
    GetFinite(ini, kRecordSection, "Capture Interval time (s)", &captureInterval);
    // The interval is kept as a float, as the file's writer held it.
    s->captureInterval = static_cast<float>(captureInterval);

    // "Files"
    std::string text;
    if (Ini_GetStringCopy(ini, kFilesSection, "Record File", &text) == INI_FOUND) s->files.recordFile = text;
    if (Ini_GetStringCopy(ini, kFilesSection, "Play File", &text) == INI_FOUND) s->files.playFile = text;
    std::vector<std::string> recent;
    // Recent1 … Recent8 are read in order, and empty ones are skipped, so gaps close up. The
    // current list is replaced only when at least one entry was found.
    for (int n = 1; n <= kRecentFiles; ++n)
        if (Ini_GetStringCopy(ini, kFilesSection, "Recent" + std::to_string(n), &text) == INI_FOUND && !text.empty())
            recent.push_back(text);
    if (!recent.empty()) s->files.recent = recent;
    // Folders are merged by kind. A kind with no key, or an empty one, keeps the folder it already
    // had.
    for (const char* kind : kFolderKinds)
        if (Ini_GetStringCopy(ini, kFilesSection, std::string("Folder ") + kind, &text) == INI_FOUND && !text.empty())
            s->files.folders[kind] = text;
    // "Analysis": a mode or palette the window does not offer is refused; a
    // count is held to its range, as the spin box holds it.
    int value = 0;
    // A mode or palette outside its range is ignored. Averages are clamped instead, so 0 becomes
    // 2.
    if (GetInt(ini, kAnalysisSection, "Trace Mode", &value) && value >= 0 && value < kTraceModes) s->traceMode = value;
    if (GetInt(ini, kAnalysisSection, "Averages", &value)) s->averages = std::clamp(value, kMinAverages, kMaxAverages);
    if (GetInt(ini, kAnalysisSection, "Palette", &value) && value >= 0 && value < kPalettes) s->palette = value;
    return ours;
}

// True means the file was read, even when it holds none of the sections. Keys it lacks leave
// *settings as it was. The error text is filled only when a pointer is given.
bool LoadSettingsFile(const std::string& path, Settings* settings, std::string* error) {
    IniHandle ini(Ini_New(0));
    if (!ini) {
        if (error) *error = Ini_ErrorText(INI_ERR_OUT_OF_MEMORY);
        return false;
    }
    // A negative result is an Ini error code, turned into its text.
    const int read = Ini_ReadFromFile(ini.get(), path);
    if (read < 0) {
        if (error) *error = Ini_ErrorText(read);
        return false;
    }
    ApplySettingsFrom(ini.get(), settings);
    return true;
}

void PutSettings(IniText out, const Settings& s, const SettingsFileExtras& extras) {
    // The identification and date come from the caller, not from Settings, and are not read back
    // by ApplySettingsFrom.
    Ini_PutString(out, kConnSection, "Type and Version", extras.identification);
    Ini_PutString(out, kConnSection, "Date", extras.date);
    Ini_PutInt(out, kConnSection, "PrimAdd", s.primaryAddress);
    Ini_PutInt(out, kConnSection, "ConnVal", s.connection);
    // Cut to 27 characters, as on reading, so the saved text is what a reload keeps.
    Ini_PutString(out, kConnSection, "IP Address",
                  s.address.size() > kAddressMaxLength ? s.address.substr(0, kAddressMaxLength) : s.address);
    Ini_PutInt(out, kConnSection, "Preset", s.presetInstrument ? 1 : 0);
    Ini_PutInt(out, kConnSection, "TIMEOUT_INF", s.infiniteTimeout ? 1 : 0);
    Ini_PutInt(out, kConnSection, "VKIB", s.vkib);
    Ini_PutInt(out, kConnSection, "ZOOM_SH", s.zoomBothSheets);

    Ini_PutDouble(out, kFreqSection, "Start Freq(MHz)", s.startMHz);
    Ini_PutDouble(out, kFreqSection, "Stop Freq(MHz)", s.stopMHz);
    Ini_PutDouble(out, kFreqSection, "Cent Freq(MHz)", s.centreMHz);
    Ini_PutDouble(out, kFreqSection, "Span Freq(MHz)", s.spanMHz);
    Ini_PutInt(out, kFreqSection, "RBW", s.rbw);
    Ini_PutInt(out, kFreqSection, "VBW", s.vbw);
    Ini_PutDouble(out, kFreqSection, "Ref Level", s.refLevelDbm);
    Ini_PutInt(out, kFreqSection, "Detector", s.detector);
    Ini_PutInt(out, kFreqSection, "Sweep Manual", s.sweepTimeManual ? 1 : 0);
    Ini_PutDouble(out, kFreqSection, "Sweep Time(ms)", s.sweepTime);
    Ini_PutInt(out, kFreqSection, "Continuous Mode(1->OFF, 2->ON)", s.measMode);
    Ini_PutDouble(out, kFreqSection, "Level Offset(dB)", s.levelOffsetDb);
    Ini_PutInt(out, kFreqSection, "OSC Reference (Internal->0, External->1)", s.oscReference);
    Ini_PutInt(out, kFreqSection, "Mode (Analyzer->0, FFT->1)", s.fftMode ? 1 : 0);

    Ini_PutInt(out, kHistorySection, "SpectrumHistoryOn_Off", s.historyOn ? 1 : 0);
    Ini_PutInt(out, kHistorySection, "SpectrumHistoryScrollOn_Off", s.scrollMode ? 1 : 0);
    Ini_PutInt(out, kHistorySection, "NumberLine", s.numLines);
    Ini_PutInt(out, kHistorySection, "DynamicRange", s.rangeIndex);
    Ini_PutDouble(out, kHistorySection, "Dyn_Min", s.userMin);
    Ini_PutDouble(out, kHistorySection, "Dyn_Max", s.userMax);

    Ini_PutInt(out, kRecordSection, "Hours", s.hours);
    Ini_PutInt(out, kRecordSection, "Minutes", s.minutes);
    Ini_PutInt(out, kRecordSection, "Seconds", s.seconds);
    // Written as a float, so the value read back equals the one held after a load.
    Ini_PutDouble(out, kRecordSection, "Capture Interval time (s)", static_cast<float>(s.captureInterval));

    // Added after "Record&Play" exists; their section does too, so they follow "Dyn_Max".
    for (int n = 0; n < kHistoryColorCount; ++n) Ini_PutInt(out, kHistorySection, "Color" + std::to_string(n), s.colors[n]);
    Ini_PutInt(out, kHistorySection, "ActiveTabPanel", s.activeTab);

    Ini_PutInt(out, kAnalysisSection, "Trace Mode", s.traceMode);
    Ini_PutInt(out, kAnalysisSection, "Averages", s.averages);
    Ini_PutInt(out, kAnalysisSection, "Palette", s.palette);

    // Added with the window's file memory: a section of its own at the end.
    Ini_PutString(out, kFilesSection, "Record File", s.files.recordFile);
    Ini_PutString(out, kFilesSection, "Play File", s.files.playFile);
    // At most eight entries, numbered from 1 as the reader expects.
    for (size_t n = 0; n < s.files.recent.size() && n < static_cast<size_t>(kRecentFiles); ++n)
        Ini_PutString(out, kFilesSection, "Recent" + std::to_string(n + 1), s.files.recent[n]);
    // Only the known dialog kinds with a non-empty folder are written; other map entries are
    // dropped from the file.
    for (const char* kind : kFolderKinds) {
        auto it = s.files.folders.find(kind);
        if (it != s.files.folders.end() && !it->second.empty())
            Ini_PutString(out, kFilesSection, std::string("Folder ") + kind, it->second);
    }
}

// Returns 0 on success, or the negative Ini code. When Ini_New fails, the code stays
// INI_ERR_OUT_OF_MEMORY and the reason comes from Ini_ErrorText.
int SaveSettingsFile(const std::string& path, const Settings& settings, const SettingsFileExtras& extras,
                     std::string* error) {
    IniHandle ini(Ini_New(0));
    std::string reason;
    int written = INI_ERR_OUT_OF_MEMORY;
    if (ini) {
        PutSettings(ini.get(), settings, extras);
        written = Ini_WriteToFile(ini.get(), path, &reason);
    }
    if (written < 0) {
        // A reason given by Ini_WriteToFile is preferred over the generic text for the code.
        if (reason.empty()) reason = Ini_ErrorText(written);
        if (error) *error = "Settings not saved to " + path + ": " + reason + ".";
        return written;
    }
    return 0;
}

namespace {
bool IsWritableDirectory(const std::string& directory) {
    // The folder must allow writing and entering; an empty path counts as not writable.
    return !directory.empty() && access(directory.c_str(), W_OK | X_OK) == 0;
}

// PREFIX/bin of an installed copy has PREFIX/share/doc/tivarel beside it.
// Such a folder belongs to the system even when this user (root) may write
// to it, so the settings do not go there.
bool IsInstalledProgramDirectory(const std::string& directory) {
    // The error_code form makes an unreadable path count as not installed instead of throwing.
    std::error_code ec;
    return !directory.empty() && std::filesystem::is_directory(InstalledDocumentFolder(directory), ec);
}
}  // namespace

std::string InstalledDocumentFolder(const std::string& programDirectory) {
    // Example: "/usr/local/bin" gives "/usr/local/share/doc/tivarel", with lexically_normal
    // folding "bin/..".
    return (std::filesystem::path(programDirectory) / ".." / "share" / "doc" / "tivarel").lexically_normal().string();
}

std::string ChooseSettingsDirectory(const std::string& programDirectory) {
    // An uninstalled program folder that can be written is used as it is. Otherwise the user's
    // configuration folder is tried.
    const bool installed = IsInstalledProgramDirectory(programDirectory);
    if (!installed && IsWritableDirectory(programDirectory)) return programDirectory;

    // An installed copy: keep "defaults.set" with the user's configuration.
    std::filesystem::path configHome;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute paths count. A relative XDG_CONFIG_HOME such as "cfg" falls through to
    // $HOME/.config.
    if (xdg && xdg[0] == '/')
        configHome = xdg;
    else if (home && home[0] == '/')
        configHome = std::filesystem::path(home) / ".config";
    if (!configHome.empty()) {
        const std::filesystem::path directory = configHome / "tivarel";
        std::error_code ec;
        // A folder that already exists is no error; a failed creation falls back to the program
        // folder.
        std::filesystem::create_directories(directory, ec);
        if (!ec && IsWritableDirectory(directory.string())) return directory.string();
    }
    return programDirectory;   // read-only: the settings simply are not kept
}

}  // namespace core
