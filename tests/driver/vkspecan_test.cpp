// The vkspecan driver through the real stack (engine, VISA, each transport)
// against the simulated analyzer, with the traffic recorded at the analyzer.
#include "simulated_analyzer.h"
#include "vkspecan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <chrono>
#include <thread>

using tivarel::sim::Options;
using tivarel::sim::TraceFault;
using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;
using Traffic = std::vector<std::string>;

namespace {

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
    Session(const std::string& resource, ViBoolean idQuery = VI_FALSE, ViBoolean reset = VI_FALSE, const char* options = "")
    {
        status = vkspecan_InitWithOptions(resource.c_str(), idQuery, reset, options, &vi);
    }
    ~Session()
    {
        if (vi != VI_NULL)
            vkspecan_close(vi);
    }
    ViSession vi = VI_NULL;
    ViStatus status = 0;
};

bool contains(const Traffic& traffic, const std::string& message)
{
    return std::find(traffic.begin(), traffic.end(), message) != traffic.end();
}

class DriverTransportTest : public testing::TestWithParam<Transport> {
protected:
    std::string resource() { return analyzer_.resource(GetParam()); }
    SimulatedAnalyzer analyzer_;
};

TEST_P(DriverTransportTest, OpeningSendsTheIdentificationAndStatusSetup)
{
    {
        Session s(resource());
        ASSERT_EQ(s.status, VI_SUCCESS);
        EXPECT_NE(s.vi, VI_NULL);
        EXPECT_EQ(analyzer_.traffic(), (Traffic{"&GTR", "*IDN?", "*OPT?", "*CLS;*ESE 61;*SRE 40", "*STB?"}));
    }
    analyzer_.clearTraffic();
    Session s(resource(), VI_TRUE, VI_TRUE);
    ASSERT_EQ(s.status, VI_SUCCESS);
    EXPECT_EQ(analyzer_.traffic(),
              (Traffic{"&GTR", "*RST", "*IDN?", "*OPT?", "*CLS;*ESE 61;*SRE 40", "*STB?", "*STB?"}));
    ViChar model[64] = {}, identification[256] = {};
    ASSERT_EQ(vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof model, model), VI_SUCCESS);
    EXPECT_STREQ(model, "ZRV");
    ASSERT_EQ(vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_ATTR_ID_QUERY_RESPONSE, sizeof identification, identification), VI_SUCCESS);
    EXPECT_STREQ(identification, "Vektra,ZRV-3,101234/007,2.41");
    ViChar driver[256], instrument[256];
    ASSERT_EQ(vkspecan_revision_query(s.vi, driver, instrument), VI_SUCCESS);
    EXPECT_STREQ(instrument, "2.41");
    EXPECT_EQ(std::string(driver).rfind("Driver: VKSPECAN 1.12.0, Compiler: ", 0), 0u) << driver;
}

TEST_P(DriverTransportTest, ReadsATraceLongerThanTheArray)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    analyzer_.clearTraffic();
    std::vector<ViReal64> values(501, 999.0);
    ViInt32 actual = 0;
    ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 500, &actual, values.data()), VI_SUCCESS);
    EXPECT_EQ(actual, 625);  // a block of 2500 bytes
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(values[i] > -150 && values[i] < 0) << i << ": " << values[i];
    EXPECT_EQ(values[500], 999.0);
    Traffic traffic = analyzer_.traffic();
    EXPECT_TRUE(contains(traffic, "*CLS;INIT1;*WAI;*OPC"));
    EXPECT_TRUE(contains(traffic, ":FORM REAL,32;*CLS;:TRAC1? TRACE1"));
    ViBoolean termChar = 0;
    // The termination character is on again after the binary block.
    ViSession io = VI_NULL;
    vkspecan_GetAttributeViSession(s.vi, "", VKSPECAN_VK_ATTR_IO_SESSION, &io);
    viGetAttribute(io, VI_ATTR_TERMCHAR_EN, &termChar);
    EXPECT_EQ(termChar, VI_TRUE);
}

