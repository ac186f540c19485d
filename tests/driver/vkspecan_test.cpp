// The vkspecan driver through the real stack (engine, VISA, each transport)
// against the simulated analyzer, with the traffic recorded at the analyzer.
#include "hostile_server.h"
#include "simulated_analyzer.h"
#include "vkspecan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <numeric>
#include <chrono>
#include <thread>

using tivarel::sim::Options;
using tivarel::sim::TraceFault;
using tivarel::test::HostileServer;
using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;
using tivarel::test::waitUntil;
using Traffic = std::vector<std::string>;

namespace {

// The driver's own account of the last failure of the session (the
// elaboration of vkspecan_GetError), which the call takes and clears.
std::string driverAccount(ViSession vi, ViStatus* code = nullptr)
{
    // The buffer starts zeroed, so if GetError writes nothing the search below finds no marker and
    // the helper returns an empty string. The status GetError returns is ignored; only the stored
    // code and the text are used.
    ViStatus stored = 0;
    ViChar text[2048] = {};
    // GetError fills at most 2048 bytes, the terminator included. A longer account comes back cut
    // short, so tests that compare whole texts rely on accounts well under that size.
    vkspecan_GetError(vi, &stored, sizeof text, text);
    if (code)
        *code = stored;
    // Only the part after the "Elaboration: " marker is returned. For a text like "Primary Error:
    // (Hex …) … Elaboration: No answer to …", the result is "No answer to …". Text without the
    // marker yields "", which the tests read as the driver having nothing to add.
    const char* elaboration = std::strstr(text, "Elaboration: ");
    return elaboration ? elaboration + std::strlen("Elaboration: ") : "";
}

// Arithmetic mean of a trace. An empty vector would give 0/0, which is NaN, but every caller
// passes 625 points.
double mean(const std::vector<ViReal64>& values)
{
    // The accumulator starts at 0.0, so the sum is taken in double.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Builds simulator Options for the per-model tests, setting only the model family, the
// identification and the option list. Every other field keeps its default.
Options model(const char* family, const char* identification = "", const char* options = "")
{
    Options o;
    o.model = family;
    o.identification = identification;
    o.options = options;
    return o;
}

// An open driver session that is closed at the end of the test.
struct Session {
    // Opens a session through vkspecan_InitWithOptions and keeps the status for the test to assert
    // on. If the opening fails, the handle is left as the driver sets it.
    Session(const std::string& resource, ViBoolean idQuery = VI_FALSE, ViBoolean reset = VI_FALSE, const char* options = "")
    {
        status = vkspecan_InitWithOptions(resource.c_str(), idQuery, reset, options, &vi);
    }
    // Closes only a handle that is not VI_NULL. Tests that close the session themselves, or whose
    // close is under test, set vi to VI_NULL afterwards so the destructor does not close a
    // disposed handle a second time.
    ~Session()
    {
        if (vi != VI_NULL)
            vkspecan_close(vi);
    }
    ViSession vi = VI_NULL;
    ViStatus status = 0;
};

// Looks for an exact, whole-message match in the recorded traffic. A message that is only a part
// of a longer one does not count.
bool contains(const Traffic& traffic, const std::string& message)
{
    return std::find(traffic.begin(), traffic.end(), message) != traffic.end();
}

// Runs each test once per transport. Each test gets its own SimulatedAnalyzer, so faults, delays
// and traffic set by one test never reach another.
class DriverTransportTest : public testing::TestWithParam<Transport> {
protected:
    // The resource string for the transport this run of the test is parameterized with.
    std::string resource() { return analyzer_.resource(GetParam()); }
    // Waits until the analyzer has received a message (the worker thread of
    // a test is then blocked on its answer, or about to be).
    bool analyzerReceived(const std::string& message)
    {
        // Reads the traffic at the instrument, not at the analyzer wrapper. The tests assert the
        // result before they call AbortIO or close, so the abort reaches a call that is really
        // waiting and not one that has not yet sent.
        return waitUntil([&] { return contains(analyzer_.instrument().traffic(), message); });
    }
    SimulatedAnalyzer analyzer_;
};

// Checks the exact messages an opening sends, first without and then with the ID query and reset.
TEST_P(DriverTransportTest, OpeningSendsTheIdentificationAndStatusSetup)
{
    {
        Session s(resource());
        ASSERT_EQ(s.status, VI_SUCCESS);
        EXPECT_NE(s.vi, VI_NULL);
        // The plain opening: "&GTR" first, then identification and options, then the status setup,
        // then a status check.
        EXPECT_EQ(analyzer_.traffic(), (Traffic{"&GTR", "*IDN?", "*OPT?", "*CLS;*ESE 61;*SRE 40", "*STB?"}));
    }
    analyzer_.clearTraffic();
    // With reset and ID query, "*RST" comes right after "&GTR" and before "*IDN?", and one more
    // "*STB?" follows the setup.
    Session s(resource(), VI_TRUE, VI_TRUE);
    ASSERT_EQ(s.status, VI_SUCCESS);
    EXPECT_EQ(analyzer_.traffic(),
              (Traffic{"&GTR", "*RST", "*IDN?", "*OPT?", "*CLS;*ESE 61;*SRE 40", "*STB?", "*STB?"}));
    // The model attribute is the family taken from the identification: "ZRV-3" gives "ZRV".
    ViChar model[64] = {}, identification[256] = {};
    ASSERT_EQ(vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof model, model), VI_SUCCESS);
    EXPECT_STREQ(model, "ZRV");
    // The ID query response is the full identification string as the simulated analyzer sends it.
    ASSERT_EQ(vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_ATTR_ID_QUERY_RESPONSE, sizeof identification, identification), VI_SUCCESS);
    EXPECT_STREQ(identification, "Vektra,ZRV-3,101234/007,2.41");
    ViChar driver[256], instrument[256];
    // The instrument revision is the last comma field of the identification, "2.41". The driver
    // revision is checked only by its prefix, because the compiler part after it varies.
    ASSERT_EQ(vkspecan_revision_query(s.vi, driver, instrument), VI_SUCCESS);
    EXPECT_STREQ(instrument, "2.41");
    // rfind with a start position of 0 matches only at the start of the string, so this is a
    // prefix test.
    EXPECT_EQ(std::string(driver).rfind("Driver: VKSPECAN 1.12.0, Compiler: ", 0), 0u) << driver;
}

