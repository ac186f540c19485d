// The measurement loop end to end: Start, sweeps, Stop, identifications,
// failures of the connection.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>

#include "live_fixture.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/menus.h"

namespace {

// A loopback port on which nothing listens.
int UnusedPort() {
    // Binding to port 0 lets the system pick a free loopback port. Its number is read back and the
    // socket closed, so nothing answers there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

TEST_F(LiveTest, SingleSweepPlotsOnceAddsOneHistoryLineAndLeavesTheAnalyzerSweeping) {
    StartAnalyzer();
    SetHistory(true);
    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());

    // Expects one plot of 625 points from 80 to 110 MHz. The gain 30 / 624 is the span divided by
    // the 624 gaps between points.
    const auto spectrum = headless::GetPlots(g_hFS, FS_GRAPH);
    ASSERT_EQ(spectrum.size(), 1u);
    EXPECT_EQ(spectrum[0].count, 625);   // the analyzer's sweep points
    EXPECT_EQ(spectrum[0].color, 0x808000);
    EXPECT_DOUBLE_EQ(spectrum[0].xOffset, 80.0);
    EXPECT_NEAR(spectrum[0].xGain, 30.0 / 624, 1e-12);
    // With history on, the single sweep adds one intensity line of the same 625 points, numbered
    // section 0.
    const auto history = headless::GetPlots(g_hSG, SG_GRAPH);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, headless::PlotKind::Intensity);
    EXPECT_EQ(history[0].count, 625);
    EXPECT_EQ(PickHistoryLine(0).section, 0);

    // Gives the analyzer up to 5 s to log the commands sent at the end of the run, since it logs
    // each message a moment after the driver call returns.
    WaitForTraffic("SWE:COUN 1", 2);
    const auto traffic = Traffic();
    EXPECT_EQ(CountTraffic(traffic, "TRAC1? TRACE1"), 1);
    const int lastTrace = LastTraffic(traffic, "TRAC1? TRACE1");
    // The required order in the traffic is INIT1:CONT OFF before the trace read and INIT1:CONT ON
    // after it.
    const int continuousOn = LastTraffic(traffic, "INIT1:CONT ON");
    EXPECT_GT(continuousOn, lastTrace) << "the analyzer is left in continuous sweep";
    EXPECT_GT(LastTraffic(traffic, "INIT1:CONT OFF"), -1);
    EXPECT_LT(LastTraffic(traffic, "INIT1:CONT OFF"), lastTrace);

    // The session stays open, and the identification and model stay set from this run's *IDN?
    // answer; ZRV is the model expected from that answer.
    EXPECT_NE(ui::Runs().session(), 0u) << "the session stays open after the run";
    EXPECT_EQ(ShownPoints(), 625);
    std::string idn;
    GetCtrlVal(g_hMN, MN_IDN_STRING, &idn);
    EXPECT_EQ(idn, "Vektra,ZRV-3,101234/007,2.41");
    EXPECT_EQ(Model(), "ZRV");
    EXPECT_EQ(GetWaitCursorState(), 0);
    EXPECT_EQ(ui::Runs().lastShown(), RP_STATUS_MEASURING);
    EXPECT_FALSE(Dimmed(g_hMN, MN_RBW));
    EXPECT_FALSE(Dimmed(g_hMN, MN_ANAMODE));
    EXPECT_TRUE(Popups("ERROR").empty());

    // A second run reuses the session without a new identification.
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    // Two runs on one session leave a single *IDN? in the whole traffic.
    EXPECT_EQ(CountTraffic(Traffic(), "*IDN?"), 1);
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), 2);
}

