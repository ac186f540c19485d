// The command line of tivarel-record, in process: units, rotation specs,
// time-stamped names, and how options and a settings file become the
// analyzer settings of a recording.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "record_options.h"
#include "tests/record/temp_dir.h"

using record_tool::ParseArguments;
using record_tool::ParseOutcome;
using record_tool::RecordOptions;
using record_tool::Rotation;

TEST(RecordOptions, UnitsOfFrequenciesTimesAndRotations) {
    struct Frequency {
        const char* text;
        bool ok;
        double hz;
    };
    // Accepted: k, M and G multipliers, an optional "Hz", a space before the unit and exponent
    // notation; refused: negatives, unknown suffixes, empty text, nan and a suffix without a
    // number.
    for (const Frequency& f : std::vector<Frequency>{{"95.5M", true, 95.5e6},
                                                    {"95.5MHz", true, 95.5e6},
                                                    {"2.4G", true, 2.4e9},
                                                    {"100k", true, 100e3},
                                                    {"1e6", true, 1e6},
                                                    {"200 Hz", true, 200},
                                                    {"-5M", false, 0},
                                                    {"5X", false, 0},
                                                    {"", false, 0},
                                                    {"nan", false, 0},
                                                    {"M", false, 0}}) {
        double hz = 0;
        EXPECT_EQ(record_tool::ParseFrequency(f.text, &hz), f.ok) << f.text;
        // The value is checked only when the text was accepted.
        if (f.ok) {
            EXPECT_DOUBLE_EQ(hz, f.hz) << f.text;
        }
    }

    struct Time {
        const char* text;
        bool ok;
        double seconds;
    };
    // A bare number counts as seconds; ms, s, m, h and d scale it, and zero is allowed while
    // negatives and words are refused.
    for (const Time& t : std::vector<Time>{{"90", true, 90},
                                           {"90s", true, 90},
                                           {"250ms", true, 0.25},
                                           {"15m", true, 900},
                                           {"2h", true, 7200},
                                           {"1d", true, 86400},
                                           {"0", true, 0},
                                           {"-1", false, 0},
                                           {"2 weeks", false, 0}}) {
        double seconds = 0;
        EXPECT_EQ(record_tool::ParseSeconds(t.text, &seconds), t.ok) << t.text;
        if (t.ok) {
            EXPECT_DOUBLE_EQ(seconds, t.seconds) << t.text;
        }
    }

    struct Rotate {
        const char* text;
        bool ok;
        Rotation::Kind kind;
        double seconds;
        int64_t bytes;
    };
    // Size units count in powers of 1024: "2G" is 2 × 1024³ = 2147483648 bytes, beyond a 32-bit
    // int, which is why the expected bytes are int64_t.
    for (const Rotate& r : std::vector<Rotate>{
             {"1h", true, Rotation::Kind::Time, 3600, 0},
             {"30m", true, Rotation::Kind::Time, 1800, 0},   // lower-case m: minutes
             {"90s", true, Rotation::Kind::Time, 90, 0},
             {"1d", true, Rotation::Kind::Time, 86400, 0},
             {"500M", true, Rotation::Kind::Size, 0, 500LL * 1024 * 1024},   // upper-case M: MiB
             {"500MB", true, Rotation::Kind::Size, 0, 500LL * 1024 * 1024},
             {"2G", true, Rotation::Kind::Size, 0, 2LL * 1024 * 1024 * 1024},
             {"100K", true, Rotation::Kind::Size, 0, 100 * 1024},
             {"4096B", true, Rotation::Kind::Size, 0, 4096},
             {"500", false, Rotation::Kind::None, 0, 0},    // a time or a size?
             {"0h", false, Rotation::Kind::None, 0, 0},
             {"0.1s", false, Rotation::Kind::None, 0, 0},   // files of less than a second
             {"10x", false, Rotation::Kind::None, 0, 0}}) {
        Rotation rotation;
        EXPECT_EQ(record_tool::ParseRotation(r.text, &rotation), r.ok) << r.text;
        // Only the field of the parsed kind is compared; the other is not checked.
        if (!r.ok) continue;
        EXPECT_EQ(rotation.kind, r.kind) << r.text;
        if (r.kind == Rotation::Kind::Time) {
            EXPECT_DOUBLE_EQ(rotation.seconds, r.seconds) << r.text;
        } else {
            EXPECT_EQ(rotation.bytes, r.bytes) << r.text;
        }
    }

    std::tm t{};
    t.tm_year = 2026 - 1900;
    // tm_mon counts from 0 and tm_year from 1900, so month 7 is written "08" in the stamp.
    t.tm_mon = 7;
    t.tm_mday = 7;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(record_tool::StampedFileName("/data/band.sft", t), "/data/band_20260807T040509.sft");
    // The stamp goes before the extension as _YYYYMMDDTHHMMSS; a third argument adds "-3" after
    // it.
    EXPECT_EQ(record_tool::StampedFileName("band.sft", t, 3), "band_20260807T040509-3.sft");
}

