// Configuration of the analyzer from the panel, seen in the analyzer's
// traffic and on the panel; the panel's own consistency rules.
#include "live_fixture.h"
#include "core/analyzer_connection.h"

namespace {

// Runs one single sweep with the panel as it is.
void SingleRun() {
    // Mode 2 is single sweep, as SetContinuous maps false to 2, so the run ends by itself after
    // one trace.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_MEAS_MODE, 2), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    // Waits for the same end as RunEnded: the worker has stopped and Start can be used again. 30
    // seconds covers the slowest sweep these tests set.
    ASSERT_TRUE(headless::ProcessUntil(
        [] {
            // Starts at 1 so that a read which leaves the value untouched counts as still dimmed,
            // and the wait goes on.
            int dimmed = 1;
            GetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, &dimmed);
            return !ui::Runs().workerActive() && dimmed == 0;
        },
        30.0));
}

}  // namespace

TEST_F(LiveTest, FrequencyPairsDeriveEachOther) {
    // Mode 1 of MN_STARTSTOP edits centre and span, so centre is live while start and the FS_LF
    // mirror are dimmed. Centre 100 with span 20 gives start 100 − 20/2 = 90 and stop 110, and the
    // history panel's SG_LF follows start.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STARTSTOP, 1), 0);
    EXPECT_FALSE(Dimmed(g_hMN, MN_CENT_FRQ));
    EXPECT_TRUE(Dimmed(g_hMN, MN_START_FRQ));
    EXPECT_TRUE(Dimmed(g_hFS, FS_LF));
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_CENT_FRQ, 100.0), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SPAN_FRQ, 20.0), 0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_START_FRQ), 90.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_STOP_FRQ), 110.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hSG, SG_LF), 90.0);

    // Mode 0 edits start and stop. 80 to 110 gives centre (80 + 110) / 2 = 95 and span 30, which
    // is mirrored in FS_SP and in the settings read back from the panel.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STARTSTOP, 0), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_START_FRQ, 80.0), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STOP_FRQ, 110.0), 0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_CENT_FRQ), 95.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_SPAN_FRQ), 30.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hFS, FS_SP), 30.0);
    EXPECT_DOUBLE_EQ(ReadPanelSettings().centreMHz, 95.0);
}

TEST_F(LiveTest, ResourceDescriptors) {
    // Each case gives connection kind, GPIB primary address, address field, VKIB switch and
    // expected descriptor. Kind 0 yields GPIB with the primary address whatever the field holds.
    // Kinds 1 and 2 yield TCPIP, or VKIB when the switch is on for a plain or inst0 address, but a
    // SOCKET address stays TCPIP even with the switch on.
    struct Case {
        int connection, primaryAddress;
        const char* address;
        int vkib;
        const char* descriptor;
    } cases[] = {
        {0, 20, "", 0, "GPIB::20"},
        {0, 7, "10.0.0.5", 1, "GPIB::7"},
        {1, 0, "10.0.0.5", 0, "TCPIP::10.0.0.5::INSTR"},
        {1, 0, "10.0.0.5", 1, "VKIB::10.0.0.5::INSTR"},
        {2, 0, "192.168.1.9", 0, "TCPIP::192.168.1.9::INSTR"},
        // Every LAN form in the address field: only a plain address gets "::INSTR".
        {1, 0, "127.0.0.1::5025::SOCKET", 0, "TCPIP::127.0.0.1::5025::SOCKET"},
        {1, 0, "127.0.0.1::5025::socket", 1, "TCPIP::127.0.0.1::5025::socket"},
        {1, 0, "10.0.0.5::hislip0", 0, "TCPIP::10.0.0.5::hislip0::INSTR"},
        {1, 0, "10.0.0.5::hislip0,4881::INSTR", 0, "TCPIP::10.0.0.5::hislip0,4881::INSTR"},
        {1, 0, "10.0.0.5::inst0::INSTR", 1, "VKIB::10.0.0.5::inst0::INSTR"},
        {1, 0, "[::1]::hislip0", 0, "TCPIP::[::1]::hislip0::INSTR"},
        {1, 0, "[::1]", 0, "TCPIP::[::1]::INSTR"},
    };
    // The table is checked as a pure function, with no analyzer or session involved.
    for (const Case& c : cases)
        EXPECT_EQ(core::BuildResourceDescriptor(c.connection, c.primaryAddress, c.address, c.vkib), c.descriptor);
    // Only the shape of the local address is checked: something is returned and it fits in 20
    // characters.
    const std::string local = core::LocalHostAddress();
    EXPECT_FALSE(local.empty());
    EXPECT_LE(local.size(), 20u);
}