TEST_P(DriverTransportTest, ReadsTheLargestTrace)
{
    Session s(resource());
    ASSERT_EQ(vkspecan_ConfigureSweepPoints(s.vi, 1, 32001), VI_SUCCESS);
    std::vector<ViReal64> values(32001);
    ViInt32 actual = 0;
    ASSERT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 32001, &actual, values.data()), VI_SUCCESS);
    EXPECT_EQ(actual, 32001);
    // The carrier at 900 MHz stands out of the noise.
    auto peak = std::max_element(values.begin(), values.end());
    EXPECT_GT(*peak, -40.0);
}

TEST_P(DriverTransportTest, BrokenTraceAnswersGiveErrorsWithinTheTimeout)
{
    struct Case {
        const char* name;
        TraceFault fault;
        ViStatus expected;  // 0: success with 625 points
    };
    bool stream = GetParam() == Transport::Socket;
    const Case cases[] = {
        {"short block", TraceFault::Short, VK_ERROR_UNEXPECTED_RESPONSE},
        {"malformed header", TraceFault::Malformed, VK_ERROR_UNEXPECTED_RESPONSE},
        {"huge length", TraceFault::Huge, VK_ERROR_UNEXPECTED_RESPONSE},
        {"silent instrument", TraceFault::Silent, VI_ERROR_TMO},
        // A raw socket has no END: an indefinite block cannot be told from a slow one.
        {"indefinite block", TraceFault::Indefinite, stream ? VK_ERROR_UNEXPECTED_RESPONSE : VI_SUCCESS},
        {"ASCII answer", TraceFault::Ascii, VI_SUCCESS},
        {"dropped connection", TraceFault::Drop, VI_ERROR_CONN_LOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(resource());
        ASSERT_EQ(s.status, VI_SUCCESS);
        ASSERT_EQ(vkspecan_SetIOTimeout(s.vi, 400), VI_SUCCESS);
        analyzer_.instrument().setTraceFault(c.fault);
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        auto start = std::chrono::steady_clock::now();
        ViStatus st = vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        if (c.fault == TraceFault::Drop) {
            EXPECT_LT(st, 0);
            EXPECT_EQ(static_cast<ViUInt32>(st) & 0xFFFF0000u, 0xBFFF0000u) << std::hex << st;
        } else {
            EXPECT_EQ(st, c.expected) << std::hex << st;
        }
        if (c.expected == VI_SUCCESS) {
            EXPECT_EQ(actual, 625);
        }
        analyzer_.instrument().setTraceFault(TraceFault::None);
        // A refused block leaves the session in step: the next trace reads whole.
        if (c.fault == TraceFault::Huge || c.fault == TraceFault::Malformed || c.fault == TraceFault::Short) {
            actual = 0;
            EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 5000, 625, &actual, values.data()), VI_SUCCESS);
            EXPECT_EQ(actual, 625);
        }
    }
}

TEST_P(DriverTransportTest, InstrumentErrorsAreReportedOneByOne)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
    ViInt32 code = 1;
    ViChar message[257] = {};
    ASSERT_EQ(vkspecan_error_query(s.vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "No error");

    // A set the instrument refuses: the status check after it reports the error.
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, 50), VK_ERROR_INSTRUMENT_STATUS);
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
    ASSERT_GT(vkspecan_GetError(s.vi, &first, 0, nullptr), 0);
    EXPECT_EQ(vkspecan_GetError(s.vi, &first, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(first, VK_ERROR_INSTRUMENT_STATUS);
    EXPECT_STREQ(text, "Primary Error: (Hex 0xBFFC0001) Instrument error detected. Call the Prefix_error_query "
                       "function and examine the error.\n");
    EXPECT_EQ(vkspecan_GetError(s.vi, &first, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(first, 0);
}

TEST_P(DriverTransportTest, OpcWaitOfOneMillisecondAlwaysTimesOut)
{
    Session s(resource());
    EXPECT_EQ(vkspecan_WriteInstrData(s.vi, "*CLS;*OPC\n"), VI_SUCCESS);
    EXPECT_EQ(vkspecan_WaitForOPC(s.vi, 1), VI_ERROR_TMO);
    EXPECT_EQ(vkspecan_WaitForOPC(s.vi, 2000), VI_SUCCESS);
    ViInt32 timeout = 0;
    EXPECT_EQ(vkspecan_GetOPCTimeout(s.vi, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 5000) << "the temporary time-out is put back";
}

TEST_P(DriverTransportTest, ClosingFromAnotherThreadEndsAWaitingSweep)
{
    Session s(resource());
    ASSERT_EQ(s.status, VI_SUCCESS);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vkspecan_close(s.vi), VI_SUCCESS);
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_LT(readStatus, 0);
    s.vi = VI_NULL;
}

INSTANTIATE_TEST_SUITE_P(Transports, DriverTransportTest,
                         testing::Values(Transport::Socket, Transport::Hislip, Transport::Vxi11),
                         tivarel::test::transportName);

TEST(Driver, IdQueryRefusesAnotherMaker)
{
    SimulatedAnalyzer analyzer(model("ZRV", "Acme Instruments,ZRV-3,1,1.0"));
    ViSession vi = 77;
    EXPECT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_TRUE, VI_FALSE, &vi), VK_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(vi, VI_NULL);
    // Without the ID query the same instrument opens.
    Session s(analyzer.resource(Transport::Hislip));
    EXPECT_EQ(s.status, VI_SUCCESS);
    EXPECT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_FALSE, VI_FALSE, nullptr), VK_ERROR_INVALID_PARAMETER);
}

