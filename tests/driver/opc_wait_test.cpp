// The wait for a sweep to complete: service requests through the VISA
// layer, the driver's operation-complete wait with and without them, and
// the SCPI traffic of a trace read, which the new wait leaves as it was.
#include "hostile_server.h"
#include "simulated_analyzer.h"
#include "vkspecan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using tivarel::sim::Options;
using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;
using Traffic = std::vector<std::string>;

namespace {

ViStatus writeText(ViSession vi, const char* text)
{
    ViUInt32 count = 0;
    return viWrite(vi, reinterpret_cast<ViConstBuf>(text), static_cast<ViUInt32>(std::strlen(text)), &count);
}

// --------------------------------------------------- VISA service requests

struct VisaSession {
    explicit VisaSession(const std::string& resource)
    {
        viOpenDefaultRM(&rm);
        status = viOpen(rm, resource.c_str(), VI_NULL, VI_NULL, &vi);
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    }
    ~VisaSession() { viClose(rm); }
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    ViStatus status = VI_SUCCESS;
};

// "*SRE 32" with "*ESE 1": the operation-complete event requests service.
constexpr const char* kRequestOnOpc = "*CLS;*ESE 1;*SRE 32\n";

TEST(ServiceRequest, QueuedOnHislipAndVxi11AndRefusedOnARawSocket)
{
    SimulatedAnalyzer analyzer;
    {
        VisaSession socket(analyzer.resource(Transport::Socket));
        ASSERT_EQ(socket.status, VI_SUCCESS);
        EXPECT_EQ(viEnableEvent(socket.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT);
        EXPECT_EQ(viWaitOnEvent(socket.vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_NENABLED);
    }
    for (Transport transport : {Transport::Hislip, Transport::Vxi11}) {
        SCOPED_TRACE(transport == Transport::Hislip ? "HiSLIP" : "VXI-11");
        VisaSession s(analyzer.resource(transport));
        ASSERT_EQ(s.status, VI_SUCCESS);
        EXPECT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_ERROR_INV_MECH);
        ASSERT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
        EXPECT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN);
        ASSERT_EQ(writeText(s.vi, kRequestOnOpc), VI_SUCCESS);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 50, nullptr, nullptr), VI_ERROR_TMO);

        // One request per rising request bit; the event object tells its type.
        ASSERT_EQ(writeText(s.vi, "*OPC\n"), VI_SUCCESS);
        ViEventType type = 0;
        ViEvent event = VI_NULL;
        ASSERT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 2000, &type, &event), VI_SUCCESS);
        EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
        ViEventType attribute = 0;
        EXPECT_EQ(viGetAttribute(event, VI_ATTR_EVENT_TYPE, &attribute), VI_SUCCESS);
        EXPECT_EQ(attribute, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(viClose(event), VI_SUCCESS);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(s.vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x60, 0x60);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 50, nullptr, nullptr), VI_ERROR_TMO);

        // A request that came before the discard is gone.
        ASSERT_EQ(writeText(s.vi, "*CLS;*OPC\n"), VI_SUCCESS);
        ASSERT_EQ(viReadSTB(s.vi, &stb), VI_SUCCESS);  // the request has been made by now
        EXPECT_EQ(viDiscardEvents(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 50, nullptr, nullptr), VI_ERROR_TMO);

        EXPECT_EQ(viDisableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_NENABLED);
    }
}

TEST(ServiceRequest, ASweepEndingLaterRequestsServiceWhenItEnds)
{
    for (Transport transport : {Transport::Hislip, Transport::Vxi11}) {
        SCOPED_TRACE(transport == Transport::Hislip ? "HiSLIP" : "VXI-11");
        SimulatedAnalyzer analyzer;
        VisaSession s(analyzer.resource(transport));
        ASSERT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(writeText(s.vi, kRequestOnOpc), VI_SUCCESS);
        // Without "*WAI" the *OPC stays pending until the sweep's end, when no command comes.
        ASSERT_EQ(writeText(s.vi, "SIM:SWE:SCALE 1;SENS:SWE:TIME 0.2;INIT;*OPC\n"), VI_SUCCESS);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(s.vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x20, 0);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
        ASSERT_EQ(viReadSTB(s.vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x20, 0x20);
    }
}

TEST(ServiceRequest, AVxi11InstrumentWithoutAnInterruptChannelRefusesToEnable)
{
    Options o;
    o.serviceRequests = false;
    SimulatedAnalyzer analyzer(o);
    VisaSession s(analyzer.resource(Transport::Vxi11));
    ASSERT_EQ(s.status, VI_SUCCESS);
    EXPECT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_ERROR_NSUP_MECH);
    EXPECT_EQ(writeText(s.vi, "*IDN?\n"), VI_SUCCESS) << "the session goes on";
}

