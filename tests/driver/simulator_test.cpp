// The simulated analyzer as a peer: the status byte an out-of-band read
// reports, commands sent just before a connection closes, VXI-11 reads in
// pieces, and the look of its traces.
#include "protocol.h"
#include "simulated_analyzer.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

using tivarel::net::Deadline;
using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;
namespace hislip = tivarel::proto::hislip;
namespace rpc = tivarel::proto::rpc;
namespace vxi11 = tivarel::proto::vxi11;

namespace {

// A VISA session on one transport, closed at the end of the test.
class VisaSession {
public:
    VisaSession(const std::string& resource)
    {
        EXPECT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
        EXPECT_EQ(viOpen(rm_, resource.c_str(), VI_NULL, VI_NULL, &vi_), VI_SUCCESS) << resource;
        viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 2000);
    }
    ~VisaSession() { viClose(rm_); }
    ViSession vi() const { return vi_; }
    ViStatus write(const std::string& text)
    {
        ViUInt32 count = 0;
        return viWrite(vi_, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()), &count);
    }
    std::string query(const std::string& text)
    {
        EXPECT_GE(write(text), VI_SUCCESS);
        char buffer[256] = {};
        ViUInt32 count = 0;
        EXPECT_GE(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_SUCCESS);
        return std::string(buffer, count);
    }

private:
    ViSession rm_ = VI_NULL;
    ViSession vi_ = VI_NULL;
};

// Reads until the peer closes the connection: the simulator closes it only
// after it has dealt with everything it received.
bool closedByPeer(int fd)
{
    char sink[4096];
    for (;;) {
        std::size_t got = 0;
        ViStatus s = tivarel::net::receiveSome(fd, sink, sizeof sink, got, Deadline::afterMs(20000));
        if (s == VI_ERROR_CONN_LOST)
            return true;
        if (s != VI_SUCCESS)
            return false;
    }
}

// ------------------------------------------------- status reads in step

class StatusReadTest : public testing::TestWithParam<Transport> {
protected:
    SimulatedAnalyzer analyzer_;
};

// A command that changes the status, written just before the status read:
// the read reports it every time (the command may still be on its way, on
// another connection for HiSLIP, when the read arrives).
TEST_P(StatusReadTest, StatusByteIsThatOfTheCommandsJustSent)
{
    VisaSession s(analyzer_.resource(GetParam()));
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(s.write("SENS:SWE:POIN 50\n"), VI_SUCCESS);  // out of range: an error queued
        ViUInt16 stb = 0;
        ASSERT_EQ(viReadSTB(s.vi(), &stb), VI_SUCCESS);
        ASSERT_EQ(stb & 0x04, 0x04);
        ASSERT_EQ(s.write("*CLS\n"), VI_SUCCESS);
        ASSERT_EQ(viReadSTB(s.vi(), &stb), VI_SUCCESS);
        ASSERT_EQ(stb & 0x04, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, StatusReadTest,
                         testing::Values(Transport::Socket, Transport::Hislip, Transport::Vxi11),
                         tivarel::test::transportName);

// Out of band, the status is read while a "*WAI" holds the commands behind it.
TEST(StatusRead, DuringASweepTheOutOfBandReadAnswersAtOnce)
{
    for (Transport transport : {Transport::Hislip, Transport::Vxi11}) {
        SCOPED_TRACE(transport == Transport::Hislip ? "HiSLIP" : "VXI-11");
        SimulatedAnalyzer analyzer;
        VisaSession s(analyzer.resource(transport));
        ASSERT_EQ(s.write("SIM:SWE:SCALE 1;SENS:SWE:TIME 60\n"), VI_SUCCESS);
        ASSERT_EQ(s.write("*CLS;*ESE 1;INIT;*WAI;*OPC\n"), VI_SUCCESS);
        ViUInt16 stb = 0xFF;
        EXPECT_EQ(viReadSTB(s.vi(), &stb), VI_SUCCESS);  // not a time-out after 2 s
        EXPECT_EQ(stb & 0x20, 0) << "the sweep has not completed";
        EXPECT_EQ(viClear(s.vi()), VI_SUCCESS);  // ends the wait
    }
}

// ------------------------------------------ commands sent before a close

// One-shot clients write and close at once (as "echo CMD | nc" does). A
// first command that waits for a sweep keeps the next one queued when the
// connection ends: both are executed. The client half-closes and waits for
// the simulator to close, which it does once it has dealt with everything.
const char kWaitingCommand[] = "SIM:SWE:SCALE 1;SENS:SWE:TIME 0.2;INIT;*WAI";
const char kSetCommand[] = "*ESE 12";

void expectBothExecuted(SimulatedAnalyzer& analyzer)
{
    VisaSession check(analyzer.resource(Transport::Socket));
    EXPECT_EQ(check.query("*ESE?\n"), "12\n");
    std::vector<std::string> traffic = analyzer.instrument().traffic();
    EXPECT_NE(std::find(traffic.begin(), traffic.end(), kWaitingCommand), traffic.end());
}

TEST(QuickClose, RawSocketCommandsSentJustBeforeTheCloseAreExecuted)
{
    for (bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "a set command alone" : "behind a waiting command");
        SimulatedAnalyzer analyzer;
        ViStatus status = VI_SUCCESS;
        int fd = tivarel::net::connectTcp("127.0.0.1", analyzer.ports().socket, Deadline::afterMs(2000),
                                          status);
        ASSERT_GE(fd, 0);
        std::string text = alone ? std::string(kSetCommand) + "\n"
                                 : std::string(kWaitingCommand) + "\n" + kSetCommand + "\n";
        ASSERT_EQ(tivarel::net::sendAll(fd, text.data(), text.size(), Deadline::afterMs(2000)), VI_SUCCESS);
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(closedByPeer(fd));
        tivarel::net::closeSocket(fd);
        VisaSession check(analyzer.resource(Transport::Socket));
        EXPECT_EQ(check.query("*ESE?\n"), "12\n");
        if (!alone)
            expectBothExecuted(analyzer);
    }
}