TEST(Driver, ModelFamilyIsTheModelFieldUpToADashOrDigit)
{
    struct Case {
        const char* family;
        const char* model;
    };
    for (const Case& c : {Case{"ZRY", "ZRY"}, Case{"ZRV", "ZRV"}, Case{"TOXM", "TOXM"}, Case{"ZRGO", "ZRGO"}}) {
        SimulatedAnalyzer analyzer(model(c.family));
        Session s(analyzer.resource(Transport::Hislip));
        ASSERT_EQ(s.status, VI_SUCCESS);
        ViChar text[64] = {};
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
        analyzer.clearTraffic();
        EXPECT_EQ(c.call(s.vi), VK_ERROR_INVALID_PARAMETER);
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
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0,TR1", VKSPECAN_ATTR_DETECTOR_TYPE, &detector), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(detector, -1);
    ASSERT_EQ(vkspecan_WriteInstrData(s.vi, "SENS:DET:FUNC POS\n"), VI_SUCCESS);
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0,TR1", VKSPECAN_ATTR_DETECTOR_TYPE, &detector), VI_SUCCESS);
    EXPECT_EQ(detector, 2);
    // Writing a detector outside the TOXM table sends nothing.
    analyzer.clearTraffic();
    EXPECT_EQ(vkspecan_ConfigureTraceDetector(s.vi, 1, 1, VI_FALSE, 4), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(analyzer.traffic(), Traffic{"SENS1:DET1:AUTO OFF"});
    // The electronic attenuator needs option X71, which this instrument lacks.
    ViInt32 eatt = 0;
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, &eatt), VK_ERROR_INSTRUMENT_MODEL);
}

TEST(Driver, ElectronicAttenuationNeedsItsOption)
{
    SimulatedAnalyzer analyzer(model("ZRV", "", "B4"));
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(s.status, VI_SUCCESS);
    analyzer.clearTraffic();
    ViInt32 eatt = 0;
    EXPECT_EQ(vkspecan_GetAttributeViInt32(s.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, &eatt), VK_ERROR_INSTRUMENT_OPTION);
    EXPECT_EQ(analyzer.traffic(), Traffic{});

    SimulatedAnalyzer withOption(model("ZRV", "", "B4,X71"));
    Session t(withOption.resource(Transport::Hislip));
    ASSERT_EQ(vkspecan_SetAttributeViInt32(t.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, 15), VI_SUCCESS);
    EXPECT_EQ(vkspecan_GetAttributeViInt32(t.vi, "Win0", VKSPECAN_ATTR_AMPL_EATT_VALUE, &eatt), VI_SUCCESS);
    EXPECT_EQ(eatt, 15);
}