namespace {
// Takes the arguments as a vector so each test can pass a braced list.
ParseOutcome Parse(std::vector<std::string> arguments, RecordOptions* options, std::string* error) {
    return ParseArguments(arguments, options, error);
}
}  // namespace

TEST(RecordOptions, OptionsBecomeTheAnalyzerSettings) {
    RecordOptions o;
    std::string error;
    ASSERT_EQ(Parse({"--centre", "100M", "--span", "20M", "--rbw", "30k", "--vbw", "300k", "--ref-level", "-30",
                     "--detector", "pos", "--points", "32001", "--sweep-time", "50ms", "--duration", "2h",
                     "--interval", "0.5", "--rotate", "1h", "TCPIP::10.0.0.5::hislip0::INSTR", "band"},
                    &o, &error),
              ParseOutcome::Run)
        << error;
    EXPECT_EQ(o.resource, "TCPIP::10.0.0.5::hislip0::INSTR");
    EXPECT_EQ(o.output, "band.sft") << "the extension is added";
    // Centre 100 MHz with a 20 MHz span gives start 90 and stop 110 MHz.
    EXPECT_DOUBLE_EQ(o.settings.startMHz, 90.0);
    EXPECT_DOUBLE_EQ(o.settings.stopMHz, 110.0);
    // Bandwidths and the detector are stored as table indexes, not in Hz.
    EXPECT_EQ(o.settings.rbw, 5);
    EXPECT_EQ(o.settings.vbw, 3);
    EXPECT_DOUBLE_EQ(o.settings.refLevelDbm, -30.0);
    EXPECT_EQ(o.settings.detector, 2);
    EXPECT_EQ(o.points, 32001);
    EXPECT_TRUE(o.settings.sweepTimeManual);
    // A manual sweep time is kept in ms in analyzer mode, so "50ms" is 50.
    EXPECT_DOUBLE_EQ(o.settings.sweepTime, 50.0) << "ms in analyzer mode";
    EXPECT_FALSE(o.untilStopped);
    // "2h" is 7200 s; a given duration clears untilStopped.
    EXPECT_DOUBLE_EQ(o.durationS, 7200);
    EXPECT_DOUBLE_EQ(o.settings.captureInterval, 0.5);
    EXPECT_EQ(o.rotation.kind, Rotation::Kind::Time);

    // FFT mode: the sweep time in µs and the reference level from its table,
    // whatever the order of the options.
    RecordOptions fft;
    ASSERT_EQ(Parse({"--sweep-time", "2ms", "--ref-level", "10", "--fft", "R", "x.sft"}, &fft, &error),
              ParseOutcome::Run)
        << error;
    EXPECT_TRUE(fft.settings.fftMode);
    // In FFT mode the sweep time is in µs, so "2ms" becomes 2000, even though --fft comes after
    // --sweep-time.
    EXPECT_DOUBLE_EQ(fft.settings.sweepTime, 2000.0);
    // The reference level becomes an index into the FFT table, not a dBm value.
    EXPECT_EQ(fft.settings.refLevelFft, 6);
    EXPECT_TRUE(fft.untilStopped) << "no --duration: until stopped";

    struct Refused {
        std::vector<std::string> arguments;
        const char* says;
    };
    for (const Refused& r : std::vector<Refused>{
             {{"R"}, "RESOURCE and OUT.sft"},
             {{"R", "a.sft", "b.sft"}, "RESOURCE and OUT.sft"},
             {{"--bogus", "R", "a.sft"}, "unknown option --bogus"},
             {{"R", "a.sft", "--rbw"}, "--rbw needs a value"},
             {{"--start", "200M", "--stop", "100M", "R", "a.sft"}, "start frequency is above"},
             {{"--start", "80M", "--span", "10M", "R", "a.sft"}, "not both"},
             {{"--centre", "5M", "--span", "20M", "R", "a.sft"}, "below 0 Hz"},
             {{"--rbw", "2M", "R", "a.sft"}, "no such resolution bandwidth; one of 10 30 100"},
             {{"--detector", "loudest", "R", "a.sft"}, "no such detector"},
             {{"--points", "1", "R", "a.sft"}, "2 to 32001"},
             {{"--points", "32002", "R", "a.sft"}, "2 to 32001"},
             {{"--fft", "--ref-level", "-12", "R", "a.sft"}, "FFT mode is one of"},
             {{"--rotate", "500", "R", "a.sft"}, "to rotate at"},
             {{"--duration", "soon", "R", "a.sft"}, "not a time"},
             {{"R", "a.csv"}, ".sft file name"},
             {{"--settings", "/no/such/file.set", "R", "a.sft"}, "cannot be read"}}) {
        RecordOptions refused;
        std::string why;
        // Each refusal returns Error and an error text that contains the expected phrase.
        EXPECT_EQ(Parse(r.arguments, &refused, &why), ParseOutcome::Error) << r.says;
        EXPECT_NE(why.find(r.says), std::string::npos) << why;
    }
    RecordOptions other;
    // --help wins even after the positional arguments, and --version needs none of them.
    EXPECT_EQ(Parse({"R", "a.sft", "--help"}, &other, &error), ParseOutcome::Help);
    EXPECT_EQ(Parse({"--version"}, &other, &error), ParseOutcome::Version);
}