TEST_F(LiveTest, StopDuringALongSweepStillDrawsThatSweepThenEnds) {
    // Real-time sweeps of 1200 ms let Stop land in the middle of a sweep.
    StartAnalyzer({}, 1.0);
    SetHistory(true);
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_SWT), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 1200.0), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] {
        return headless::GetPlots(g_hSG, SG_GRAPH).size() >= 2 ;
    }, 20.0));
    headless::ProcessFor(0.3);   // the next (long) sweep is under way
    const int tracesBeforeStop = CountTraffic(Traffic(), "TRAC1? TRACE1");
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    ASSERT_TRUE(WaitForRunEnd());
    WaitForTraffic("INIT1:CONT ON");

    const auto traffic = Traffic();
    // Stop lets the sweep under way finish: exactly one more trace read and one more history line
    // than before the press, with the analyzer set back to continuous after that read.
    EXPECT_EQ(CountTraffic(traffic, "TRAC1? TRACE1"), tracesBeforeStop + 1) << "the sweep under way is read";
    EXPECT_EQ(static_cast<int>(headless::GetPlots(g_hSG, SG_GRAPH).size()), tracesBeforeStop + 1);
    EXPECT_GT(LastTraffic(traffic, "INIT1:CONT ON"), LastTraffic(traffic, "TRAC1? TRACE1"));
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);
}

TEST_F(LiveTest, HistoryOffKeepsTheDiagramWhileSweepNumbersAdvance) {
    StartAnalyzer();
    SetHistory(false);
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    // Five trace reads with history off must leave the history graph empty and the spectrum at a
    // single plot.
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 5; }, 20.0));
    EXPECT_TRUE(headless::GetPlots(g_hSG, SG_GRAPH).empty());
    EXPECT_EQ(headless::GetPlots(g_hFS, FS_GRAPH).size(), 1u) << "each sweep replaces the spectrum";
    SetHistory(true);
    ASSERT_TRUE(headless::ProcessUntil([] { return !headless::GetPlots(g_hSG, SG_GRAPH).empty(); }, 20.0));
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    ASSERT_TRUE(WaitForRunEnd());
    // Five traces were asked for with the history off; the fifth (sweep 4) may
    // still be under way when the history is switched on and be its first line.
    EXPECT_GE(PickHistoryLine(0).section, 4) << "sweeps without a line still count";
}

TEST_F(LiveTest, SwitchingToSingleEndsAContinuousRun) {
    StartAnalyzer();
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 20.0));
    // Switching to single during a continuous run ends it without Stop.
    SetContinuous(false);
    ASSERT_TRUE(WaitForRunEnd());
    // The run has ended: its worker reads no more traces.
    const int traces = CountTraffic(Traffic(), "TRAC1? TRACE1");
    // Once INIT1:CONT ON is logged, all of the run's commands are in the traffic, and the trace
    // count must not have grown.
    ASSERT_TRUE(WaitForTraffic("INIT1:CONT ON"));
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), traces);
}

struct Identification {
    friend void PrintTo(const Identification& c, std::ostream* out) { *out << c.model; }
    const char* model;
    int points;
    bool powerUnitSent;
    bool pointsAsked;
};

class IdentificationTest : public LiveTest, public ::testing::WithParamInterface<Identification> {};

TEST_P(IdentificationTest, ModelDecidesPointsAndPowerUnit) {
    // Each model fixes the points shown and plotted, whether UNIT:POW is sent and whether
    // SWE:POIN? is asked. INST SAN is sent exactly once in every case.
    const Identification& c = GetParam();
    tivarel::sim::Options options;
    options.model = c.model;
    StartAnalyzer(options);
    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ShownPoints(), c.points);
    const auto traffic = Traffic();
    EXPECT_EQ(CountTraffic(traffic, "UNIT:POW") > 0, c.powerUnitSent);
    EXPECT_EQ(CountTraffic(traffic, "SWE:POIN?") > 0, c.pointsAsked);
    EXPECT_EQ(CountTraffic(traffic, "INST SAN"), 1);
    const auto plots = headless::GetPlots(g_hFS, FS_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].count, c.points);
    // For ZRN only, the plot's first value must equal its second.
    if (std::string(c.model) == "ZRN") {
        ASSERT_GE(plots[0].firstValues.size(), 2u);
        EXPECT_EQ(plots[0].firstValues[0], plots[0].firstValues[1]) << "ZRN: the first point repeats the second";
    }
    EXPECT_TRUE(Popups("ERROR").empty());
}

