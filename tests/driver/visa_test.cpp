// The VISA layer over each transport against the simulated analyzer.
#include "simulated_analyzer.h"
#include "protocol.h"
#include "transport.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <thread>

using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;

namespace {

class VisaTransportTest : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm_, analyzer_.resource(GetParam()).c_str(), VI_NULL, VI_NULL, &vi_), VI_SUCCESS);
        viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 2000);
    }
    void TearDown() override { viClose(rm_); }

    std::string query(const char* command)
    {
        ViUInt32 count = 0;
        EXPECT_GE(viWrite(vi_, reinterpret_cast<ViConstBuf>(command), static_cast<ViUInt32>(std::strlen(command)), &count), 0);
        char buffer[256] = {};
        EXPECT_GE(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer - 1, &count), 0);
        return std::string(buffer, count);
    }

    SimulatedAnalyzer analyzer_;
    ViSession rm_ = VI_NULL;
    ViSession vi_ = VI_NULL;
};

TEST_P(VisaTransportTest, WriteAndReadAQuery)
{
    EXPECT_EQ(query("*IDN?\n"), "Vektra,ZRV-3,101234/007,2.41\n");
    EXPECT_EQ(analyzer_.traffic(), std::vector<std::string>{"*IDN?"});
}

TEST_P(VisaTransportTest, FormattedQueryConsumesWriteArgumentsBeforeReadArguments)
{
    int value = 0;
    char text[64] = {};
    ASSERT_EQ(viQueryf(vi_, "*SRE %d;*SRE?;*IDN?\n", "%d;%63[^,]", 40, &value, text), VI_SUCCESS);
    EXPECT_EQ(value, 40);
    EXPECT_STREQ(text, "Vektra");
    ASSERT_EQ(viPrintf(vi_, "*ESE %hu;*ESE?\n", static_cast<unsigned short>(61)), VI_SUCCESS);
    long ese = 0;
    ASSERT_EQ(viScanf(vi_, "%ld", &ese), VI_SUCCESS);
    EXPECT_EQ(ese, 61);
}

TEST_P(VisaTransportTest, StatusByteShowsTheErrorQueue)
{
    ViUInt16 stb = 0xFF;
    ASSERT_EQ(viReadSTB(vi_, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x04, 0);
    analyzer_.instrument().queueError(-222, "Data out of range");
    ASSERT_EQ(viReadSTB(vi_, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x04, 0x04);
    EXPECT_EQ(query("SYST:ERR?\n"), "-222,\"Data out of range\"\n");
}

TEST_P(VisaTransportTest, SilentInstrumentTimesOutWithinTheTimeout)
{
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 200);
    char buffer[16];
    ViUInt32 count = 99;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_TMO);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(count, 0u);
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
    // The session is still usable after a time-out.
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 2000);
    EXPECT_EQ(query("*ESE 4;*ESE?\n"), "4\n");
}

TEST_P(VisaTransportTest, DroppedConnectionGivesAVisaError)
{
    ViUInt32 count = 0;
    const char drop[] = "SIM:FAULT:DROP\n";
    viWrite(vi_, reinterpret_cast<ViConstBuf>(drop), sizeof drop - 1, &count);
    char buffer[16];
    ViStatus st = viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count);
    EXPECT_LT(st, 0);
    EXPECT_EQ(static_cast<ViUInt32>(st) & 0xFFFF0000u, 0xBFFF0000u);
    EXPECT_NE(st, VI_ERROR_TMO);
}

TEST_P(VisaTransportTest, AbortFromAnotherThreadEndsABlockedRead)
{
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE);
    std::thread aborter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tivarelViAbort(vi_);
    });
    char buffer[16];
    ViUInt32 count = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_ABORT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    aborter.join();
}

TEST_P(VisaTransportTest, DeviceClearKeepsTheSessionUsable)
{
    EXPECT_EQ(viClear(vi_), VI_SUCCESS);
    EXPECT_EQ(query("*ESE 8;*ESE?\n"), "8\n");
}

TEST_P(VisaTransportTest, ReadStopsAtTheRequestedCountAndContinues)
{
    ViUInt32 count = 0;
    const char command[] = "*IDN?\n";
    viWrite(vi_, reinterpret_cast<ViConstBuf>(command), sizeof command - 1, &count);
    char first[6] = {};
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViPBuf>(first), 6, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(first, count), "Vektra");
    char rest[64] = {};
    EXPECT_GE(viRead(vi_, reinterpret_cast<ViPBuf>(rest), sizeof rest, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(rest, count), ",ZRV-3,101234/007,2.41\n");
}

