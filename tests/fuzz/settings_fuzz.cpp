// Feeds arbitrary bytes to the settings-file reader, then asks for values,
// writes the result and reads that again: nothing may crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/ini.h"
#include "core/settings_file.h"

namespace {
const char* const kSections[] = {"Conn Setup", "Freq Mode", "SpectrumHistoryConf", "Record&Play", "Analysis",
                                 "a", ""};
const char* const kTags[] = {"PrimAdd", "IP Address", "Type and Version", "Start Freq(MHz)", "DynamicRange",
                             "Color0", "Trace Mode", "Averages", "Palette", "a", ""};

// Loading applies the value checks: whatever the file says, the settings
// stay within what the window can show and the run can use.
void CheckLoadedValues(IniText ini) {
    core::Settings settings;
    core::ApplySettingsFrom(ini, &settings);
    const bool valid = core::RbwValueValid(settings.rbw) && core::VbwValueValid(settings.vbw) &&
                       core::DetectorValueValid(settings.detector) && core::ConnectionValueValid(settings.connection) &&
                       core::ReferenceValueValid(settings.oscReference) &&
                       (settings.measMode == core::kMeasModeContinuous || settings.measMode == core::kMeasModeSingle) &&
                       settings.numLines >= core::kMinHistoryLines && settings.numLines <= core::kMaxHistoryLines &&
                       settings.rangeIndex >= 0 && settings.rangeIndex <= core::kUserDefineRange &&
                       settings.address.size() <= core::kAddressMaxLength && std::isfinite(settings.startMHz) &&
                       std::isfinite(settings.stopMHz) && std::isfinite(settings.centreMHz) &&
                       std::isfinite(settings.spanMHz) && std::isfinite(settings.refLevelDbm) &&
                       std::isfinite(settings.levelOffsetDb) && std::isfinite(settings.sweepTime) &&
                       std::isfinite(settings.userMin) && std::isfinite(settings.userMax) &&
                       settings.userMax > settings.userMin &&
                       std::isfinite(settings.captureInterval) &&
                       // The trace mode and the palette index tables, the count sizes a running average.
                       settings.traceMode >= 0 && settings.traceMode <= 3 && settings.averages >= 2 &&
                       settings.averages <= 1000 && settings.palette >= 0 && settings.palette <= 4;
    for (int color : settings.colors)
        if (color < 0 || color > 0xFFFFFF) std::abort();
    if (!valid) std::abort();
}

void Query(IniText ini) {
    for (const char* section : kSections) {
        for (const char* tag : kTags) {
            int i = 0;
            double d = 0;
            std::string s;
            Ini_GetInt(ini, section, tag, &i);
            Ini_GetDouble(ini, section, tag, &d);
            Ini_GetStringCopy(ini, section, tag, &s);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniText ini = Ini_New(0);
    Ini_ReadFromBuffer(ini, reinterpret_cast<const char*>(data), size);
    Query(ini);
    CheckLoadedValues(ini);
    Ini_PutString(ini, "Conn Setup", "IP Address", std::string(reinterpret_cast<const char*>(data), size));
    std::string written = Ini_WriteToString(ini);
    IniText again = Ini_New(0);
    Ini_ReadFromBuffer(again, written.data(), written.size());
    Query(again);

    // A text put with Ini_PutString comes back unchanged through the file
    // (up to a NUL, which ends a text).
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));
    std::string back;
    if (Ini_GetStringCopy(again, "Conn Setup", "IP Address", &back) != 1 || back != input) std::abort();
    Ini_Dispose(again);
    Ini_Dispose(ini);
    return 0;
}