// ZRV has 625 points and asks for them. ZRN has 631 with neither power unit nor points query. ZRGO
// and ZRM have 500 with power unit but no query.
INSTANTIATE_TEST_SUITE_P(Models, IdentificationTest,
                         ::testing::Values(Identification{"ZRV", 625, true, true},
                                           Identification{"ZRN", 631, false, false},
                                           Identification{"ZRGO", 500, true, false},
                                           Identification{"ZRM", 500, true, false}),
                         [](const auto& info) { return std::string(info.param.model); });

TEST_F(LiveTest, NoAnalyzerAtTheAddressReportsAndDoesNotStart) {
    // A HiSLIP address on a loopback port where nothing listens.
    ConnectTo("127.0.0.1::hislip0," + std::to_string(UnusedPort()));
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    const auto errors = Popups("ERROR!");
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 tests that the text begins with this prefix.
    EXPECT_EQ(errors[0].text.rfind("Initialization Error:\n\nCheck your connections", 0), 0u) << errors[0].text;
    EXPECT_NE(errors[0].text.find("refused the connection"), std::string::npos) << errors[0].text;
    // The message must name the refused connection and not mention VKIB, and nothing may be left
    // open, plotted or waiting.
    EXPECT_EQ(errors[0].text.find("VKIB"), std::string::npos) << "a LAN address needs no VKIB driver";
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);
    EXPECT_EQ(ui::Runs().session(), 0u);
    EXPECT_EQ(GetWaitCursorState(), 0);
    EXPECT_TRUE(headless::GetPlots(g_hFS, FS_GRAPH).empty());
}

TEST_F(LiveTest, ASecondStartBeforeTheButtonIsDimmedIsRefused) {
    StartAnalyzer();
    SetContinuous(false);
    // Two commits in a row, as a double click delivers them.
    Test_StartCB(g_hMN, MN_TEST_START, EVENT_COMMIT, nullptr, 0, 0);
    Test_StartCB(g_hMN, MN_TEST_START, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_TRUE(WaitForTraffic("INIT1:CONT ON"));
    // Both calls come before any event is processed, so the second arrives before the button is
    // dimmed. Only one identification and one trace may follow.
    EXPECT_EQ(CountTraffic(Traffic(), "*IDN?"), 1);
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), 1);
}

TEST_F(LiveTest, ADroppedConnectionReportsOnceEndsTheRunAndTheNextStartReconnects) {
    StartAnalyzer();
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 20.0));
    // From here on the simulator drops the connection on trace reads.
    Analyzer().setTraceFault(tivarel::sim::TraceFault::Drop);
    ASSERT_TRUE(WaitForRunEnd());
    // Everything the run reported came before its end.
    EXPECT_EQ(Popups("ERROR").size(), 1u);
    EXPECT_EQ(ui::Runs().session(), 0u) << "the lost session is closed";
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);

    // The popup log is cleared so that the next run's check sees only its own popups. A *IDN?
    // count of 2 shows that a fresh session was opened.
    headless::ClearPopupLog();
    SetContinuous(false);
    const int tracesBefore = CountTraffic(Traffic(), "TRAC1? TRACE1");
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(CountTraffic(Traffic(), "*IDN?"), 2) << "a new session was opened";
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), tracesBefore + 1);
    EXPECT_TRUE(Popups("ERROR").empty());
    EXPECT_NE(ui::Runs().session(), 0u);
}

TEST_F(LiveTest, AnAddressChangeDuringARunTakesEffectWhenTheRunEnds) {
    StartAnalyzer();
    // A second simulator, a ZRY on its own HiSLIP port, waits as the target of the address edit.
    tivarel::sim::Options secondOptions;
    secondOptions.address = "127.0.0.1";
    secondOptions.hislipPort = 0;
    secondOptions.socketPort = -1;
    secondOptions.vxi11Port = -1;
    secondOptions.sweepTimeScale = 0;
    secondOptions.model = "ZRY";
    tivarel::sim::Simulator second(secondOptions);
    std::string error;
    ASSERT_TRUE(second.start(error)) << error;

    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 2; }, 20.0));
    const uint32_t session = Session();
    // The address changes mid-run. The run keeps its session and must still read three more
    // traces.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_TCP, "127.0.0.1::hislip0," + std::to_string(second.ports().hislip)), 0);
    const int traces = CountTraffic(Traffic(), "TRAC1? TRACE1");
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= traces + 3; }, 20.0))
        << "the run goes on with its session";
    EXPECT_EQ(ui::Runs().session(), session);
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    ASSERT_TRUE(WaitForRunEnd());
    // Only the end of the stopped run closes the old session. The next single run opens a session
    // to the second analyzer, seen in the ZRY model and its one trace read.
    EXPECT_EQ(ui::Runs().session(), 0u) << "closed once the run ended";
    EXPECT_TRUE(Popups("ERROR").empty());

    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Model(), "ZRY");
    EXPECT_EQ(CountTraffic(second.instrument().traffic(), "TRAC1? TRACE1"), 1);
    // Closed here because second is destroyed when the test body returns, which is before TearDown
    // closes the session.
    CloseAnalyzerSession();
}