INSTANTIATE_TEST_SUITE_P(Transports, VisaTransportTest,
                         testing::Values(Transport::Socket, Transport::Hislip, Transport::Vxi11),
                         tivarel::test::transportName);

// Only HiSLIP can tell a late answer from the awaited one (by message ID);
// on the other transports the stale answer would come first.
TEST(VisaHislip, LateAnswerAfterATimeOutIsNotTakenForTheNextOne)
{
    SimulatedAnalyzer analyzer;
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, analyzer.resource(Transport::Hislip).c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100);
    analyzer.instrument().setResponseDelay(300);
    ViUInt32 count = 0;
    const char first[] = "*ESE 1;*ESE?\n";
    viWrite(vi, reinterpret_cast<ViConstBuf>(first), sizeof first - 1, &count);
    char buffer[64] = {};
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_TMO);
    analyzer.instrument().setResponseDelay(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the late answer has arrived by now
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    const char second[] = "*ESE 2;*ESE?\n";
    viWrite(vi, reinterpret_cast<ViConstBuf>(second), sizeof second - 1, &count);
    ASSERT_GE(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer - 1, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(buffer, count), "2\n");
    viClose(rm);
}

// A HiSLIP server that sends half of an answer, pauses, then the rest.
TEST(VisaHislip, AnswerCutOffByATimeOutIsCompletedByTheNextRead)
{
    namespace hs = tivarel::proto::hislip;
    using tivarel::net::Deadline;
    unsigned port = 0;
    int listener = tivarel::net::listenTcp("127.0.0.1", 0, port);
    ASSERT_GE(listener, 0);
    std::thread server([listener] {
        auto acceptOne = [listener] {
            pollfd p{listener, POLLIN, 0};
            return ::poll(&p, 1, 5000) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
        };
        hs::Header h;
        std::string payload;
        int sync = acceptOne();
        hs::receive(sync, h, payload, 4096, Deadline::afterMs(5000));
        hs::Header reply;
        reply.type = hs::InitializeResponse;
        reply.parameter = (0x0100u << 16) | 1;
        hs::send(sync, reply, {}, Deadline::afterMs(5000));
        int async = acceptOne();
        hs::receive(async, h, payload, 4096, Deadline::afterMs(5000));
        reply = hs::Header{};
        reply.type = hs::AsyncInitializeResponse;
        hs::send(async, reply, {}, Deadline::afterMs(5000));
        hs::receive(async, h, payload, 4096, Deadline::afterMs(5000));
        reply.type = hs::AsyncMaximumMessageSizeResponse;
        hs::send(async, reply, std::string("\0\0\0\0\0\x01\0\0", 8), Deadline::afterMs(5000));
        hs::receive(sync, h, payload, 4096, Deadline::afterMs(5000));  // the query
        unsigned char header[hs::kHeaderSize];
        hs::encodeHeader({hs::DataEnd, 0, h.parameter, 10}, header);
        tivarel::net::sendAll(sync, header, sizeof header, Deadline::afterMs(5000));
        tivarel::net::sendAll(sync, "ABCDE", 5, Deadline::afterMs(5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tivarel::net::sendAll(sync, "FGHI\n", 5, Deadline::afterMs(5000));
        char rest;
        std::size_t got = 0;
        tivarel::net::receiveSome(sync, &rest, 1, got, Deadline::afterMs(5000));  // until the client closes
        tivarel::net::closeSocket(sync);
        tivarel::net::closeSocket(async);
    });
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    std::string resource = "TCPIP::127.0.0.1::hislip0," + std::to_string(port) + "::INSTR";
    ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100);
    ViUInt32 count = 0;
    viWrite(vi, reinterpret_cast<ViConstBuf>("Q?\n"), 3, &count);
    char buffer[64] = {};
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_TMO);
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(buffer, count), "ABCDEFGHI\n");
    viClose(rm);
    server.join();
    tivarel::net::closeSocket(listener);
}

TEST(SimulatorPortMapper, AnswersTheVxi11ProgramOverTcpAndUdp)
{
    SimulatedAnalyzer analyzer;
    // Over TCP: the VISA layer finds the core channel through it.
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(viOpen(rm, analyzer.resource(Transport::Vxi11).c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    viClose(rm);
    // Over UDP, as C clients of the RPC library ask.
    const char* port = std::getenv("TIVAREL_VXI11_PORTMAPPER_PORT");
    ASSERT_NE(port, nullptr);
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port)));
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    tivarel::proto::XdrWriter arguments;
    for (std::uint32_t v : {tivarel::proto::vxi11::kCoreProgram, tivarel::proto::vxi11::kCoreVersion, 6u, 0u})
        arguments.u32(v);
    tivarel::proto::rpc::Call call{42, tivarel::proto::rpc::kPortmapperProgram, 2, 3, arguments.bytes()};
    std::string message = tivarel::proto::rpc::encodeCall(call);
    ASSERT_EQ(::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
              static_cast<ssize_t>(message.size()));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char reply[512];
    ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
    std::string results;
    ASSERT_EQ(tivarel::proto::rpc::decodeReply(std::string(reply, static_cast<std::size_t>(n)), 42, results), VI_SUCCESS);
    tivarel::proto::XdrReader r(results);
    std::uint32_t core = 0;
    ASSERT_TRUE(r.u32(core));
    EXPECT_NE(core, 0u);
}