// The address field takes a raw-socket address, and a sweep runs over it:
// the texts the window sends without a line end ("*WAI") arrive as messages
// of their own.
TEST_F(LiveTest, ARawSocketAddressInTheFieldReachesTheAnalyzer) {
    // The simulator is set up directly, with only the raw-socket transport open. Sweep time scale
    // 0 lets the single sweep finish at once.
    tivarel::sim::Options options;
    options.address = "127.0.0.1";
    options.socketPort = 0;
    options.hislipPort = -1;
    options.vxi11Port = -1;
    options.sweepTimeScale = 0;
    simulator_ = std::make_unique<tivarel::sim::Simulator>(options);
    std::string error;
    ASSERT_TRUE(simulator_->start(error)) << error;
    ConnectTo("127.0.0.1::" + std::to_string(simulator_->ports().socket) + "::SOCKET");
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_MEAS_MODE, 2), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(Popups("ERROR!").empty());
    EXPECT_TRUE(Popups("ERROR").empty());
    EXPECT_EQ(headless::GetPlots(g_hFS, FS_GRAPH).size(), 1u);
    // In a single run INIT1:CONT ON comes after the trace read, so waiting for it puts the whole
    // run in the traffic before the traffic is scanned.
    ASSERT_TRUE(WaitForTraffic("INIT1:CONT ON"));
    const auto traffic = Traffic();
    EXPECT_GE(CountTraffic(traffic, "TRAC1? TRACE1"), 1);
    // Every occurrence of *WAI or *CLS, both four characters long, must end its message or be
    // followed by ';', so no command runs into the text after it.
    for (const std::string& message : traffic)
        for (const char* command : {"*WAI", "*CLS"})
            for (size_t at = message.find(command); at != std::string::npos; at = message.find(command, at + 1))
                EXPECT_TRUE(at + 4 == message.size() || message[at + 4] == ';') << "run together: " << message;
    // At least one message must be exactly *WAI, that is, sent on its own.
    EXPECT_GE(std::count(traffic.begin(), traffic.end(), std::string("*WAI")), 1);
}

TEST(VisaVersion, RunTimesFromVersion2Pass) {
    // Only the threshold at 0x200000 is pinned down: one below it and 0x100000 are refused, while
    // 0x200000 and 0x500800 are accepted.
    EXPECT_FALSE(core::VisaVersionSufficient(0x1FFFFF));
    EXPECT_TRUE(core::VisaVersionSufficient(0x200000));
    EXPECT_TRUE(core::VisaVersionSufficient(0x500800));
    EXPECT_FALSE(core::VisaVersionSufficient(0x100000));
}