TEST(QuickClose, HislipCommandsSentJustBeforeTheCloseAreExecuted)
{
    SimulatedAnalyzer analyzer;
    unsigned port = analyzer.ports().hislip;
    ViStatus status = VI_SUCCESS;
    int sync = tivarel::net::connectTcp("127.0.0.1", port, Deadline::afterMs(2000), status);
    ASSERT_GE(sync, 0);
    hislip::Header h;
    h.type = hislip::Initialize;
    h.parameter = (std::uint32_t(hislip::kProtocolVersion) << 16) | ('T' << 8) | 'V';
    std::string payload;
    ASSERT_EQ(hislip::send(sync, h, "hislip0", Deadline::afterMs(2000)), VI_SUCCESS);
    ASSERT_EQ(hislip::receive(sync, h, payload, 4096, Deadline::afterMs(2000)), VI_SUCCESS);
    ASSERT_EQ(h.type, hislip::InitializeResponse);
    int async = tivarel::net::connectTcp("127.0.0.1", port, Deadline::afterMs(2000), status);
    ASSERT_GE(async, 0);
    hislip::Header init;
    init.type = hislip::AsyncInitialize;
    init.parameter = h.parameter & 0xFFFF;
    ASSERT_EQ(hislip::send(async, init, {}, Deadline::afterMs(2000)), VI_SUCCESS);
    ASSERT_EQ(hislip::receive(async, init, payload, 4096, Deadline::afterMs(2000)), VI_SUCCESS);
    std::uint32_t id = hislip::kFirstMessageId;
    for (const char* command : {kWaitingCommand, kSetCommand}) {
        hislip::Header data;
        data.type = hislip::DataEnd;
        data.parameter = id;
        id += 2;
        ASSERT_EQ(hislip::send(sync, data, std::string(command) + "\n", Deadline::afterMs(2000)), VI_SUCCESS);
    }
    ::shutdown(sync, SHUT_WR);
    EXPECT_TRUE(closedByPeer(sync));
    tivarel::net::closeSocket(sync);
    tivarel::net::closeSocket(async);
    expectBothExecuted(analyzer);
}