TEST(RecordOptions, ASettingsFileGivesTheAnalyzerSettingsAndOptionsOverrideIt) {
    TempDir dir;
    const std::string file = dir.File("band.set");
    std::ofstream(file) << "[Conn Setup]\nTIMEOUT_INF = 1\n"
                           "[Freq Mode]\nStart Freq(MHz) = 100\nStop Freq(MHz) = 200\nRBW = 4\nVBW = 99\n"
                           "Ref Level = -30\nDetector = 3\nSweep Manual = 1\nSweep Time(ms) = 40\n"
                           "[Record&Play]\nHours = 1\nCapture Interval time (s) = 2\n";
    RecordOptions o;
    std::string error;
    // The settings file is applied first wherever it stands.
    ASSERT_EQ(Parse({"--rbw", "30k", "--settings", file, "R", "a.sft"}, &o, &error), ParseOutcome::Run) << error;
    EXPECT_DOUBLE_EQ(o.settings.startMHz, 100.0);
    EXPECT_DOUBLE_EQ(o.settings.stopMHz, 200.0);
    EXPECT_EQ(o.settings.rbw, 5) << "the option wins";
    // VBW = 99 is refused and the default vbw of core::Settings stays.
    EXPECT_EQ(o.settings.vbw, core::Settings().vbw) << "a value the window cannot show is refused";
    EXPECT_DOUBLE_EQ(o.settings.refLevelDbm, -30.0);
    EXPECT_EQ(o.settings.detector, 3);
    EXPECT_TRUE(o.settings.sweepTimeManual);
    EXPECT_DOUBLE_EQ(o.settings.sweepTime, 40.0);
    // TIMEOUT_INF = 1 in [Conn Setup] sets infiniteTimeout.
    EXPECT_TRUE(o.settings.infiniteTimeout);
    // The recording time and interval are the command line's.
    EXPECT_TRUE(o.untilStopped);
    EXPECT_DOUBLE_EQ(o.settings.captureInterval, 0.0);
    EXPECT_EQ(o.settings.hours, 0);
}