// The array holds 500 points, but the analyzer's trace has 625.
TEST_P(DriverTransportTest, ReadsATraceLongerThanTheArray)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    analyzer_.clearTraffic();
    // The 501st element keeps 999 as a sentinel. If it is untouched, the driver wrote no more than
    // the 500 elements it was given.
    std::vector<ViReal64> values(501, 999.0);
    ViInt32 actual = 0;
    // The arguments are window 1, trace 1, a time limit of 5000 ms, and an array length of 500.
    ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 500, &actual, values.data()), VI_SUCCESS);
    // REAL,32 sends four bytes a point, so 2500 / 4 = 625. The count reports the whole trace, even
    // though only 500 points fit.
    EXPECT_EQ(actual, 625);  // a block of 2500 bytes
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(values[i] > -150 && values[i] < 0) << i << ": " << values[i];
    EXPECT_EQ(values[500], 999.0);
    Traffic traffic = analyzer_.traffic();
    // A read does two things: it starts a sweep and waits on it, then queries the trace in binary
    // form.
    EXPECT_TRUE(contains(traffic, "*CLS;INIT1;*WAI;*OPC"));
    EXPECT_TRUE(contains(traffic, ":FORM REAL,32;*CLS;:TRAC1? TRACE1"));
    ViBoolean termChar = 0;
    // The termination character is on again after the binary block.
    ViSession io = VI_NULL;
    // The driver's I/O session is fetched so the VISA attribute can be read directly.
    vkspecan_GetAttributeViSession(s.vi, "", VKSPECAN_VK_ATTR_IO_SESSION, &io);
    // If the termination character stayed off after the binary read, later text answers would not
    // end at their line end.
    viGetAttribute(io, VI_ATTR_TERMCHAR_EN, &termChar);
    EXPECT_EQ(termChar, VI_TRUE);
}

TEST_P(DriverTransportTest, ReadsTheLargestTrace)
{
    Session s(resource());
    // The driver accepts 32001 sweep points, so the buffer and the count match.
    ASSERT_EQ(vkspecan_ConfigureSweepPoints(s.vi, 1, 32001), VI_SUCCESS);
    std::vector<ViReal64> values(32001);
    ViInt32 actual = 0;
    // The trace block is 32001 × 4 = 128004 bytes, which has six length digits in its header.
    ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 32001, &actual, values.data()), VI_SUCCESS);
    EXPECT_EQ(actual, 32001);
    // The carrier at 900 MHz stands out of the noise.
    auto peak = std::max_element(values.begin(), values.end());
    // A peak above -40 shows the data was decoded, not just counted.
    EXPECT_GT(*peak, -40.0);
}

// Every broken answer ends the read with its own status and the driver's
// account of it, and the next trace is read whole: the session is in step.
TEST_P(DriverTransportTest, BrokenTraceAnswersGiveErrorsAndTheNextTraceReadsWhole)
{
    // Each case pairs a fault with its status and a phrase that the driver's account must contain.
    struct Case {
        const char* name;
        TraceFault fault;
        ViStatus expected;     // 0: success with 625 points
        const char* account;   // part of the driver's account of the failure
    };
    // Only the raw socket lacks an END marker. That changes how a short or an indefinite block is
    // detected.
    bool stream = GetParam() == Transport::Socket;
    const Case cases[] = {
        // Without END a short block cannot be told from a slow one.
        {"short block", TraceFault::Short, stream ? VI_ERROR_TMO : VK_ERROR_UNEXPECTED_RESPONSE,
         // half the data and the line end
         stream ? "timed out after 1251 of the 2500 bytes" : "ended after 1251 of the 2500 bytes"},
        {"malformed header", TraceFault::Malformed, VK_ERROR_UNEXPECTED_RESPONSE, "holds a character that is no digit"},
        {"huge length", TraceFault::Huge, VK_ERROR_UNEXPECTED_RESPONSE, "announces 999999999 bytes"},
        {"silent instrument", TraceFault::Silent, VI_ERROR_TMO, "No answer to \":FORM REAL,32;*CLS;:TRAC1? TRACE1\""},
        // A raw socket has no END: an indefinite block cannot be delimited,
        // and is refused at once rather than after the time-out.
        {"indefinite block", TraceFault::Indefinite, stream ? VK_ERROR_UNEXPECTED_RESPONSE : VI_SUCCESS,
         stream ? "cannot be read over a raw socket" : ""},
        {"ASCII answer", TraceFault::Ascii, VI_SUCCESS, ""},
        {"dropped connection", TraceFault::Drop, VI_ERROR_CONN_LOST, "connection was lost"},
    };
    // Each case opens a fresh session. A 400 ms I/O time-out keeps the time-out cases short.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(resource());
        ASSERT_EQ(s.status, VI_SUCCESS);
        ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 400), VI_SUCCESS);
        // The fault applies to the next trace answer only until it is reset below.
        analyzer_.instrument().setTraceFault(c.fault);
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        ViStatus st = vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data());
        // A dropped connection leaves nothing to read again, so only the status class is checked.
        if (c.fault == TraceFault::Drop) {
            EXPECT_LT(st, 0);
            // The mask keeps the upper half of the status. It must match the range of VISA errors
            // such as VI_ERROR_RSRC_NFOUND (0xBFFF0011), not the driver's own 0xBFFC range.
            EXPECT_EQ(static_cast<ViUInt32>(st) & 0xFFFF0000u, 0xBFFF0000u) << std::hex << st;
            continue;  // the connection is gone
        }
        EXPECT_EQ(st, c.expected) << std::hex << st;
        // A success has no account to check. The ASCII answer and, off the raw socket, the
        // indefinite block decode to all 625 points.
        if (c.expected == VI_SUCCESS) {
            EXPECT_EQ(actual, 625);
        } else {
            ViStatus code = 0;
            // The stored code must equal the returned status, so the account belongs to this
            // failure.
            std::string account = driverAccount(s.vi, &code);
            EXPECT_EQ(code, c.expected);
            EXPECT_NE(account.find(c.account), std::string::npos) << account;
        }
        // With the fault cleared, a whole second read shows that no bytes were left from the
        // broken answer to spoil it.
        analyzer_.instrument().setTraceFault(TraceFault::None);
        actual = 0;
        EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
        EXPECT_EQ(actual, 625);
    }
}