// A VXI-11 client of its own: one core connection, calls in turn.
class Vxi11Client {
public:
    explicit Vxi11Client(unsigned port)
    {
        ViStatus status = VI_SUCCESS;
        fd_ = tivarel::net::connectTcp("127.0.0.1", port, Deadline::afterMs(2000), status);
    }
    ~Vxi11Client() { tivarel::net::closeSocket(fd_); }
    int fd() const { return fd_; }
    void send(std::uint32_t procedure, const std::string& arguments)
    {
        rpc::Call call{++xid_, vxi11::kCoreProgram, vxi11::kCoreVersion, procedure, arguments};
        EXPECT_EQ(rpc::sendRecord(fd_, rpc::encodeCall(call), Deadline::afterMs(2000)), VI_SUCCESS);
    }
    std::string results()
    {
        std::string reply, results;
        EXPECT_EQ(receiver_.receive(fd_, reply, 1 << 20, Deadline::afterMs(5000)), VI_SUCCESS);
        EXPECT_EQ(rpc::decodeReply(reply, xid_, results), VI_SUCCESS);
        return results;
    }
    std::string call(std::uint32_t procedure, const std::string& arguments)
    {
        send(procedure, arguments);
        return results();
    }
    std::uint32_t createLink()
    {
        tivarel::proto::XdrWriter w;
        w.i32(1);
        w.u32(0);
        w.u32(0);
        w.opaque("inst0");
        std::string results = call(vxi11::CreateLink, w.bytes());
        tivarel::proto::XdrReader r(results);
        std::int32_t error = -1;
        std::uint32_t link = 0;
        EXPECT_TRUE(r.i32(error) && r.u32(link));
        EXPECT_EQ(error, 0);
        return link;
    }
    static std::string writeArguments(std::uint32_t link, const std::string& data)
    {
        tivarel::proto::XdrWriter w;
        w.u32(link);
        w.u32(2000);
        w.u32(0);
        w.u32(vxi11::kFlagEnd);
        w.opaque(data);
        return w.bytes();
    }

private:
    int fd_ = -1;
    std::uint32_t xid_ = 100;
    rpc::RecordReceiver receiver_;
};

TEST(QuickClose, Vxi11CommandsSentJustBeforeTheCloseOrTheLinksEndAreExecuted)
{
    for (bool destroyLink : {false, true}) {
        SCOPED_TRACE(destroyLink ? "destroy_link, then close" : "close at once");
        SimulatedAnalyzer analyzer;
        Vxi11Client client(analyzer.ports().vxi11);
        ASSERT_GE(client.fd(), 0);
        std::uint32_t link = client.createLink();
        client.call(vxi11::DeviceWrite, Vxi11Client::writeArguments(link, std::string(kWaitingCommand) + "\n"));
        if (destroyLink) {
            client.call(vxi11::DeviceWrite, Vxi11Client::writeArguments(link, std::string(kSetCommand) + "\n"));
            tivarel::proto::XdrWriter w;
            w.u32(link);
            client.call(vxi11::DestroyLink, w.bytes());  // answered once the link's commands are done
        } else {
            client.send(vxi11::DeviceWrite, Vxi11Client::writeArguments(link, std::string(kSetCommand) + "\n"));
            ::shutdown(client.fd(), SHUT_WR);
            EXPECT_TRUE(closedByPeer(client.fd()));
        }
        expectBothExecuted(analyzer);
    }
}

// ------------------------------------------------- VXI-11 reads in pieces

TEST(SimulatorVxi11, AnAnswerReadInSmallPiecesArrivesWhole)
{
    SimulatedAnalyzer analyzer;
    Vxi11Client client(analyzer.ports().vxi11);
    ASSERT_GE(client.fd(), 0);
    std::uint32_t link = client.createLink();
    client.call(vxi11::DeviceWrite, Vxi11Client::writeArguments(link, "*IDN?\n"));
    std::string answer;
    for (int piece = 0; piece < 100; ++piece) {
        tivarel::proto::XdrWriter w;
        w.u32(link);
        w.u32(5);  // request size
        w.u32(2000);
        w.u32(0);
        w.u32(0);
        w.u32(0);
        std::string results = client.call(vxi11::DeviceRead, w.bytes());
        tivarel::proto::XdrReader r(results);
        std::int32_t error = -1;
        std::uint32_t reason = 0;
        std::string data;
        ASSERT_TRUE(r.i32(error) && r.u32(reason) && r.opaque(data, 1 << 20));
        ASSERT_EQ(error, 0);
        ASSERT_LE(data.size(), 5u);
        answer += data;
        if (reason & vxi11::kReasonEnd)
            break;
        ASSERT_EQ(reason, vxi11::kReasonRequestCount);
    }
    EXPECT_EQ(answer, "Vektra,ZRV-3,101234/007,2.41\n");
}