TEST_F(LiveTest, ABandwidthTheModelLacksFallsBackTo10MHz) {
    tivarel::sim::Options options;
    options.model = "ZRY";
    // The ZRY model lacks the chosen resolution bandwidth but offers the chosen video bandwidth.
    StartAnalyzer(options);
    ASSERT_EQ(headless::ChooseIndex(g_hMN, MN_RBW, 13), 0);   // "50MHz(ZRV/ZRW)"
    ASSERT_EQ(headless::ChooseIndex(g_hMN, MN_VBW, 17), 0);   // "28MHz(ZRY)" is there on a ZRY
    SingleRun();
    // After the run the RBW list is back at index 0 while VBW keeps index 17. The traffic holds
    // SENS:BAND 1, never SENS:BAND 5, and no filter type command.
    EXPECT_EQ(IntValue(g_hMN, MN_RBW), 0);
    EXPECT_EQ(IntValue(g_hMN, MN_VBW), 17);
    const auto traffic = Traffic();
    EXPECT_GE(LastTraffic(traffic, "SENS:BAND 1"), 0);
    EXPECT_EQ(CountTraffic(traffic, "SENS:BAND 5"), 0);
    EXPECT_EQ(CountTraffic(traffic, "BAND:RES:TYPE"), 0) << "a ZRY has no EMI filter types";
    EXPECT_TRUE(Popups("ERROR").empty());
}

struct FilterCase {
    // PrintTo lets test output name a case by its RBW index rather than by raw bytes.
    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << "RBW index " << c.rbwIndex; }
    int rbwIndex;
    const char* expected;   // nullptr: no filter type is sent
};

class FilterTypeTest : public LiveTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTypeTest, EmiReceiverChoosesFilterByBandwidth) {
    tivarel::sim::Options options;
    options.model = "TOXA";
    // TOXA is the model for the filter-type cases; the expected command for each RBW index is
    // listed in the instantiation below.
    StartAnalyzer(options);
    ASSERT_EQ(headless::ChooseIndex(g_hMN, MN_RBW, GetParam().rbwIndex), 0);
    SingleRun();
    const auto traffic = Traffic();
    // With an expected type, some BAND:RES:TYPE message must name it. With nullptr, no such
    // command may appear at all.
    if (GetParam().expected) {
        EXPECT_GE(LastTraffic(traffic, std::string("BAND:RES:TYPE ") + GetParam().expected), 0);
    } else {
        EXPECT_EQ(CountTraffic(traffic, "BAND:RES:TYPE"), 0);
    }
    EXPECT_TRUE(Popups("ERROR").empty());
}

// The 9 kHz and 200 Hz EMI bandwidths go with PULS, 120 kHz EMI and 10 Hz send no type, and 1 MHz
// gets NORM. Test names come out as RbwIndex18 and so on.
INSTANTIATE_TEST_SUITE_P(Toxa, FilterTypeTest,
                         ::testing::Values(FilterCase{18, "PULS"},    // "9kHz (EMI 6dB)"
                                           FilterCase{19, "PULS"},    // "200Hz (EMI 6dB)"
                                           FilterCase{17, nullptr},   // "120kHz (EMI 6dB)"
                                           FilterCase{12, nullptr},   // "10Hz"
                                           FilterCase{2, "NORM"}),    // "1MHz"
                         [](const auto& info) { return "RbwIndex" + std::to_string(info.param.rbwIndex); });

TEST_F(LiveTest, ZeroSpanMeasuresInTheTimeDomain) {
    StartAnalyzer();
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 40.0), 0);
    // Setting start equal to stop gives span 0. The panel answers by forcing manual sweep time and
    // retitling the x axis to time.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_START_FRQ, 100.0), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STOP_FRQ, 100.0), 0);
    EXPECT_EQ(IntValue(g_hMN, MN_SWT), 1) << "manual sweep time is forced";
    std::string title;
    GetCtrlAttribute(g_hFS, FS_GRAPH, ATTR_XNAME, &title);
    EXPECT_EQ(title, "Time Domain [ms]");
    SingleRun();
    ASSERT_TRUE(ui::Window().shownFrame);
    EXPECT_TRUE(ui::Window().shownFrame->zeroSpan());
    const auto traffic = Traffic();
    // 100 MHz is sent in hertz as 100000000, span as 0, and the 40 ms sweep in seconds as 0.04.
    EXPECT_GE(LastTraffic(traffic, "FREQ:CENT 100000000"), 0);
    EXPECT_GE(LastTraffic(traffic, "FREQ:SPAN 0"), 0);
    EXPECT_GE(LastTraffic(traffic, "SWE:TIME 0.04"), 0);
    int mode = 0;
    double low = 0, high = 0;
    // Zero span plots against time. The axis runs from 0 to the 40 ms sweep time, and the 625
    // points are spaced 40 / 624 ms apart, 624 being the gaps between them.
    GetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, &mode, &low, &high);
    EXPECT_DOUBLE_EQ(low, 0.0);
    EXPECT_DOUBLE_EQ(high, 40.0);
    const auto plots = headless::GetPlots(g_hFS, FS_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_DOUBLE_EQ(plots[0].xOffset, 0.0);
    EXPECT_NEAR(plots[0].xGain, 40.0 / 624, 1e-12);
}