// The analyzer answers one trace query after the I/O time-out; the late
// trace arrives while the next sweeps run. Each later read gets the trace
// of its own sweep (told apart by the level offset set for it), and none
// fails: a late answer is dropped, never taken for another, never fatal.
TEST_P(DriverTransportTest, ATraceReadAfterALateTraceGetsItsOwnSweep)
{
    // The time-out is 300 ms. The late answer is set to come at 1500 ms.
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 300), VI_SUCCESS);
    // The text goes as raw instrument data, so it reaches the simulator unchanged.
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1\n"), VI_SUCCESS);
    // "Win0" sets the sweep time without a window number, as the traffic test shows
    // ("SENS:SWE:TIME").
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.15), VI_SUCCESS);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
    // The baseline is the mean of a trace with the offset still at its default. Later means are
    // compared to it.
    const double baseline = mean(values);

    // The fault is armed through the instrument data path, not through the test API.
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:FAULT:TRACE LATE\n"), VI_SUCCESS);
    // Only this one read times out. Its account must name the trace query and the 300 ms time-out.
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_ERROR_TMO);
    EXPECT_NE(driverAccount(s.vi).find("No answer to \":FORM REAL,32;*CLS;:TRAC1? TRACE1\" within the I/O "
                                       "time-out of 300 ms."),
              std::string::npos);
    // Sweeps of 150 ms: the late answer (1500 ms) would come during these.
    for (int sweep = 1; sweep <= 12; ++sweep) {
        SCOPED_TRACE(sweep);
        // The offsets run 10, 20, 30, 0, 10 … for sweeps 1, 2, 3, 4, 5 …. The 3 dB tolerance is
        // well below the 10 dB step, so a trace from the neighbouring sweep fails the check.
        double offset = 10.0 * (sweep % 4);
        ASSERT_EQ(vkspecan_ConfigureReferenceLevelOffset(s.vi, 1, offset), VI_SUCCESS);
        std::fill(values.begin(), values.end(), 0.0);
        ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
        EXPECT_EQ(actual, 625);
        // The late trace carries the offset of the sweep it was measured in. If a read took it,
        // the mean would be off by a multiple of 10 dB.
        EXPECT_NEAR(mean(values) - baseline, offset, 3.0) << "the trace of another sweep";
    }
}

// A driver failure the analyzer's error queue knows nothing of is described
// by the driver: which query, what the answer was, what was expected.
TEST_P(DriverTransportTest, AFailureTheAnalyzerCannotExplainIsDescribedByTheDriver)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 300), VI_SUCCESS);
    ViReal64 attenuation = 0;
    // An answer 1000 ms late against a 300 ms time-out makes the attenuation query time out.
    analyzer_.instrument().setLateAnswer(1000);
    EXPECT_EQ(vkspecan_GetAttributeViReal64(s.vi, "Win1", VKSPECAN_ATTR_ATTENUATION, &attenuation), VI_ERROR_TMO);
    // A later failure replaces the account of an earlier one: the account
    // is always of the failure the caller has just seen.
    analyzer_.instrument().setTraceFault(TraceFault::Malformed);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    // A fetch reads the current trace without starting a sweep, so only the trace query is exposed
    // to the malformed header.
    EXPECT_EQ(vkspecan_FetchYTrace(s.vi, 1, 1, 625, &actual, values.data()), VK_ERROR_UNEXPECTED_RESPONSE);
    ViStatus code = 0;
    // The whole account is compared. It quotes the query and the faulty header, and it replaces
    // the time-out account left by the attenuation query.
    EXPECT_EQ(driverAccount(s.vi, &code),
              "The trace answer to \":FORM REAL,32;*CLS;:TRAC1? TRACE1\": the length field of the block header "
              "\"#4AB12\" holds a character that is no digit.");
    EXPECT_EQ(code, VK_ERROR_UNEXPECTED_RESPONSE);
    ViInt32 errorCode = -1;
    ViChar message[257] = {};
    // vkspecan_error_query asks the analyzer, whose queue has no entry for either failure.
    ASSERT_EQ(vkspecan_error_query(s.vi, &errorCode, message), VI_SUCCESS);
    EXPECT_EQ(errorCode, 0) << "the analyzer's queue is empty: only the driver can say what failed";

    analyzer_.instrument().setLateAnswer(1000);
    // A second time-out gives an account that names the attenuation query itself.
    EXPECT_EQ(vkspecan_GetAttributeViReal64(s.vi, "Win1", VKSPECAN_ATTR_ATTENUATION, &attenuation), VI_ERROR_TMO);
    EXPECT_EQ(driverAccount(s.vi), "No answer to \"INP1:ATT?\" within the I/O time-out of 300 ms.");
    // The first driverAccount call took the account, so a second call finds nothing.
    EXPECT_EQ(driverAccount(s.vi), "") << "taken by the first call";
}

// An answer that is none of the keywords the driver expects.
TEST(Driver, AnAnswerThatIsNoKeywordIsQuotedWithTheExpectedOnes)
{
    // An instrument that calls itself TOXM but answers SAMP, which TOXM lacks.
    SimulatedAnalyzer analyzer(model("ZRV", "Vektra,TOXM-26,1,1.0", "B4"));
    // The analyzer runs as a ZRV but identifies as TOXM. The driver checks answers against the
    // TOXM table.
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(s.status, VI_SUCCESS);
    // SAMP is set behind the driver's back, by raw text.
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SENS:DET:FUNC SAMP\n"), VI_SUCCESS);
    ViInt32 detector = -1;
    // The read rejects the answer with VK_ERROR_INVALID_VALUE, and the account lists the keywords
    // this model may answer.
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win1,TR1", VKSPECAN_ATTR_DETECTOR_TYPE, &detector), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(driverAccount(s.vi), "The answer \"SAMP\" to \"SENS1:DET1:FUNC?\" is not one of the keywords this model "
                                   "answers (AVER, POS, NEG, RMS, QPE, CRMS, CAV).");
}