// A wait for a service request with no time limit ends with VI_ERROR_ABORT
// when another thread aborts the session's I/O. The abort is used up by the
// wait it ended; the session goes on, and later requests arrive.
TEST(ServiceRequest, AnAbortEndsAWaitWithoutTimeLimit)
{
    SimulatedAnalyzer analyzer;
    for (Transport transport : {Transport::Hislip, Transport::Vxi11}) {
        SCOPED_TRACE(transport == Transport::Hislip ? "HiSLIP" : "VXI-11");
        VisaSession s(analyzer.resource(transport));
        ASSERT_EQ(s.status, VI_SUCCESS);
        ASSERT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(writeText(s.vi, kRequestOnOpc), VI_SUCCESS);
        ViStatus waited = VI_SUCCESS;
        std::thread waiter(
            [&] { waited = viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, nullptr, nullptr); });
        EXPECT_EQ(tivarelViAbort(s.vi), VI_SUCCESS);
        waiter.join();
        EXPECT_EQ(waited, VI_ERROR_ABORT);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_TMO)
            << "the abort was taken by the wait it ended";
        ASSERT_EQ(writeText(s.vi, kRequestOnOpc), VI_SUCCESS);
        ASSERT_EQ(writeText(s.vi, "*OPC\n"), VI_SUCCESS);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
        char answer[256] = {};
        ViUInt32 count = 0;
        ASSERT_EQ(writeText(s.vi, "*OPT?\n"), VI_SUCCESS);
        ASSERT_EQ(viRead(s.vi, reinterpret_cast<ViPBuf>(answer), sizeof answer - 1, &count), VI_SUCCESS);
        EXPECT_EQ(std::string(answer, count), "B4,X71\n");
    }
}