struct SweepTimeCase {
    friend void PrintTo(const SweepTimeCase& c, std::ostream* out) { *out << c.sweepMs << " ms"; }
    double stopMHz;         // with start 80 MHz and RBW 10 kHz the analyzer needs 2.5 · span / RBW² s
    double sweepMs;
    int opcTimeoutMs;
    bool notice;
};

class AutomaticSweepTimeTest : public LiveTest, public ::testing::WithParamInterface<SweepTimeCase> {};

TEST_P(AutomaticSweepTimeTest, ShowsTheTimeAndStretchesTheTimeOut) {
    const SweepTimeCase& c = GetParam();
    // Sweep scale 0.001 makes the simulator take a thousandth of the set time, so even the 12 s
    // case finishes quickly.
    StartAnalyzer({}, 0.001);
    ASSERT_EQ(headless::ChooseIndex(g_hMN, MN_RBW, 6), 0);   // 10 kHz
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STOP_FRQ, c.stopMHz), 0);
    SingleRun();
    // The computed sweep time shows in MN_SWT_IND and in the settings read back, both in ms.
    EXPECT_NEAR(DoubleValue(g_hMN, MN_SWT_IND), c.sweepMs, 1e-6);
    EXPECT_NEAR(ReadPanelSettings().sweepTime, c.sweepMs, 1e-6);
    ViInt32 timeout = 0;
    ASSERT_EQ(vkspecan_GetOPCTimeout(Session(), &timeout), 0);
    EXPECT_EQ(timeout, c.opcTimeoutMs);
    EXPECT_EQ(Popups("Notice:").size(), c.notice ? 1u : 0u);
    EXPECT_TRUE(Popups("ERROR").empty());
}

// Stop 160 gives span 80 MHz: 2.5 × 80e6 / (1e4)² = 2 s = 2000 ms. Stop 560 gives span 480 MHz and
// 12 s. The expected OPC timeout is 1.2 times the sweep time (2400 and 14400 ms), and only the
// long sweep brings a Notice popup.
INSTANTIATE_TEST_SUITE_P(Sweeps, AutomaticSweepTimeTest,
                         ::testing::Values(SweepTimeCase{160.0, 2000.0, 2400, false},
                                           SweepTimeCase{560.0, 12000.0, 14400, true}),
                         [](const auto& info) {
                             // Case names become Auto2000ms and Auto12000ms.
                             return "Auto" + std::to_string(static_cast<int>(info.param.sweepMs)) + "ms";
                         });

TEST_F(LiveTest, InfiniteTimeOutIsHonouredWithoutAnError) {
    StartAnalyzer();
    // The flag is set directly in the window state before the run; the test expects the run to
    // carry it to both driver timeouts.
    ui::Window().infiniteTimeout = true;
    SingleRun();
    EXPECT_TRUE(Popups("ERROR").empty());
    ViInt32 io = 0, opc = 0;
    ASSERT_EQ(vkspecan_GetIOTimeout(Session(), &io), 0);
    ASSERT_EQ(vkspecan_GetOPCTimeout(Session(), &opc), 0);
    EXPECT_EQ(io, VKSPECAN_TIMEOUT_INFINITE);
    EXPECT_EQ(opc, VKSPECAN_TIMEOUT_INFINITE);
    EXPECT_EQ(headless::GetPlots(g_hFS, FS_GRAPH).size(), 1u);

    // Clearing the flag must restore finite timeouts, 5000 ms for both I/O and OPC on this short
    // sweep.
    ui::Window().infiniteTimeout = false;
    SingleRun();
    ASSERT_EQ(vkspecan_GetIOTimeout(Session(), &io), 0);
    ASSERT_EQ(vkspecan_GetOPCTimeout(Session(), &opc), 0);
    EXPECT_EQ(io, 5000);
    EXPECT_EQ(opc, 5000);
}