// A silent analyzer and no time limit: a read blocked in another thread is
// ended by vkspecan_AbortIO, and the session works on.
TEST_P(DriverTransportTest, AbortEndsAReadBlockedOnASilentAnalyzer)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    // Both time-outs are infinite, so nothing but the abort can end the read.
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    // The silent fault makes the analyzer never answer the trace query.
    analyzer_.instrument().setTraceFault(TraceFault::Silent);
    ViStatus readStatus = VI_SUCCESS;
    // The worker writes readStatus, and the test reads it only after join, so the two threads
    // never touch it at the same time.
    std::thread worker([&] {
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        readStatus = vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data());
    });
    // Waiting for the query to reach the analyzer means the abort hits a read that is really
    // blocked.
    ASSERT_TRUE(analyzerReceived(":FORM REAL,32;*CLS;:TRAC1? TRACE1"));
    EXPECT_EQ(vkspecan_AbortIO(s.vi), VI_SUCCESS);
    worker.join();
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    // The account says the read was aborted, unlike the time-out accounts.
    EXPECT_NE(driverAccount(s.vi).find("was aborted"), std::string::npos);
    // A finite time-out again, so a broken session fails the following checks instead of hanging
    // the test.
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 3000), VI_SUCCESS);
    ViInt32 points = 0;
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win1", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_SUCCESS);
    // A query answered correctly, with the default of 625 points, shows the session is in step
    // after the abort.
    EXPECT_EQ(points, 625);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
    EXPECT_EQ(actual, 625);
    // The test closes the session itself to check the status, then clears the handle so the
    // destructor does not close it again.
    EXPECT_EQ(vkspecan_close(s.vi), VI_SUCCESS);
    s.vi = VI_NULL;
}

// A sweep that does not end and no OPC time-out: the abort ends the wait.
TEST_P(DriverTransportTest, AbortEndsAnEndlessSweepWait)
{
    // An endless sweep: the abort must end the OPC wait, not a read.
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1\n"), VI_SUCCESS);
    // A sweep time of 1000 s, far beyond the life of the test.
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 1000.0), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ViStatus readStatus = VI_SUCCESS;
    std::thread worker([&] {
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        // The caller passes VI_TMO_INFINITE as its time limit, and the session OPC time-out is
        // infinite too.
        readStatus = vkspecan_ReadYTrace(s.vi, 1, 1, VI_TMO_INFINITE, 625, &actual, values.data());
    });
    // The sweep command has arrived, so the worker is waiting on the sweep.
    ASSERT_TRUE(analyzerReceived("*CLS;INIT1;*WAI;*OPC"));
    EXPECT_EQ(vkspecan_AbortIO(s.vi), VI_SUCCESS);
    worker.join();
    // After the abort, a query confirms the session still answers.
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 3000), VI_SUCCESS);
    ViInt32 points = 0;
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win1", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_SUCCESS);
    EXPECT_EQ(points, 625);
}

TEST_P(DriverTransportTest, InstrumentErrorsAreReportedOneByOne)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    ViInt32 code = 1;
    ViChar message[257] = {};
    // A fresh analyzer has an empty queue: code 0 and "No error".
    ASSERT_EQ(vkspecan_error_query(s.vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "No error");

    // A set the instrument refuses: the status check after it reports the error.
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, 50), VK_ERROR_INSTRUMENT_STATUS);
    // A second error is queued behind the first. The queries below return them in order, oldest
    // first, then 0.
    analyzer_.instrument().queueError(-113, "Undefined header");
    ASSERT_EQ(vkspecan_error_query(s.vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, -222);
    EXPECT_STREQ(message, "Data out of range");
    ASSERT_EQ(vkspecan_error_query(s.vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, -113);
    EXPECT_STREQ(message, "Undefined header");
    ASSERT_EQ(vkspecan_error_query(s.vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);

    // The session keeps the first error of the chain.
    ViStatus first = 0;
    ViChar text[512];
    // A zero-sized buffer returns a positive count and does not take the error, because the next
    // call still gets it.
    ASSERT_GT(vkspecan_GetError(s.vi, &first, 0, nullptr), 0);
    EXPECT_EQ(vkspecan_GetError(s.vi, &first, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(first, VK_ERROR_INSTRUMENT_STATUS);
    // Without a driver account there is no "Elaboration:" part. The text ends after the primary
    // error and a line end.
    EXPECT_STREQ(text, "Primary Error: (Hex 0xBFFC0001) Instrument error detected. Call the Prefix_error_query "
                       "function and examine the error.\n");
    // The previous call took the stored error, so the code is now 0.
    EXPECT_EQ(vkspecan_GetError(s.vi, &first, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(first, 0);
}

TEST_P(DriverTransportTest, OpcWaitOfOneMillisecondAlwaysTimesOut)
{
    Session s(resource());
    // "*CLS;*OPC" sets the operation-complete bit, so a real wait would succeed.
    EXPECT_EQ(vkspecan_WriteInstrData(s.vi, "*CLS;*OPC\n"), VI_SUCCESS);
    // A 1 ms limit times out anyway.
    EXPECT_EQ(vkspecan_WaitForOPC(s.vi, 1), VI_ERROR_TMO);
    // The same wait with 2000 ms then succeeds.
    EXPECT_EQ(vkspecan_WaitForOPC(s.vi, 2000), VI_SUCCESS);
    ViInt32 timeout = 0;
    EXPECT_EQ(vkspecan_GetOPCTimeout(s.vi, &timeout), VI_SUCCESS);
    // The per-call time-out only applies to that wait. The session keeps its default of 5000 ms.
    EXPECT_EQ(timeout, 5000) << "the temporary time-out is put back";
}

TEST_P(DriverTransportTest, ClosingFromAnotherThreadEndsAWaitingSweep)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    // No response delay, so the only wait is the 20 s sweep.
    analyzer_.instrument().setResponseDelay(0);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1\n"), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 20.0), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ViStatus readStatus = VI_SUCCESS;
    std::thread worker([&] {
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        readStatus = vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data());
    });
    // The sweep has started: the worker waits for it from here on.
    ASSERT_TRUE(analyzerReceived("*CLS;INIT1;*WAI;*OPC"));
    // Closing runs on the main thread while the worker waits on the sweep.
    EXPECT_EQ(vkspecan_close(s.vi), VI_SUCCESS);
    worker.join();
    // Any error status is accepted. The point is that the worker returns instead of waiting out
    // the sweep.
    EXPECT_LT(readStatus, 0);
    // Closed above, so the destructor must not close it again.
    s.vi = VI_NULL;
}

// The application's texts without a line end ("*CLS", "*WAI") stay one
// message each, on a raw socket too.
TEST_P(DriverTransportTest, RawTextWithoutLineEndIsOneMessage)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    analyzer_.clearTraffic();
    // Two writes without a line end, each sent exactly as given.
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "*CLS"), VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "*WAI"), VI_SUCCESS);
    ViInt32 points = 0;
    ASSERT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win1", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_SUCCESS);
    Traffic traffic = analyzer_.traffic();
    // At least three messages must be recorded before the first three are compared.
    ASSERT_GE(traffic.size(), 3u);
    // The raw texts stay separate from each other and from the driver's next query, on every
    // transport.
    EXPECT_EQ(Traffic(traffic.begin(), traffic.begin() + 3), (Traffic{"*CLS", "*WAI", "SENS1:SWE:POIN?"}));
}