TEST_F(LiveTest, QuitClosesTheSessionAfterTheRunningSweep) {
    StartAnalyzer();
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 2; }, 20.0));
    // Queues a yes for the Exit: confirmation so the quit steps run without a real dialog. They
    // are expected to wait for the worker and close the session.
    headless::AnswerConfirm(1, "Exit:");
    ASSERT_EQ(RunQuitSteps(), 1);
    EXPECT_FALSE(ui::Runs().workerActive());
    EXPECT_EQ(ui::Runs().session(), 0u);
    EXPECT_TRUE(Popups("ERROR").empty());
}

TEST_F(LiveTest, ASessionThatDiedWhileIdleIsReportedOnceAndTheNextStartReconnects) {
    StartAnalyzer();
    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_NE(ui::Runs().session(), 0u);

    // The analyzer restarts on the same port: the open session is gone.
    tivarel::sim::Options options;
    options.address = "127.0.0.1";
    // Reuses the first simulator's port, which reset frees before the new simulator binds it.
    options.hislipPort = static_cast<int>(simulator_->ports().hislip);
    options.socketPort = -1;
    options.vxi11Port = -1;
    options.sweepTimeScale = 0;
    simulator_.reset();
    simulator_ = std::make_unique<tivarel::sim::Simulator>(options);
    std::string error;
    ASSERT_TRUE(simulator_->start(error)) << error;

    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Popups("ERROR").size(), 1u) << "one report, not one per driver call";
    EXPECT_EQ(ui::Runs().session(), 0u);
    EXPECT_EQ(GetWaitCursorState(), 0);

    headless::ClearPopupLog();
    // After the one report, Start connects again. The trace count of 1 is the new simulator's own
    // traffic.
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(Popups("ERROR").empty());
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), 1);
}

TEST_F(LiveTest, AnAddressEditWhileTheSessionIsBeingOpenedNeitherWaitsNorIsLost) {
    tivarel::sim::Options options;
    options.responseDelayMs = 300;   // a slow analyzer: opening takes a while
    StartAnalyzer(options);
    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    // *IDN? in the traffic shows the opening has reached the analyzer while no session is stored
    // yet.
    ASSERT_TRUE(WaitForTraffic("*IDN?")) << "the opening is under way";
    ASSERT_EQ(ui::Runs().session(), 0u) << "still opening";
    // Port 1 is only a different address. The edit must return while the opening still waits.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_TCP, "127.0.0.1::hislip0,1"), 0);
    EXPECT_EQ(ui::Runs().session(), 0u) << "the edit came back while the opening was still under way";
    // Removing the delay lets the opening and the single sweep finish on the old address.
    Analyzer().setResponseDelay(0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(headless::GetPlots(g_hFS, FS_GRAPH).size(), 1u) << "the run itself goes on";
    EXPECT_EQ(ui::Runs().session(), 0u) << "the session of the old address is closed after the run";
}

struct LastingFault {
    tivarel::sim::TraceFault fault;
    const char* name;
    friend void PrintTo(const LastingFault& c, std::ostream* out) { *out << c.name; }
};

class LastingFaultTest : public LiveTest, public ::testing::WithParamInterface<LastingFault> {};

TEST_P(LastingFaultTest, ALastingTraceFaultEndsAContinuousRunWithFewPopups) {
    tivarel::sim::Options options;
    // The fault stays on for every trace read, so a continuous run cannot go on.
    options.persistentFault = GetParam().fault;
    StartAnalyzer(options);
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    // The run must end on its own, within twice the usual limit.
    ASSERT_TRUE(WaitForRunEnd(60.0));
    const auto errors = Popups("ERROR");
    EXPECT_GE(errors.size(), 1u);
    EXPECT_LE(errors.size(), 2u) << "one report of the fault and one that the run ends";
    // No popup may give 'No error' as its text.
    for (const auto& popup : errors)
        EXPECT_EQ(popup.text.find("No error"), std::string::npos) << popup.text;
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);
    EXPECT_EQ(ui::Runs().session(), 0u) << "the next Start connects anew";
}