// An exchange given up (a late answer, or a read aborted while the
// instrument still works on it) puts the session back in step before the
// next command: device clear, and over VXI-11 without an abort channel a
// new link. A request raised before belongs to what was cleared and is
// dropped; requests stay enabled and arrive again, over a new link through
// its own interrupt channel.
TEST(ServiceRequest, DeliveredAgainOnceTheSessionIsBackInStep)
{
    struct Case {
        const char* name;
        Transport transport;
        int abortPort;  // -1: the instrument has no VXI-11 abort channel
        bool late;      // a late answer; else an aborted read of a trace never answered
    };
    const Case cases[] = {
        {"HiSLIP, late answer", Transport::Hislip, 0, true},
        {"HiSLIP, aborted read", Transport::Hislip, 0, false},
        {"VXI-11, late answer", Transport::Vxi11, 0, true},
        {"VXI-11, aborted read, device_abort", Transport::Vxi11, 0, false},
        {"VXI-11, aborted read, new link", Transport::Vxi11, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.vxi11AbortPort = c.abortPort;
        SimulatedAnalyzer analyzer(o);
        VisaSession s(analyzer.resource(c.transport));
        ASSERT_EQ(s.status, VI_SUCCESS);
        ASSERT_EQ(viEnableEvent(s.vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(writeText(s.vi, kRequestOnOpc), VI_SUCCESS);
        ASSERT_EQ(writeText(s.vi, "*OPC\n"), VI_SUCCESS);
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(s.vi, &stb), VI_SUCCESS);  // the request has been made by now, and is not taken

        char answer[256] = {};
        ViUInt32 count = 0;
        if (c.late) {
            viSetAttribute(s.vi, VI_ATTR_TMO_VALUE, 300);
            analyzer.instrument().setLateAnswer(1000);
            ASSERT_EQ(writeText(s.vi, "*IDN?\n"), VI_SUCCESS);
            ASSERT_EQ(viRead(s.vi, reinterpret_cast<ViPBuf>(answer), sizeof answer - 1, &count), VI_ERROR_TMO);
        } else {
            viSetAttribute(s.vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE);
            analyzer.instrument().setTraceFault(tivarel::sim::TraceFault::Silent);
            ASSERT_EQ(writeText(s.vi, ":TRAC1? TRACE1\n"), VI_SUCCESS);
            ViStatus readStatus = VI_SUCCESS;
            std::thread reader(
                [&] { readStatus = viRead(s.vi, reinterpret_cast<ViPBuf>(answer), sizeof answer - 1, &count); });
            ASSERT_TRUE(tivarel::test::waitUntil([&] {
                Traffic traffic = analyzer.instrument().traffic();
                return std::find(traffic.begin(), traffic.end(), ":TRAC1? TRACE1") != traffic.end();
            }));
            EXPECT_EQ(tivarelViAbort(s.vi), VI_SUCCESS);
            reader.join();
            ASSERT_EQ(readStatus, VI_ERROR_ABORT);
        }
        viSetAttribute(s.vi, VI_ATTR_TMO_VALUE, 2000);

        ASSERT_EQ(writeText(s.vi, kRequestOnOpc), VI_SUCCESS);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 50, nullptr, nullptr), VI_ERROR_TMO)
            << "a request from before the clear";
        ASSERT_EQ(writeText(s.vi, "*OPC\n"), VI_SUCCESS);
        EXPECT_EQ(viWaitOnEvent(s.vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS)
            << "requests come again";
        ASSERT_EQ(writeText(s.vi, "*OPT?\n"), VI_SUCCESS);
        ASSERT_EQ(viRead(s.vi, reinterpret_cast<ViPBuf>(answer), sizeof answer - 1, &count), VI_SUCCESS);
        EXPECT_EQ(std::string(answer, count), "B4,X71\n") << "not the late identification";
    }
}

// ------------------------------------------------- the driver's OPC wait

// An open driver session that is closed at the end of the test.
struct Session {
    explicit Session(const std::string& resource) { status = vkspecan_init(resource.c_str(), VI_FALSE, VI_FALSE, &vi); }
    ~Session()
    {
        if (vi != VI_NULL)
            vkspecan_close(vi);
    }
    ViSession vi = VI_NULL;
    ViStatus status = 0;
};

struct WaitCase {
    Transport transport;
    bool serviceRequests;  // the simulated analyzer delivers them
};

std::string waitCaseName(const testing::TestParamInfo<WaitCase>& info)
{
    const char* names[] = {"Socket", "Hislip", "Vxi11"};
    return std::string(names[static_cast<int>(info.param.transport)]) +
           (info.param.serviceRequests ? "WithServiceRequests" : "WithoutServiceRequests");
}

class OpcWaitTest : public testing::TestWithParam<WaitCase> {
protected:
    static Options options()
    {
        Options o;
        o.serviceRequests = GetParam().serviceRequests;
        o.stampSweepNumber = true;  // tells the traces of sweeps apart
        return o;
    }
    SimulatedAnalyzer analyzer_{options()};
};

// Sweeps that take time complete, with the instrument's service request,
// the status reads after a lost one, or the poll; the trace is the sweep's.
TEST_P(OpcWaitTest, SweepsThatTakeTimeComplete)
{
    Session s(analyzer_.resource(GetParam().transport));
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1\n"), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.03), VI_SUCCESS);
    std::vector<ViReal64> values(625);
    for (int sweep = 0; sweep < 3; ++sweep) {
        SCOPED_TRACE(sweep);
        analyzer_.clearTraffic();
        ViInt32 actual = 0;
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30)) << "the whole sweep";
        EXPECT_EQ(actual, 625);
        Traffic traffic = analyzer_.traffic();
        EXPECT_EQ(std::count(traffic.begin(), traffic.end(), ":FORM REAL,32;*CLS;:TRAC1? TRACE1"), 1);
    }
}

// A sweep that never completes ends with a time-out at the OPC time-out
// (the longer of the caller's and the session's), not before. On a raw
// socket the status query waits behind the instrument's "*WAI", so there
// the I/O time-out of that query ends the wait.
TEST_P(OpcWaitTest, ASweepThatNeverCompletesTimesOutAtTheOpcTimeout)
{
    Session s(analyzer_.resource(GetParam().transport));
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 500), VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1\n"), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 1000.0), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, 300), VI_SUCCESS);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 100, 625, &actual, values.data()), VI_ERROR_TMO);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    ViInt32 timeout = 0;
    EXPECT_EQ(vkspecan_GetOPCTimeout(s.vi, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 300);
}