// The same abort over VXI-11 against an instrument without an abort channel:
// the link waiting on the silent instrument is given up for a new one.
TEST(Driver, AbortOverVxi11WithoutAnAbortChannelTakesANewLink)
{
    Options options;
    // -1 gives the simulated VXI-11 server no abort channel.
    options.vxi11AbortPort = -1;
    SimulatedAnalyzer analyzer(options);
    Session s(analyzer.resource(Transport::Vxi11));
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    analyzer.instrument().setTraceFault(TraceFault::Silent);
    ViStatus readStatus = VI_SUCCESS;
    std::thread worker([&] {
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        // A fetch, so the trace query is the first message the worker sends.
        readStatus = vkspecan_FetchYTrace(s.vi, 1, 1, 625, &actual, values.data());
    });
    ASSERT_TRUE(waitUntil([&] { return contains(analyzer.instrument().traffic(), ":FORM REAL,32;*CLS;:TRAC1? TRACE1"); }));
    EXPECT_EQ(vkspecan_AbortIO(s.vi), VI_SUCCESS);
    worker.join();
    // Without an abort channel, the abort still ends the read with VI_ERROR_ABORT.
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 3000), VI_SUCCESS);
    ViInt32 points = 0;
    // The next query works over the link that replaced the one given up.
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win1", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_SUCCESS);
    EXPECT_EQ(points, 625);
}

// A raw-socket analyzer that answers the queries of an opening and sends
// trace blocks: the first one trickling in a byte every 20 ms (far slower
// than the time-out), the later ones whole.
TEST(Driver, ATraceTricklingInSlowerThanTheTimeOutIsATimeOut)
{
    // Counts trace queries across all connections, so only the very first one trickles.
    std::atomic<int> traces{0};
    // Builds a definite-length block: "#", one digit giving the size of the length field, then the
    // length 2500, then 625 four-byte floats and a line end.
    auto block = [] {
        std::string data = "#42500";
        for (int i = 0; i < 625; ++i) {
            // Each point is -50.0 as a 32-bit float. Its bits are sent lowest byte first.
            std::uint32_t bits = std::bit_cast<std::uint32_t>(-50.0f);
            for (int b = 0; b < 4; ++b)
                data += static_cast<char>(bits >> (8 * b));
        }
        // The line end follows the block, as after a real trace answer.
        return data + "\n";
    };
    // The handler runs once per connection, with that connection's socket.
    HostileServer analyzer([&](int fd) {
        using tivarel::net::Deadline;
        std::string buffer, line;
        // Each received line may hold several commands separated by semicolons.
        while (tivarel::test::receiveLine(fd, line, buffer)) {
            std::string answers;
            std::size_t start = 0;
            // Splits the line at each semicolon. The last command ends at npos.
            for (;;) {
                std::size_t semicolon = line.find(';', start);
                std::string command = line.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
                // Text answers are collected and joined with ";", so a compound query gets one
                // answer line.
                auto answer = [&](const char* text) { answers += (answers.empty() ? "" : ";") + std::string(text); };
                if (command == "*IDN?")
                    answer("Vektra,ZRV-3,1,1.0");
                else if (command == "*OPT?")
                    answer("B4");
                else if (command == "*STB?")
                    answer("0");
                else if (command.rfind(":TRAC1?", 0) == 0 && traces++ == 0) {
                    std::string trace = block();
                    // One byte every 20 ms, until the client gives up: the pace is the fault.
                    for (char byte : trace) {
                        // The send fails once the client has closed the connection. The handler
                        // then returns and the connection ends.
                        if (tivarel::net::sendAll(fd, &byte, 1, Deadline::afterMs(1000)) != VI_SUCCESS)
                            return;
                        // 2507 bytes at 20 ms each would take about 50 s, against a 200 ms
                        // time-out.
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                } else if (command.rfind(":TRAC1?", 0) == 0) {
                    std::string trace = block();
                    // Trace blocks go out on their own, outside the joined text answers.
                    tivarel::net::sendAll(fd, trace.data(), trace.size(), Deadline::afterMs(1000));
                }
                if (semicolon == std::string::npos)
                    break;
                start = semicolon + 1;
            }
            // Commands with no answer, such as "*CLS", send nothing.
            if (!answers.empty()) {
                answers += "\n";
                tivarel::net::sendAll(fd, answers.data(), answers.size(), Deadline::afterMs(1000));
            }
        }
    });
    ASSERT_TRUE(analyzer.listening());
    // A raw socket resource to the hostile server's port.
    Session s("TCPIP::127.0.0.1::" + std::to_string(analyzer.port()) + "::SOCKET");
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 200), VI_SUCCESS);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    // The fetch gets a few bytes, then times out.
    EXPECT_EQ(vkspecan_FetchYTrace(s.vi, 1, 1, 625, &actual, values.data()), VI_ERROR_TMO);
    std::string account = driverAccount(s.vi);
    EXPECT_NE(account.find("timed out after "), std::string::npos) << account;
    // The account counts the bytes received against the length the header announced.
    EXPECT_NE(account.find(" of the 2500 bytes the block header announced"), std::string::npos) << account;
    // The next read starts on a new connection, in step.
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 3000), VI_SUCCESS);
    // The driver dropped the connection with the half-read block. A fresh one reads in step.
    EXPECT_EQ(vkspecan_FetchYTrace(s.vi, 1, 1, 625, &actual, values.data()), VI_SUCCESS);
    EXPECT_EQ(actual, 625);
    // The last point decodes to -50, so the byte order used above is the one the driver reads.
    EXPECT_DOUBLE_EQ(values[624], -50.0);
    // Two connections: the first one abandoned and one new.
    EXPECT_EQ(analyzer.connections(), 2);
}