// ------------------------------------------------------- the traces

// One binary trace from the instrument model, in dBm.
std::vector<float> sweep(tivarel::sim::Instrument& instrument, const std::string& settings)
{
    std::atomic<unsigned> generation{0};
    if (!settings.empty())
        instrument.execute(settings, generation, 0);
    tivarel::sim::Instrument::Result r = instrument.execute(":FORM REAL,32;:TRAC1? TRACE1", generation, 0);
    EXPECT_TRUE(r.hasResponse);
    const std::string& block = r.response;
    if (block.size() < 2 || block[0] != '#')
        return {};
    std::size_t digits = static_cast<std::size_t>(block[1] - '0');
    std::size_t length = std::stoul(block.substr(2, digits));
    EXPECT_EQ(block.size(), 2 + digits + length);
    std::vector<float> values(length / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b)
            bits = (bits << 8) | static_cast<unsigned char>(block[2 + digits + 4 * i + b]);
        values[i] = std::bit_cast<float>(bits);
    }
    return values;
}

float median(std::vector<float> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The displayed noise: thermal noise in the resolution bandwidth, a 24 dB
// noise figure and the attenuation (automatic: the reference level plus
// 30 dB in steps of 5), shifted by the reference level offset; the factor
// that spreads it has a median of 1 (0 dB).
TEST(SimulatedTrace, NoiseFloorFollowsBandwidthAttenuationAndOffset)
{
    struct Case {
        const char* settings;
        float floor;
    };
    const Case cases[] = {
        {"", -80},  // 1 MHz, reference level -20 dBm: 10 dB attenuation
        {"SENS:BAND 100E3", -90},
        {"SENS:BAND 1E6;DISP:WIND:TRAC:Y:RLEV 0", -60},
        {"DISP:WIND:TRAC:Y:RLEV:OFFS 10", -70},
        {"INP:ATT 40", -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        tivarel::sim::Instrument instrument{tivarel::sim::Options{}};
        // 1.0 to 1.7 GHz: no carrier within reach.
        std::vector<float> trace =
            sweep(instrument, std::string("SENS:FREQ:STAR 1E9;SENS:FREQ:STOP 1.7E9;SENS:SWE:POIN 32001;") + c.settings);
        ASSERT_EQ(trace.size(), 32001u);
        EXPECT_NEAR(median(trace), c.floor, 0.5);
        auto [low, high] = std::minmax_element(trace.begin(), trace.end());
        EXPECT_GE(*low, c.floor - 4.7f);  // factors 0.35 .. 1.65
        EXPECT_LE(*high, c.floor + 2.3f);
    }
}

TEST(SimulatedTrace, CarriersStandOutAndTheNoiseChangesFromSweepToSweep)
{
    tivarel::sim::Instrument instrument{tivarel::sim::Options{}};
    std::vector<float> first = sweep(instrument, "SENS:FREQ:STAR 0;SENS:FREQ:STOP 1E9;SENS:SWE:POIN 1001");
    std::vector<float> second = sweep(instrument, "");
    ASSERT_EQ(first.size(), 1001u);
    auto levelAt = [&](double frequency) {
        auto i = static_cast<std::size_t>(frequency / 1e6);  // 1 MHz per point
        return *std::max_element(first.begin() + static_cast<long>(i) - 2, first.begin() + static_cast<long>(i) + 3);
    };
    EXPECT_NEAR(levelAt(100e6), -30, 1.5);
    EXPECT_NEAR(levelAt(900e6), -25, 1.5);
    EXPECT_NEAR(levelAt(433.92e6), -45, 3);
    EXPECT_LT(levelAt(600e6), -70);
    EXPECT_NE(first, second);
    std::size_t same = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        same += first[i] == second[i];
    EXPECT_LT(same, first.size() / 10) << "only the carriers' peaks may repeat";
}

}  // namespace