INSTANTIATE_TEST_SUITE_P(Faults, LastingFaultTest,
                         ::testing::Values(LastingFault{tivarel::sim::TraceFault::Malformed, "Malformed"},
                                           LastingFault{tivarel::sim::TraceFault::Short, "Short"},
                                           LastingFault{tivarel::sim::TraceFault::Drop, "Drop"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveTest, LoadSetupsRightAfterStopWaitsForTheSweepUnderWay) {
    // A 600 ms real-time sweep keeps a sweep under way after Stop.
    StartAnalyzer({}, 1.0);
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_SWT), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 600.0), 0);
    const std::string other = File("other.set");
    {
        std::ofstream out(other);
        // Start 85 MHz and 30 history lines both differ from what the panel holds, so a successful
        // load shows in the panel.
        out << "[Freq Mode]\nStart Freq(MHz) = 85\n[SpectrumHistoryConf]\nNumberLine = 30\n";
    }
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 1; }, 20.0));
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    // The sweep under way still belongs to the run: loading is refused, and
    // nothing the run uses is written under it.
    headless::ClearPopupLog();
    // Queues an answer for a Notice: message. The load must bring that message and no file dialog,
    // leaving start at 80.
    headless::AnswerMessage("Notice:");
    ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_LOADSET), 0);
    ASSERT_EQ(headless::PopupLog().size(), 1u);
    EXPECT_EQ(headless::PopupLog()[0].kind, headless::PopupKind::Message) << "no file dialog while the run ends";
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_START_FRQ), 80.0);
    ASSERT_TRUE(WaitForRunEnd());

    // After the run ends, the file selection is answered with the file written above, and the load
    // applies both values.
    headless::AnswerFileSelect(other, "Load the Setting file:");
    ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_LOADSET), 0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_START_FRQ), 85.0);
    EXPECT_EQ(HistoryNumLines(), 30);
}

TEST_F(LiveTest, StopEndsARunAgainstASilentAnalyzerWithAnInfiniteTimeOut) {
    StartAnalyzer();
    // With infinite timeouts, a read the analyzer never answers would wait forever, so Stop alone
    // must end the run.
    ui::Window().infiniteTimeout = true;
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 2; }, 20.0));
    // The analyzer stops answering: the run hangs in its trace read.
    Analyzer().setTraceFault(tivarel::sim::TraceFault::Silent);
    const int traces = CountTraffic(Traffic(), "TRAC1? TRACE1");
    // Waits for a trace query sent after the fault is on, so the worker is blocked in that read
    // when Stop is pressed.
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") > traces; }, 20.0));
    headless::ClearPopupLog();
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    ASSERT_TRUE(WaitForRunEnd(20.0));
    std::string status;
    // The status line, not a popup, must say the analyzer did not answer, and the session is
    // closed.
    GetCtrlVal(g_hMN, MN_TEXTMSG, &status);
    EXPECT_NE(status.find("did not answer"), std::string::npos) << status;
    EXPECT_TRUE(Popups("ERROR").empty()) << "a stop is no lost connection";
    EXPECT_EQ(Session(), 0u) << "the session that did not answer is closed";

    // The next Start connects anew.
    Analyzer().setTraceFault(tivarel::sim::TraceFault::None);
    ui::Window().infiniteTimeout = false;
    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(CountTraffic(Traffic(), "*IDN?"), 2);
    EXPECT_TRUE(Popups("ERROR").empty());
}