// A failed opening leaves no session; the reason is kept for the thread.
TEST(Driver, AFailedOpeningSaysWhy)
{
    unsigned port = 0;
    // Port 0 lets the system choose a free port. Closing the socket at once leaves a port with
    // nothing listening.
    int fd = tivarel::net::listenTcp("127.0.0.1", 0, port);
    tivarel::net::closeSocket(fd);
    std::string resource = "TCPIP::127.0.0.1::hislip0," + std::to_string(port) + "::INSTR";
    // A non-null start value shows the failed init resets the handle to VI_NULL.
    ViSession vi = 5;
    ASSERT_EQ(vkspecan_init(resource.c_str(), VI_FALSE, VI_FALSE, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    ViStatus code = 0;
    // With no session, the reason is kept per thread and read with the VI_NULL handle.
    EXPECT_EQ(driverAccount(VI_NULL, &code), "127.0.0.1 port " + std::to_string(port) +
                                                 " refused the connection (nothing listens on that port).");
    EXPECT_EQ(code, VI_ERROR_RSRC_NFOUND);
    // An opening that fails later in the session says what the analyzer did.
    SimulatedAnalyzer analyzer(model("ZRV", "Acme Instruments,ZRV-3,1,1.0"));
    // The connection succeeds, but the ID query refuses the maker.
    EXPECT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_TRUE, VI_FALSE, &vi),
              VK_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(driverAccount(VI_NULL), "The instrument identifies itself as \"Acme Instruments,ZRV-3,1,1.0\": not a "
                                      "Vektra instrument.");
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(s.status, VI_SUCCESS);
    // A successful opening clears the reason left by the failed one.
    EXPECT_EQ(driverAccount(VI_NULL, &code), "") << "a successful opening leaves nothing to report";
    EXPECT_EQ(code, VI_SUCCESS);
}

// Every DriverTransportTest runs on all three transports, each named by transportName.
INSTANTIATE_TEST_SUITE_P(Transports, DriverTransportTest,
                         testing::Values(Transport::Socket, Transport::Hislip, Transport::Vxi11),
                         tivarel::test::transportName);

TEST(Driver, IdQueryRefusesAnotherMaker)
{
    SimulatedAnalyzer analyzer(model("ZRV", "Acme Instruments,ZRV-3,1,1.0"));
    // A non-null start value shows the refused init resets the handle to VI_NULL.
    ViSession vi = 77;
    EXPECT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_TRUE, VI_FALSE, &vi), VK_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(vi, VI_NULL);
    // Without the ID query the same instrument opens.
    Session s(analyzer.resource(Transport::Hislip));
    EXPECT_EQ(s.status, VI_SUCCESS);
    // A null handle pointer is refused with VK_ERROR_INVALID_PARAMETER.
    EXPECT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_FALSE, VI_FALSE, nullptr), VK_ERROR_INVALID_PARAMETER);
}

TEST(Driver, ModelFamilyIsTheModelFieldUpToADashOrDigit)
{
    struct Case {
        const char* family;
        const char* model;
    };
    // Each family opens and reports itself as its model.
    for (const Case& c : {Case{"ZRY", "ZRY"}, Case{"ZRV", "ZRV"}, Case{"TOXM", "TOXM"}, Case{"ZRGO", "ZRGO"}}) {
        SimulatedAnalyzer analyzer(model(c.family));
        Session s(analyzer.resource(Transport::Hislip));
        ASSERT_EQ(s.status, VI_SUCCESS);
        ViChar text[64] = {};
        // The status is not checked; an unwritten buffer stays empty and fails the comparison.
        vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof text, text);
        EXPECT_STREQ(text, c.model);
    }
}