TEST(VisaResource, ParsesTheDescriptorsOfEachInterface)
{
    using R = tivarel::visa::Resource;
    struct Case {
        const char* text;
        ViStatus status;
        R::Kind kind;
        R::Protocol protocol;
        const char* host;
        unsigned port;
        const char* device;
    };
    const Case cases[] = {
        {"TCPIP::192.168.1.20::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "192.168.1.20", 0, "inst0"},
        {"TCPIP0::lab-sa::inst1::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "lab-sa", 0, "inst1"},
        {"tcpip::10.0.0.5::hislip0::instr", VI_SUCCESS, R::Kind::Instr, R::Protocol::Hislip, "10.0.0.5", 0, "hislip0"},
        {"TCPIP::127.0.0.1::hislip0,4999::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Hislip, "127.0.0.1", 4999, "hislip0"},
        {"TCPIP::127.0.0.1::5025::SOCKET", VI_SUCCESS, R::Kind::Socket, R::Protocol::RawSocket, "127.0.0.1", 5025, ""},
        {"TCPIP::127.0.0.1", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "127.0.0.1", 0, "inst0"},
        {"GPIB::20", VI_SUCCESS, R::Kind::Gpib, R::Protocol::None, "", 0, ""},
        {"VKIB::10.1.1.1::INSTR", VI_SUCCESS, R::Kind::Vkib, R::Protocol::None, "", 0, ""},
        {"TCPIP::127.0.0.1::99999::SOCKET", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
        {"TCPIP::127.0.0.1::hislip0,x::INSTR", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
        {"TCPIP::::INSTR", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
        {"USBX::1::INSTR", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
        {"", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        R r;
        ASSERT_EQ(tivarel::visa::parseResource(c.text, r), c.status);
        if (c.status != VI_SUCCESS)
            continue;
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.protocol, c.protocol);
        if (r.protocol != R::Protocol::None) {
            EXPECT_EQ(r.host, c.host);
            EXPECT_EQ(r.port, c.port);
        }
        if (r.kind == R::Kind::Instr) {
            EXPECT_EQ(r.deviceName, c.device);
        }
    }
}

TEST(VisaOpen, ResourcesWithoutABackendOrPeerFailWithResourceNotFound)
{
    ViSession rm = VI_NULL, vi = 123;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(viOpen(rm, "GPIB::20::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    EXPECT_EQ(viOpen(rm, "VKIB::10.1.1.1::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    unsigned freePort = 0;
    int fd = tivarel::net::listenTcp("127.0.0.1", 0, freePort);
    tivarel::net::closeSocket(fd);  // nobody listens there now
    std::string socket = "TCPIP::127.0.0.1::" + std::to_string(freePort) + "::SOCKET";
    EXPECT_EQ(viOpen(rm, socket.c_str(), VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viOpen(rm, "TCPIP::127.0.0.1::1:2::SOCKET", VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_ERROR_INV_OBJECT);
}

TEST(VisaStatus, DescriptionsComeFromTheStandardTexts)
{
    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_RSRC_NFOUND, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Insufficient location information or the device or resource is not present in the system.");
    EXPECT_EQ(viStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFC0001u), text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Unknown status value 0xBFFC0001");
}

TEST(VisaAttributes, ImplementationVersionAndBuffersFollowTheStandard)
{
    SimulatedAnalyzer analyzer;
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, analyzer.resource(Transport::Hislip).c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ViUInt32 version = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_IMPL_VERSION, &version), VI_SUCCESS);
    EXPECT_EQ(version, 0x00200000u);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_RSRC_IMPL_VERSION, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, 4000), VI_SUCCESS);
    ViUInt32 size = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_SIZE, &size), VI_SUCCESS);
    EXPECT_EQ(size, 4000u);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    ViUInt32 timeout = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, VI_TMO_INFINITE);
    ViUInt16 type = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    EXPECT_EQ(viSetAttribute(vi, 0x3FFF7777u, 1), VI_ERROR_NSUP_ATTR);
    // Closing the resource manager closes its instrument sessions.
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_ERROR_INV_OBJECT);
}

}  // namespace