TEST_F(LiveTest, StopBelowStartWarnsAndDoesNotSweep) {
    StartAnalyzer();
    // The default start is 80 MHz, so a stop of 79 lies below it.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STOP_FRQ, 79.0), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCHECK), 0);
    SingleRun();
    const auto warnings = Popups("Warning:");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "The Start freq is higher than Stop one.\n Please Change it!!");
    // No trace is read, the status stays idle, the controls dimmed for a run are released again,
    // and no wait cursor is left.
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), 0);
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);
    EXPECT_FALSE(Dimmed(g_hMN, MN_ANAMODE));
    EXPECT_FALSE(Dimmed(g_hMN, MN_RPRECORD));
    EXPECT_FALSE(Dimmed(g_hMN, MN_START_FRQ));
    EXPECT_EQ(GetWaitCursorState(), 0);
}

TEST_F(LiveTest, AutomaticDetectorAndSettingsDimmedDuringARun) {
    // Sweep scale 1 with a manual 300 ms sweep keeps the continuous run busy long enough to
    // inspect the panel between sweeps.
    StartAnalyzer({}, 1.0);
    ASSERT_EQ(headless::ChooseIndex(g_hMN, MN_DECTOR, 0), 0);   // "Auto"
    ASSERT_EQ(headless::Press(g_hMN, MN_SWT), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 300.0), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_MEAS_MODE, 1), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 1; }, 20.0));
    // During the run every listed setting control and Start itself are dimmed, while the wait
    // cursor has already ended.
    for (int control : {MN_RBW, MN_VBW, MN_REFLEV, MN_START_FRQ, MN_SWTIME, MN_TEST_START, MN_ANAMODE})
        EXPECT_TRUE(Dimmed(g_hMN, control)) << control;
    EXPECT_EQ(GetWaitCursorState(), 0) << "the wait cursor ends with the set-up";
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    ASSERT_TRUE(WaitForRunEnd());
    const auto traffic = Traffic();
    // The Auto detector is sent as DET1:AUTO ON, and no fixed detector function follows it.
    EXPECT_GE(LastTraffic(traffic, "DET1:AUTO ON"), 0);
    EXPECT_EQ(CountTraffic(traffic, "DET1:FUNC"), 0);
    EXPECT_FALSE(Dimmed(g_hMN, MN_RBW));
}

TEST_F(LiveTest, ModeChangeClosesTheSessionOnlyWhenIdle) {
    StartAnalyzer();
    SingleRun();
    ASSERT_NE(ui::Runs().session(), 0u);
    // Pressing the mode button while idle closes the open session at once. The other mode dims VBW
    // and shows sweep time in us.
    ASSERT_EQ(headless::Press(g_hMN, MN_ANAMODE), 0);
    EXPECT_EQ(ui::Runs().session(), 0u);
    EXPECT_TRUE(Dimmed(g_hMN, MN_VBW));
    std::string unit;
    GetCtrlVal(g_hMN, MN_SWT_UNIT, &unit);
    EXPECT_EQ(unit, "us");
    // A second press returns to the first mode, with VBW usable again.
    ASSERT_EQ(headless::Press(g_hMN, MN_ANAMODE), 0);
    EXPECT_FALSE(Dimmed(g_hMN, MN_VBW));
}