TEST(Driver, InvalidArgumentsSendNothing)
{
    struct Case {
        const char* family;
        const char* name;
        std::function<ViStatus(ViSession)> call;
    };
    std::vector<ViReal64> values(10);
    ViInt32 actual = 0;
    // Each call is out of range for the given model: a window, a trace, a detector, a unit or a
    // calculation block the driver refuses before sending.
    const Case cases[] = {
        {"ZRV", "trace 4 without extra traces", [&](ViSession vi) { return vkspecan_ReadYTrace(vi, 1, 4, 5000, 10, &actual, values.data()); }},
        {"ZRV", "trace 0", [&](ViSession vi) { return vkspecan_ReadYTrace(vi, 1, 0, 5000, 10, &actual, values.data()); }},
        {"ZRV", "window 3", [](ViSession vi) { return vkspecan_ConfigureFrequencyStartStop(vi, 3, 1e6, 2e6); }},
        {"ZRV", "window 0", [](ViSession vi) { return vkspecan_Initiate(vi, 0, 1000); }},
        {"ZRV", "detector trace 4", [](ViSession vi) { return vkspecan_ConfigureTraceDetector(vi, 1, 4, VI_FALSE, 2); }},
        {"ZRN", "detector 6 on ZRN", [](ViSession vi) { return vkspecan_ConfigureTraceDetector(vi, 1, 1, VI_FALSE, 6); }},
        {"ZRB", "unit 9 on ZRB", [](ViSession vi) { return vkspecan_ConfigureUnitPower(vi, 1, 9); }},
        {"ZRY", "unit 8 on ZRY", [](ViSession vi) { return vkspecan_ConfigureUnitPower(vi, 1, 8); }},
        {"ZRV", "calculation block 3", [](ViSession vi) { return vkspecan_ConfigureUnitPower(vi, 3, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedAnalyzer analyzer(model(c.family));
        Session s(analyzer.resource(Transport::Hislip));
        ASSERT_EQ(s.status, VI_SUCCESS);
        // Clearing after the opening leaves only the call's own traffic.
        analyzer.clearTraffic();
        EXPECT_EQ(c.call(s.vi), VK_ERROR_INVALID_PARAMETER);
        // The refusal happens in the driver, so the analyzer receives nothing.
        EXPECT_EQ(analyzer.traffic(), Traffic{});
    }
}

TEST(Driver, ConfigurationTrafficPerModel)
{
    struct Case {
        const char* family;
        const char* name;
        std::function<ViStatus(ViSession)> call;
        Traffic expected;
    };
    // Each driver call is followed by a "*STB?" status check, but a raw write is not. Numbers
    // appear as 1e9 → "1000000000", 1e-6 → "1E-06" and 3.0 → "3".
    const Case cases[] = {
        {"ZRB", "unit 20 on ZRB", [](ViSession vi) { return vkspecan_ConfigureUnitPower(vi, 1, 20); },
         {"CALC1:UNIT:POW DBUA_M", "*STB?"}},
        {"ZRV", "automatic detector", [](ViSession vi) { return vkspecan_ConfigureTraceDetector(vi, 1, 1, VI_TRUE, 0); },
         {"SENS1:DET1:AUTO ON", "*STB?"}},
        {"ZRV", "positive peak", [](ViSession vi) { return vkspecan_ConfigureTraceDetector(vi, 1, 1, VI_FALSE, 2); },
         {"SENS1:DET1:AUTO OFF", "SENS1:DET1:FUNC POS", "*STB?"}},
        {"ZRV", "start and stop", [](ViSession vi) { return vkspecan_ConfigureFrequencyStartStop(vi, 1, 1e9, 2.5e9); },
         {"SENS1:FREQ:STAR 1000000000", "SENS1:FREQ:STOP 2500000000", "*STB?"}},
        {"ZRV", "zero span", [](ViSession vi) { return vkspecan_ConfigureFrequencyCenterSpan(vi, 1, 1e8, 0.0); },
         {"SENS1:FREQ:CENT 100000000", "SENS1:FREQ:SPAN 0", "*STB?"}},
        {"ZRV", "single sweeps", [](ViSession vi) { return vkspecan_ConfigureAcquisition(vi, 1, VI_FALSE, 1); },
         {"INIT1:CONT OFF", "SENS1:SWE:COUN 1", "*STB?"}},
        {"ZRV", "reference level", [](ViSession vi) { return vkspecan_ConfigureReferenceLevel(vi, 1, -30.5); },
         {"DISP:WIND1:TRAC:Y:RLEV -30.5", "*STB?"}},
        {"ZRV", "level offset", [](ViSession vi) { return vkspecan_ConfigureReferenceLevelOffset(vi, 1, 3.0); },
         {"DISP:WIND1:TRAC:Y:RLEV:OFFS 3", "*STB?"}},
        {"ZRV", "sweep time of 1 us", [](ViSession vi) { return vkspecan_SetAttributeViReal64(vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 1e-6); },
         {"SENS:SWE:TIME 1E-06", "*STB?"}},
        {"ZRV", "reference oscillator", [](ViSession vi) { return vkspecan_SetAttributeViInt32(vi, "", VKSPECAN_ATTR_ROSC_SOURCE, 1); },
         {"ROSC:SOUR EXT", "*STB?"}},
        {"ZRV", "analyzer mode", [](ViSession vi) { return vkspecan_SetSANMode(vi); }, {"*CLS;INST SAN;*OPC", "*STB?"}},
        {"ZRV", "raw text as it is", [](ViSession vi) { return vkspecan_WriteInstrData(vi, "*CLS"); }, {"*CLS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedAnalyzer analyzer(model(c.family));
        Session s(analyzer.resource(Transport::Hislip));
        ASSERT_EQ(s.status, VI_SUCCESS);
        analyzer.clearTraffic();
        // The call must succeed and send exactly the expected messages, in order.
        EXPECT_EQ(c.call(s.vi), VI_SUCCESS);
        EXPECT_EQ(analyzer.traffic(), c.expected);
    }
}

TEST(Driver, ReadsAreCheckedAgainstTheModelsTable)
{
    // An instrument that calls itself TOXM but answers SAMP, which TOXM lacks.
    SimulatedAnalyzer analyzer(model("ZRV", "Vektra,TOXM-26,1,1.0", "B4"));
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SENS:DET:FUNC SAMP\n"), VI_SUCCESS);
    ViInt32 detector = -1;
    // A rejected answer leaves the output at its start value of -1.
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0,TR1", VKSPECAN_ATTR_DETECTOR_TYPE, &detector), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(detector, -1);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SENS:DET:FUNC POS\n"), VI_SUCCESS);
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0,TR1", VKSPECAN_ATTR_DETECTOR_TYPE, &detector), VI_SUCCESS);
    // POS reads back as detector 2, the same value that writes POS in the traffic test.
    EXPECT_EQ(detector, 2);
    // Writing a detector outside the TOXM table sends nothing.
    analyzer.clearTraffic();
    // The driver sends "SENS1:DET1:AUTO OFF" before it checks the value against the TOXM table.
    // The value itself is never sent.
    EXPECT_EQ(vkspecan_ConfigureTraceDetector(s.vi, 1, 1, VI_FALSE, 4), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(analyzer.traffic(), Traffic{"SENS1:DET1:AUTO OFF"});
    EXPECT_EQ(driverAccount(s.vi), "The value 4 is none of those \"SENS1:DET1:FUNC\" takes on this model.");
    // The electronic attenuator needs option X71, which this instrument lacks.
    ViInt32 eatt = 0;
    // On this instrument the attenuator query fails with VK_ERROR_INSTRUMENT_MODEL.
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, &eatt), VK_ERROR_INSTRUMENT_MODEL);
}

TEST(Driver, ElectronicAttenuationNeedsItsOption)
{
    SimulatedAnalyzer analyzer(model("ZRV", "", "B4"));
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(s.status, VI_SUCCESS);
    analyzer.clearTraffic();
    ViInt32 eatt = 0;
    // Without X71 the query is refused with VK_ERROR_INSTRUMENT_OPTION, before anything is sent.
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, &eatt), VK_ERROR_INSTRUMENT_OPTION);
    EXPECT_EQ(analyzer.traffic(), Traffic{});

    SimulatedAnalyzer withOption(model("ZRV", "", "B4,X71"));
    Session t(withOption.resource(Transport::Hislip));
    // With the option, a set value reads back unchanged.
    ASSERT_EQ(vkspecan_SetAttributeViInt32(t.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, 15), VI_SUCCESS);
    EXPECT_EQ(vkspecan_GetAttributeViInt32(t.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, &eatt), VI_SUCCESS);
    EXPECT_EQ(eatt, 15);
}