TEST(Driver, OptionStringSimulationAndRangeChecking)
{
    SimulatedAnalyzer analyzer;
    {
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
        EXPECT_STREQ(message, "No error.");
        ViChar model[32];
        vkspecan_GetAttributeViString(s.vi, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof model, model);
        EXPECT_STREQ(model, "ZRV");
        EXPECT_EQ(analyzer.traffic(), Traffic{}) << "simulation talks to nobody";
    }
    {
        ViSession vi = 5;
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
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "", VKSPECAN_VK_ATTR_OPC_TIMEOUT, -1), VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(vkspecan_SetAttributeViInt32(s.vi, "", VI_ATTR_TMO_VALUE, -1), VK_ERROR_INVALID_ATTRIBUTE);
    ViInt32 opc = 0, io = 0;
    vkspecan_GetOPCTimeout(s.vi, &opc);
    vkspecan_GetIOTimeout(s.vi, &io);
    EXPECT_EQ(opc, 5000);
    EXPECT_EQ(io, 5000);
    EXPECT_EQ(vkspecan_SetOPCTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    EXPECT_EQ(vkspecan_SetIOTimeout(s.vi, VKSPECAN_TIMEOUT_INFINITE), VI_SUCCESS);
    vkspecan_GetOPCTimeout(s.vi, &opc);
    vkspecan_GetIOTimeout(s.vi, &io);
    EXPECT_EQ(opc, VKSPECAN_TIMEOUT_INFINITE);
    EXPECT_EQ(io, VKSPECAN_TIMEOUT_INFINITE);
    vkspecan_ClearError(s.vi);
}

TEST(Driver, ALongSweepHonoursTheSessionsOpcTimeout)
{
    Options o;
    o.sweepTimeScale = 0.5;  // kept above zero by the test helper only when not 1.0
    SimulatedAnalyzer analyzer(o);
    Session s(analyzer.resource(Transport::Hislip));
    ASSERT_EQ(vkspecan_SetAttributeViReal64(s.vi, "Win0", VKSPECAN_ATTR_SWEEP_TIME, 0.6), VI_SUCCESS);
    std::vector<ViReal64> values(625);
    ViInt32 actual = 0;
    // Longer than the 100 ms the caller gives, shorter than the session's 5000 ms.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 100, 625, &actual, values.data()), VI_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // A session OPC time-out shorter than the sweep ends it with a time-out.
    ASSERT_EQ(vkspecan_SetOPCTimeout(s.vi, 50), VI_SUCCESS);
    EXPECT_EQ(vkspecan_ReadYTrace(s.vi, 1, 1, 100, 625, &actual, values.data()), VI_ERROR_TMO);
}

TEST(Driver, CloseWithoutAnInstrumentSessionStillDisposes)
{
    SimulatedAnalyzer analyzer;
    ViSession vi = VI_NULL;
    ASSERT_EQ(vkspecan_init(analyzer.resource(Transport::Hislip).c_str(), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    ViSession io = VI_NULL;
    vkspecan_GetAttributeViSession(vi, "", VKSPECAN_VK_ATTR_IO_SESSION, &io);
    EXPECT_EQ(io, vi);
    ViSession none = VI_NULL;
    ASSERT_EQ(Vk_SetAttribute(vi, "", VK_ATTR_IO_SESSION, 0, &none), VI_SUCCESS);
    EXPECT_EQ(vkspecan_close(vi), VI_SUCCESS);
    ViInt32 points = 0;
    EXPECT_EQ(vkspecan_GetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vkspecan_close(vi), VI_ERROR_INV_OBJECT);
    viClose(io);  // the instrument session the test took away from the driver
}

TEST(Driver, UnknownHandleErrorText)
{
    ViStatus code = 0;
    ViChar text[256];
    EXPECT_EQ(vkspecan_GetError(0x12345, &code, sizeof text, text), VI_SUCCESS);
    EXPECT_EQ(code, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(std::string(text).rfind("Primary Error: (Hex 0xBFFF0011) Insufficient location information", 0), 0u) << text;
    EXPECT_EQ(vkspecan_GetError(0x12345, nullptr, sizeof text, text), VK_ERROR_INVALID_PARAMETER);
    char small[20];
    EXPECT_GT(vkspecan_GetError(0x12345, &code, sizeof small, small), 0);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

}  // namespace