// An error that comes up during the wait (here after a sweep that has no
// *OPC to complete) ends it with the instrument error.
TEST_P(OpcWaitTest, AnErrorDuringTheWaitEndsIt)
{
    Session s(analyzer_.resource(GetParam().transport));
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1;SENS:SWE:TIME 0.1;*CLS;INIT;*WAI;SIM:ERR -200\n"),
              VI_SUCCESS);
    EXPECT_EQ(vkspecan_WaitForOPC(s.vi, 10000), VK_ERROR_INSTRUMENT_STATUS);
}

// The waits of one session put together: an abort ends a wait for a sweep
// that does not end (on HiSLIP and VXI-11 mostly the wait for the service
// request), a late trace then times out, and after each the session is
// brought back in step (ending the sweep, dropping the late trace and the
// requests raised before). The wait completes the next sweeps, and each
// read gets the trace of its own sweep.
TEST_P(OpcWaitTest, SweepsCompleteAfterAnAbortedWaitAndALateTrace)
{
    Session s(analyzer_.resource(GetParam().transport));
    ASSERT_EQ(s.status, VI_SUCCESS);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SIM:SWE:SCALE 1\n"), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 1000.0), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    ViStatus readStatus = VI_SUCCESS;
    std::thread worker([&] {
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        readStatus = vkspecan_ReadYTrace(s.vi, 1, 1, VI_TMO_INFINITE, 625, &actual, values.data());
    });
    ASSERT_TRUE(tivarel::test::waitUntil([&] {
        Traffic traffic = analyzer_.instrument().traffic();
        return std::find(traffic.begin(), traffic.end(), "*CLS;INIT1;*WAI;*OPC") != traffic.end();
    }));
    EXPECT_EQ(vkspecan_AbortIO(s.vi), VI_SUCCESS);
    worker.join();
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);

    ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 300), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, 5000), VI_SUCCESS);
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.03), VI_SUCCESS);
    analyzer_.instrument().setTraceFault(tivarel::sim::TraceFault::Late);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_ERROR_TMO);

    double previous = 0;
    for (int sweep = 0; sweep < 3; ++sweep) {
        SCOPED_TRACE(sweep);
        ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
        EXPECT_EQ(actual, 625);
        if (sweep > 0) {
            EXPECT_EQ(values[0], previous + 1) << "the trace of another sweep";
        }
        previous = values[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, OpcWaitTest,
                         testing::Values(WaitCase{Transport::Socket, true}, WaitCase{Transport::Hislip, true},
                                         WaitCase{Transport::Vxi11, true}, WaitCase{Transport::Hislip, false},
                                         WaitCase{Transport::Vxi11, false}),
                         waitCaseName);

// ------------------------------------------------ traffic of a trace read

// What the analyzer receives for one trace read, exactly: on a raw socket
// the status reads are "*STB?" queries in the traffic, on HiSLIP and VXI-11
// they go out of band. With zero sweep time the first status read shows
// the sweep complete, with the service request as with the poll.
TEST(TraceReadTraffic, IsTheSameOnEveryTransportWithAndWithoutTheStatusCheck)
{
    const std::string sweep = "*CLS;INIT1;*WAI;*OPC";
    const std::string trace = ":FORM REAL,32;*CLS;:TRAC1? TRACE1";
    for (Transport transport : {Transport::Socket, Transport::Hislip, Transport::Vxi11}) {
        for (bool check : {true, false}) {
            SCOPED_TRACE(std::string(transport == Transport::Socket   ? "socket"
                                     : transport == Transport::Hislip ? "HiSLIP"
                                                                       : "VXI-11") +
                         (check ? ", status check" : ", no status check"));
            SimulatedAnalyzer analyzer;
            Session s(analyzer.resource(transport));
            ASSERT_EQ(s.status, VI_SUCCESS);
            ASSERT_EQ(vkspecan_setCheckStatus(s.vi, check ? VI_TRUE : VI_FALSE), VI_SUCCESS);
            std::vector<ViReal64> values(625);
            ViInt32 actual = 0;
            ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);  // warm-up
            analyzer.clearTraffic();
            ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
            Traffic expected;
            if (transport == Transport::Socket)
                expected = check ? Traffic{"*STB?", "*STB?", sweep, "*STB?", "*STB?", trace, "*STB?"}
                                 : Traffic{"*STB?", "*STB?", sweep, "*STB?", trace};
            else
                expected = check ? Traffic{sweep, "*STB?", trace, "*STB?"} : Traffic{sweep, trace};
            EXPECT_EQ(analyzer.traffic(), expected);
        }
    }
}

}  // namespace