TEST(Driver, OptionStringSimulationAndRangeChecking)
{
    SimulatedAnalyzer analyzer;
    {
        // Simulate=1: the driver answers on its own, even for the ID query and the reset.
        Session s(analyzer.resource(Transport::Hislip), VI_TRUE, VI_TRUE, "Simulate=1");
        ASSERT_EQ(s.status, VI_SUCCESS);
        ASSERT_EQ(vkspecan_ConfigureFrequencyStartStop(s.vi, 1, 1e9, 2e9), VI_SUCCESS);
        ViReal64 start = 0;
        ASSERT_EQ(vkspecan_GetAttributeViReal64(s.vi, "Win1", VKSPECAN_ATTR_FREQUENCY_START, &start), VI_SUCCESS);
        EXPECT_EQ(start, 1e9);
        ViInt32 code = 5;
        ViChar message[257];
        ASSERT_EQ(vkspecan_error_query(s.vi, &code, message), VI_SUCCESS);
        EXPECT_EQ(code, 0);
        // The simulated error text ends with a period, unlike the analyzer's "No error".
        EXPECT_STREQ(message, "No error.");
        ViChar model[32];
        vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof model, model);
        EXPECT_STREQ(model, "ZRV");
        EXPECT_EQ(analyzer.traffic(), Traffic{}) << "simulation talks to nobody";
    }
    {
        ViSession vi = 5;
        // The RecordCoercions option fails the opening and leaves no session.
        EXPECT_EQ(vkspecan_InitWithOptions(analyzer.resource(Transport::Hislip).c_str(), VI_FALSE, VI_FALSE,
                                           "RecordCoercions=1", &vi), VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
        EXPECT_EQ(vi, VI_NULL);
    }
    Session s(analyzer.resource(Transport::Hislip), VI_FALSE, VI_FALSE, "RangeCheck=1");
    analyzer.clearTraffic();
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, 50), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(analyzer.traffic(), Traffic{});
}

TEST(Driver, TimeOutsAreTheDriversOwnOperations)
{
    SimulatedAnalyzer analyzer;
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(s.status, VI_SUCCESS);
    // The OPC time-out cannot be set as an attribute; only vkspecan_SetOPCTimeout sets it.
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "", VKSPECAN_VK_ATTR_OPC_TIMEOUT, -1), VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    // The VISA time-out attribute is refused as an invalid attribute.
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "", VI_ATTR_TMO_VALUE, -1), VK_ERROR_INVALID_ATTRIBUTE);
    ViInt32 opc = 0, io = 0;
    vkspecan_GetOPCTimeout(s.vi, &opc);
    vkspecan_GetIOTimeout(s.vi, &io);
    // Both time-outs start at 5000 ms.
    EXPECT_EQ(opc, 5000);
    EXPECT_EQ(io, 5000);
    EXPECT_EQ(vkspecan_SetOPCTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    EXPECT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    vkspecan_GetOPCTimeout(s.vi, &opc);
    vkspecan_GetIOTimeout(s.vi, &io);
    // VKSPECAN_TIMEOUT_INFINITE is stored and read back as given.
    EXPECT_EQ(opc, VKSPECAN_TIMEOUT_INFINITE);
    EXPECT_EQ(io, VKSPECAN_TIMEOUT_INFINITE);
    vkspecan_ClearError(s.vi);
}

TEST(Driver, ALongSweepHonoursTheSessionsOpcTimeout)
{
    Options o;
    // The sweep time set below is scaled by this factor in the simulator.
    o.sweepTimeScale = 0.5;  // kept above zero by the test helper only when not 1.0
    SimulatedAnalyzer analyzer(o);
    Session s(analyzer.resource(Transport::Hislip));
    // The sweep takes longer than the 100 ms the caller passes.
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.6), VI_SUCCESS);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    // Longer than the 100 ms the caller gives, shorter than the session's 5000 ms.
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 100, 625, &actual, values.data()), VI_SUCCESS);
    // A session OPC time-out shorter than the sweep ends it with a time-out.
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, 50), VI_SUCCESS);
    // The session's OPC time-out of 50 ms, not the caller's 100 ms, ends this sweep.
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 100, 625, &actual, values.data()), VI_ERROR_TMO);
}

TEST(Driver, CloseWithoutAnInstrumentSessionStillDisposes)
{
    SimulatedAnalyzer analyzer;
    ViSession vi = VI_NULL;
    ASSERT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    ViSession io = VI_NULL;
    vkspecan_GetAttributeViSession(vi, "", VKSPECAN_VK_ATTR_IO_SESSION, &io);
    // Over this resource, the I/O session handle equals the driver handle.
    EXPECT_EQ(io, vi);
    ViSession none = VI_NULL;
    // Clears the driver's I/O session, so close has no instrument session to close.
    ASSERT_EQ(Vk_SetAttribute(vi, "", VK_ATTR_IO_SESSION, 0, &none), VI_SUCCESS);
    EXPECT_EQ(vkspecan_close(vi), VI_SUCCESS);
    ViInt32 points = 0;
    // Close disposed the handle anyway: later calls on it fail with VI_ERROR_INV_OBJECT.
    EXPECT_EQ(vkspecan_GetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vkspecan_close(vi), VI_ERROR_INV_OBJECT);
    // Closing io here keeps the session from outliving the test.
    viClose(io);  // the instrument session the test took away from the driver
}

TEST(Driver, UnknownHandleErrorText)
{
    ViStatus code = 0;
    ViChar text[256];
    // An unknown handle still gets a description: VI_ERROR_RSRC_NFOUND with its text.
    EXPECT_EQ(vkspecan_GetError(0x12345, &code, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(code, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(std::string(text).rfind("Primary Error: (Hex 0xBFFF0011) Insufficient location information", 0), 0u) << text;
    // A null code pointer is refused, even though a buffer is given.
    EXPECT_EQ(vkspecan_GetError(0x12345, nullptr, sizeof text, text), VK_ERROR_INVALID_PARAMETER);
    char small[20];
    // A 20-byte buffer gets a positive return and 19 characters plus the terminator.
    EXPECT_GT(vkspecan_GetError(0x12345, &code, sizeof small, small), 0);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

}  // namespace
