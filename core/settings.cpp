/*
 * Derives values from the Settings fields, checks ring and choice values against the sizes of
 * their tables, and maps levels onto the colour-scale presets.
 */
#include "core/settings.h"

#include <algorithm>
#include <cmath>

namespace core {

double Settings::topLevelDbm() const {
    // An FFT ring value outside 0 … 9 is clamped to the nearest end, so 12 reads 25 dBm.
    return fftMode ? g_RefLevFFT_dBm[std::clamp(refLevelFft, 0, 9)] : refLevelDbm;
}

bool RbwValueValid(int value) { return value >= 0 && value < 20; }
bool VbwValueValid(int value) { return value >= 0 && value < 19; }
bool DetectorValueValid(int value) { return value >= -1 && value <= 8; }
bool ConnectionValueValid(int value) { return value >= kConnectionGpib && value <= kConnectionInternal; }
bool ReferenceValueValid(int value) { return value == 0 || value == 1; }

LevelRange RangeOf(int rangeIndex, const LevelRange& user) {
    if (rangeIndex >= 0 && rangeIndex < kPresetRanges)
        return {static_cast<double>(g_DynMinMaxVal[rangeIndex][0]), static_cast<double>(g_DynMinMaxVal[rangeIndex][1])};
    return user;
}

int PresetForLevel(double referenceLevelDbm) {
    // Example: -17 dBm gives floor(-3.4) + 7 = 3, the -120 … -20 preset; -60 clamps to 0, +100
    // clamps to 12.
    return static_cast<int>(std::clamp(std::floor(referenceLevelDbm / 5.0) + 7.0, 0.0, kPresetRanges - 1.0));
}

}  // namespace core
