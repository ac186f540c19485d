// The VISA layer over each transport against the simulated analyzer.
#include "hostile_server.h"
#include "simulated_analyzer.h"
#include "protocol.h"
#include "transport.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <thread>

using tivarel::test::HostileServer;
using tivarel::test::SimulatedAnalyzer;
using tivarel::test::Transport;
using tivarel::test::waitUntil;

namespace {

// The identification answer the simulated analyzer gives to *IDN?. Several tests compare whole
// answers with it, and the read-count test splits it after its first six characters, "Vektra".
constexpr const char* kIdentification = "Vektra,ZRV-3,101234/007,2.41\n";

// A port nobody listens on.
unsigned unusedPort()
{
    // Listening on port 0 lets the system pick a free port, which listenTcp writes back into port.
    // Closing the socket at once leaves that port with no listener, so a connection to it is
    // refused.
    unsigned port = 0;
    int fd = tivarel::net::listenTcp("127.0.0.1", 0, port);
    tivarel::net::closeSocket(fd);
    return port;
}

// Scans every message the instrument has recorded and returns true as soon as one contains part as
// a substring; an empty record gives false.
bool trafficHas(SimulatedAnalyzer& analyzer, const std::string& part)
{
    for (const std::string& message : analyzer.instrument().traffic())
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

// The one place a VISA time-out (ms) becomes a point in time.
TEST(NetDeadline, ConvertsMillisecondsAndKnowsInfinity)
{
    using tivarel::net::Deadline;
    // For a one-minute deadline the remaining time must lie between 30000 and 60000, so reading
    // the 60000 as seconds or microseconds would fall outside that window.
    Deadline minute = Deadline::afterMs(60000);
    EXPECT_FALSE(minute.infinite());
    EXPECT_FALSE(minute.expired());
    EXPECT_LE(minute.remainingMs(), 60000u);
    EXPECT_GT(minute.remainingMs(), 30000u) << "milliseconds taken for another unit";
    EXPECT_LE(minute.pollTimeoutMs(), 60000);
    // A zero time-out is already expired, and its poll time-out is 0, so a poll only checks
    // readiness without waiting.
    EXPECT_TRUE(Deadline::afterMs(0).expired());
    EXPECT_EQ(Deadline::afterMs(0).pollTimeoutMs(), 0);
    // VI_TMO_INFINITE gives a deadline that never expires. Poll gets -1, which waits without
    // limit, and remainingMs reports VI_TMO_INFINITE itself rather than a count.
    Deadline never = Deadline::afterMs(VI_TMO_INFINITE);
    EXPECT_TRUE(never.infinite());
    EXPECT_FALSE(never.expired());
    EXPECT_EQ(never.pollTimeoutMs(), -1);
    EXPECT_EQ(never.remainingMs(), VI_TMO_INFINITE);
    // Extending keeps an infinite deadline infinite. Extending the one-minute deadline by another
    // 60000 ms leaves more than 90000 ms.
    EXPECT_TRUE(never.extendedByMs(1000).infinite());
    EXPECT_GT(minute.extendedByMs(60000).remainingMs(), 90000u);
    // Capping takes the earlier of the two ends: 100 ms wins over a minute and over infinity,
    // while a cap of 120000 ms leaves the one-minute end in place, so more than 30000 ms remain.
    EXPECT_LE(minute.cappedAtMs(100).remainingMs(), 100u);
    EXPECT_LE(never.cappedAtMs(100).remainingMs(), 100u);
    EXPECT_GT(minute.cappedAtMs(120000).remainingMs(), 30000u);
    // An interrupter ends the wait of every deadline that names it, until reset.
    tivarel::net::Interrupter interrupter;
    // never() with an interrupter waits without limit until the interrupter fires; cappedAtMs
    // keeps the interrupter, as the checks below show.
    Deadline interruptible = Deadline::never(&interrupter);
    EXPECT_FALSE(interruptible.interrupted());
    interrupter.trigger();
    EXPECT_TRUE(interruptible.interrupted());
    EXPECT_TRUE(interruptible.cappedAtMs(10).interrupted());
    // A connected socket pair with nothing written, so a receive on it can only end through its
    // deadline, and the status shows what ended it.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    char byte = 0;
    std::size_t got = 0;
    // With the interrupter triggered, the wait ends with VI_ERROR_ABORT, although no data came and
    // no time limit applies.
    EXPECT_EQ(tivarel::net::receiveSome(fds[0], &byte, 1, got, interruptible), VI_ERROR_ABORT);
    interrupter.reset();
    EXPECT_FALSE(interruptible.interrupted());
    // After reset the same interrupter no longer aborts, and a zero deadline naming it ends with
    // VI_ERROR_TMO instead.
    EXPECT_EQ(tivarel::net::receiveSome(fds[0], &byte, 1, got, Deadline::afterMs(0, &interrupter)), VI_ERROR_TMO);
    ::close(fds[0]);
    ::close(fds[1]);
}

// Fixture run once per transport. Each test gets a fresh simulated analyzer, a default resource
// manager and one instrument session opened on the analyzer's resource string for that transport.
class VisaTransportTest : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm_, analyzer_.resource(GetParam()).c_str(), VI_NULL, VI_NULL, &vi_), VI_SUCCESS);
        // Two seconds for every I/O unless a test sets its own time-out; the return value is not
        // checked.
        viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 2000);
    }
    // Closing the resource manager also closes vi_, as the attribute test at the end shows.
    void TearDown() override { viClose(rm_); }

    // Writes command as given and reads one answer into a zeroed buffer. The read is limited to
    // 255 bytes and the string is built from the returned count, so a long answer is cut rather
    // than overflowing. Failures are reported but do not stop the test.
    std::string query(const char* command)
    {
        ViUInt32 count = 0;
        // VISA success and warning codes are zero or positive and errors are negative, so the
        // check accepts any non-error status.
        EXPECT_GE(viWrite(vi_, reinterpret_cast<ViConstBuf>(command), static_cast<ViUInt32>(std::strlen(command)), &count), 0);
        char buffer[256] = {};
        EXPECT_GE(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer - 1, &count), 0);
        return std::string(buffer, count);
    }

    // A new analyzer per test, so its traffic list holds only the messages of the current test.
    SimulatedAnalyzer analyzer_;
    ViSession rm_ = VI_NULL;
    ViSession vi_ = VI_NULL;
};

TEST_P(VisaTransportTest, WriteAndReadAQuery)
{
    EXPECT_EQ(query("*IDN?\n"), kIdentification);
    // The recorded message is the command without its line feed.
    EXPECT_EQ(analyzer_.traffic(), std::vector<std::string>{"*IDN?"});
}

// A raw socket has no END: the line feed ends a message there, so one that
// lacks it gets it ("*CLS" must not run into the next command).
TEST_P(VisaTransportTest, EveryMessageEndsWithItsLineEnd)
{
    ViUInt32 count = 0;
    // Four bytes with no line feed. The count must report the four bytes given, not the line end
    // the session adds.
    ASSERT_EQ(viWrite(vi_, reinterpret_cast<ViConstBuf>("*CLS"), 4, &count), VI_SUCCESS);
    EXPECT_EQ(count, 4u);
    // viPrintf formats this to "*ESE 4", again with no line end.
    ASSERT_EQ(viPrintf(vi_, "*ESE %d", 4), VI_SUCCESS);
    EXPECT_EQ(query("*ESE?\n"), "4\n");
    // Three separate messages prove that each unterminated write was closed off before the next
    // one was sent.
    EXPECT_EQ(analyzer_.traffic(), (std::vector<std::string>{"*CLS", "*ESE 4", "*ESE?"}));
}

TEST_P(VisaTransportTest, FormattedQueryConsumesWriteArgumentsBeforeReadArguments)
{
    int value = 0;
    char text[64] = {};
    // The write format takes 40 and sends one message with three commands. The read format then
    // parses the SRE answer into value and copies up to 63 characters before the first comma of
    // the identification into text, giving 40 and "Vektra".
    ASSERT_EQ(viQueryf(vi_, "*SRE %d;*SRE?;*IDN?\n", "%d;%63[^,]", 40, &value, text), VI_SUCCESS);
    EXPECT_EQ(value, 40);
    EXPECT_STREQ(text, "Vektra");
    // The same kind of exchange split across viPrintf and viScanf. The argument is passed as
    // unsigned short to match %hu.
    ASSERT_EQ(viPrintf(vi_, "*ESE %hu;*ESE?\n", static_cast<unsigned short>(61)), VI_SUCCESS);
    long ese = 0;
    ASSERT_EQ(viScanf(vi_, "%ld", &ese), VI_SUCCESS);
    EXPECT_EQ(ese, 61);
}

TEST_P(VisaTransportTest, StatusByteShowsTheErrorQueue)
{
    // 0xFF sets every bit, so a call that left stb untouched would fail the check of bit 0x04
    // below.
    ViUInt16 stb = 0xFF;
    ASSERT_EQ(viReadSTB(vi_, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x04, 0);
    // Queuing an error sets bit 0x04 of the status byte, and SYST:ERR? returns the code and the
    // text in one line.
    analyzer_.instrument().queueError(-222, "Data out of range");
    ASSERT_EQ(viReadSTB(vi_, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x04, 0x04);
    EXPECT_EQ(query("SYST:ERR?\n"), "-222,\"Data out of range\"\n");
}

TEST_P(VisaTransportTest, SilentInstrumentTimesOutAndTheSessionStaysUsable)
{
    // No query was sent, so the read can only end by the 200 ms time-out. It must report zero
    // bytes, replacing the 99 set before.
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 200);
    char buffer[16];
    ViUInt32 count = 99;
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_TMO);
    EXPECT_EQ(count, 0u);
    // Restoring two seconds and running a query shows that the time-out left nothing behind to
    // disturb later I/O.
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 2000);
    EXPECT_EQ(query("*ESE 4;*ESE?\n"), "4\n");
}

// The analyzer answers one query after the time-out. Whether that answer
// has arrived before the next command or is still on its way, it is never
// taken for the answer to a later query: every later query gets its own.
TEST_P(VisaTransportTest, ALateAnswerIsNeverTakenForTheNextQuery)
{
    // Runs the same scenario twice: once waiting until the late answer has been sent before the
    // next command, once sending the next command while that answer is still due.
    for (bool arrivedBeforeTheNextCommand : {true, false}) {
        SCOPED_TRACE(arrivedBeforeTheNextCommand ? "late answer already arrived" : "late answer still due");
        // The count of late answers before this pass, so the wait below looks only for the one
        // this pass causes.
        unsigned lateSent = analyzer_.instrument().lateAnswersSent();
        viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 200);
        // The next answer comes after 700 ms, well past the 200 ms time-out set just above, so the
        // read that follows must time out.
        analyzer_.instrument().setLateAnswer(700);
        ViUInt32 count = 0;
        const char first[] = "*ESE 1;*ESE?\n";
        ASSERT_EQ(viWrite(vi_, reinterpret_cast<ViConstBuf>(first), sizeof first - 1, &count), VI_SUCCESS);
        char buffer[64] = {};
        ASSERT_EQ(viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_TMO);
        if (arrivedBeforeTheNextCommand) {
            ASSERT_TRUE(waitUntil([&] { return analyzer_.instrument().lateAnswersSent() > lateSent; }));
        }
        // The longer time-out covers the 700 ms delay, so a late answer still on its way can
        // arrive during these queries; each of them must still return its own answer.
        viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 3000);
        EXPECT_EQ(query("*IDN?\n"), kIdentification);
        EXPECT_EQ(query("*OPT?\n"), "B4,X71\n");
        EXPECT_EQ(query("*ESE 2;*ESE?\n"), "2\n");
        // 0xFF makes an untouched stb fail. A clear bit 0x10 means nothing is left to read, so the
        // late answer did not stay queued behind these queries.
        ViUInt16 stb = 0xFF;
        EXPECT_EQ(viReadSTB(vi_, &stb), VI_SUCCESS);
        EXPECT_EQ(stb & 0x10, 0) << "an answer is still waiting";
    }
}

TEST_P(VisaTransportTest, DroppedConnectionGivesAVisaError)
{
    ViUInt32 count = 0;
    // A simulator command aimed at the connection. Its write result is not checked, because only
    // the read after it is judged.
    const char drop[] = "SIM:FAULT:DROP\n";
    viWrite(vi_, reinterpret_cast<ViConstBuf>(drop), sizeof drop - 1, &count);
    char buffer[16];
    // The read must fail with a VISA error: negative, with the upper 16 bits of VISA error codes,
    // and not a time-out, so a lost peer is not reported as a silent one.
    ViStatus st = viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count);
    EXPECT_LT(st, 0);
    EXPECT_EQ(static_cast<ViUInt32>(st) & 0xFFFF0000u, 0xBFFF0000u);
    EXPECT_NE(st, VI_ERROR_TMO);
}

// A query the analyzer never answers, a read without time limit in another
// thread: the abort ends it, and the session works on.
TEST_P(VisaTransportTest, AbortFromAnotherThreadEndsABlockedReadAndTheSessionWorksOn)
{
    // No time limit, and the analyzer is told to stay silent on trace queries, so the read in the
    // other thread can only end through the abort.
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE);
    analyzer_.instrument().setTraceFault(tivarel::sim::TraceFault::Silent);
    ViUInt32 count = 0;
    const char trace[] = "TRAC1? TRACE1\n";
    ASSERT_EQ(viWrite(vi_, reinterpret_cast<ViConstBuf>(trace), sizeof trace - 1, &count), VI_SUCCESS);
    ViStatus readStatus = VI_SUCCESS;
    // The reader thread writes readStatus, and this thread reads it only after join, which orders
    // the two accesses.
    std::thread reader([&] {
        char buffer[16];
        ViUInt32 got = 0;
        readStatus = viRead(vi_, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &got);
    });
    // Once the analyzer has the query, the read can only end by the abort.
    ASSERT_TRUE(waitUntil([&] { return trafficHas(analyzer_, "TRAC1? TRACE1"); }));
    // Called from this thread while the reader is blocked. The join below waits for the reader to
    // return.
    EXPECT_EQ(tivarelViAbort(vi_), VI_SUCCESS);
    reader.join();
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    // After the abort the session still answers queries normally.
    viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 3000);
    EXPECT_EQ(query("*IDN?\n"), kIdentification);
    // An abort with no I/O in progress ends the next one: a Stop that comes
    // between two calls of a worker is not lost.
    EXPECT_EQ(tivarelViAbort(vi_), VI_SUCCESS);
    // The abort above found no I/O running, so it is kept and ends this write with VI_ERROR_ABORT.
    // The query after it shows that the pending abort is used up by that one call.
    ASSERT_EQ(viWrite(vi_, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &count), VI_ERROR_ABORT);
    EXPECT_EQ(query("*IDN?\n"), kIdentification);
    // One no I/O has taken can be dropped (its worker ended without more I/O).
    EXPECT_EQ(tivarelViAbort(vi_), VI_SUCCESS);
    // tivarelViClearAbort drops the pending abort, so the next query succeeds instead of being
    // aborted.
    EXPECT_EQ(tivarelViClearAbort(vi_), VI_SUCCESS);
    EXPECT_EQ(query("*IDN?\n"), kIdentification);
}

TEST_P(VisaTransportTest, DeviceClearKeepsTheSessionUsable)
{
    // A device clear followed by a write and a read on the same session.
    EXPECT_EQ(viClear(vi_), VI_SUCCESS);
    EXPECT_EQ(query("*ESE 8;*ESE?\n"), "8\n");
}

TEST_P(VisaTransportTest, ReadStopsAtTheRequestedCountAndContinues)
{
    ViUInt32 count = 0;
    const char command[] = "*IDN?\n";
    // The write status is not checked; the reads are what the test judges.
    viWrite(vi_, reinterpret_cast<ViConstBuf>(command), sizeof command - 1, &count);
    char first[6] = {};
    // Reading exactly 6 bytes fills the buffer before the answer ends, so the status is
    // VI_SUCCESS_MAX_CNT, a success code. first holds "Vektra" with no terminator, which is why
    // the string is built from count.
    EXPECT_EQ(viRead(vi_, reinterpret_cast<ViPBuf>(first), 6, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(first, count), "Vektra");
    char rest[64] = {};
    // The next read continues where the first stopped and returns the remaining 23 bytes up to the
    // line feed, 29 bytes in all.
    EXPECT_GE(viRead(vi_, reinterpret_cast<ViPBuf>(rest), sizeof rest, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(rest, count), ",ZRV-3,101234/007,2.41\n");
}

// Runs every VisaTransportTest case once per transport, with test names made by transportName.
INSTANTIATE_TEST_SUITE_P(Transports, VisaTransportTest,
                         testing::Values(Transport::Socket, Transport::Hislip, Transport::Vxi11),
                         tivarel::test::transportName);

// The simulated analyzer's HiSLIP server tags each answer with the message
// ID of the message that held its query, also when queries are queued.
TEST(SimulatorHislip, EachAnswerCarriesTheMessageIdOfItsQuery)
{
    namespace hs = tivarel::proto::hislip;
    using tivarel::net::Deadline;
    // The test sets up its own simulator with -1 for the socket and VXI-11 ports and 0 for HiSLIP,
    // then reads the HiSLIP port in use back from ports().
    tivarel::sim::Options options;
    options.socketPort = -1;
    options.hislipPort = 0;
    options.vxi11Port = -1;
    options.sweepTimeScale = 0;
    tivarel::sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.start(error)) << error;
    ViStatus st = VI_SUCCESS;
    // Only the synchronous channel is opened. The test speaks HiSLIP directly through the protocol
    // helpers, not through VISA.
    int sync = tivarel::net::connectTcp("127.0.0.1", simulator.ports().hislip, Deadline::afterMs(2000), st);
    ASSERT_GE(sync, 0);
    hs::Header h;
    h.type = hs::Initialize;
    // The Initialize parameter holds two 16-bit halves, and the payload names the sub-address
    // hislip0.
    h.parameter = (0x0100u << 16) | 0x5456;
    std::string payload;
    ASSERT_EQ(hs::send(sync, h, "hislip0", Deadline::afterMs(2000)), VI_SUCCESS);
    ASSERT_EQ(hs::receive(sync, h, payload, 4096, Deadline::afterMs(2000)), VI_SUCCESS);
    // The session is usable only once the server answers with InitializeResponse.
    ASSERT_EQ(h.type, hs::InitializeResponse);
    // Three messages: a query, a command, a query, sent before any answer is read.
    const std::pair<std::uint32_t, const char*> messages[] = {
        {0xFFFFFF00u, "*IDN?\n"}, {0xFFFFFF02u, "*ESE 5\n"}, {0xFFFFFF04u, "*ESE?\n"}};
    // All three messages go out back to back, with IDs stepping by 2, before any answer is read,
    // so the server must queue the queries.
    for (const auto& [id, text] : messages) {
        hs::Header data;
        data.type = hs::DataEnd;
        data.parameter = id;
        ASSERT_EQ(hs::send(sync, data, text, Deadline::afterMs(2000)), VI_SUCCESS);
    }
    // The first answer carries 0xFFFFFF00, the ID of the *IDN? message.
    ASSERT_EQ(hs::receive(sync, h, payload, 4096, Deadline::afterMs(2000)), VI_SUCCESS);
    EXPECT_EQ(h.type, hs::DataEnd);
    EXPECT_EQ(h.parameter, 0xFFFFFF00u);
    EXPECT_EQ(payload, kIdentification);
    // The next answer carries 0xFFFFFF04 and skips 0xFFFFFF02. The *ESE 5 command gives no answer,
    // and its effect shows in the "5" that *ESE? returns.
    ASSERT_EQ(hs::receive(sync, h, payload, 4096, Deadline::afterMs(2000)), VI_SUCCESS);
    EXPECT_EQ(h.parameter, 0xFFFFFF04u);
    EXPECT_EQ(payload, "5\n");
    tivarel::net::closeSocket(sync);
}

// A HiSLIP server that sends half of an answer, and the rest only once the
// client's read has timed out.
TEST(VisaHislip, AnswerCutOffByATimeOutIsCompletedByTheNextRead)
{
    namespace hs = tivarel::proto::hislip;
    using tivarel::net::Deadline;
    // A hand-written HiSLIP server on a port the system picks, so the test controls exactly when
    // each byte of the answer goes out.
    unsigned port = 0;
    int listener = tivarel::net::listenTcp("127.0.0.1", 0, port);
    ASSERT_GE(listener, 0);
    // The client sets this after its read times out, and the server waits for it before sending
    // the second half.
    std::atomic<bool> clientTimedOut{false};
    std::thread server([listener, &clientTimedOut] {
        // Waits up to 5 s for a connection and returns -1 if none comes. The sync channel is
        // accepted first, then the async one.
        auto acceptOne = [listener] {
            pollfd p{listener, POLLIN, 0};
            return ::poll(&p, 1, 5000) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
        };
        hs::Header h;
        std::string payload;
        // Handshake on the synchronous channel: read the Initialize message, then reply with
        // InitializeResponse.
        int sync = acceptOne();
        hs::receive(sync, h, payload, 4096, Deadline::afterMs(5000));
        hs::Header reply;
        reply.type = hs::InitializeResponse;
        reply.parameter = (0x0100u << 16) | 1;
        hs::send(sync, reply, {}, Deadline::afterMs(5000));
        // The second connection is the asynchronous channel. It is answered with
        // AsyncInitializeResponse and then with a maximum-message-size reply that carries an
        // 8-byte payload.
        int async = acceptOne();
        hs::receive(async, h, payload, 4096, Deadline::afterMs(5000));
        reply = hs::Header{};
        reply.type = hs::AsyncInitializeResponse;
        hs::send(async, reply, {}, Deadline::afterMs(5000));
        hs::receive(async, h, payload, 4096, Deadline::afterMs(5000));
        reply.type = hs::AsyncMaximumMessageSizeResponse;
        hs::send(async, reply, std::string("\0\0\0\0\0\x01\0\0", 8), Deadline::afterMs(5000));
        // h.parameter now holds the message ID of the query, which the answer header echoes.
        hs::receive(sync, h, payload, 4096, Deadline::afterMs(5000));  // the query
        unsigned char header[hs::kHeaderSize];
        // The header announces 10 payload bytes, but only "ABCDE" follows. The other 5, "FGHI\n",
        // are sent only after the client reports its time-out.
        hs::encodeHeader({hs::DataEnd, 0, h.parameter, 10}, header);
        tivarel::net::sendAll(sync, header, sizeof header, Deadline::afterMs(5000));
        tivarel::net::sendAll(sync, "ABCDE", 5, Deadline::afterMs(5000));
        waitUntil([&] { return clientTimedOut.load(); });
        tivarel::net::sendAll(sync, "FGHI\n", 5, Deadline::afterMs(5000));
        char rest;
        std::size_t got = 0;
        // Blocks until the client closes or 5 s pass, so the sockets stay open while the client is
        // still reading.
        tivarel::net::receiveSome(sync, &rest, 1, got, Deadline::afterMs(5000));  // until the client closes
        tivarel::net::closeSocket(sync);
        tivarel::net::closeSocket(async);
    });
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    std::string resource = "TCPIP::127.0.0.1::hislip0," + std::to_string(port) + "::INSTR";
    ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    // 100 ms is far shorter than the server's wait for clientTimedOut, so the first read must time
    // out with only half a message received.
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100);
    ViUInt32 count = 0;
    // The write status is not checked; the server's receive of the query paces the exchange.
    viWrite(vi, reinterpret_cast<ViConstBuf>("Q?\n"), 3, &count);
    char buffer[64] = {};
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_ERROR_TMO);
    // Only now does the server send the second half, and the longer time-out lets the next read
    // wait for it.
    clientTimedOut = true;
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000);
    // The five bytes taken before the time-out are kept and joined with the rest, so the read
    // returns all 10 bytes in order.
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(buffer, count), "ABCDEFGHI\n");
    // Closing the session ends the server's final receive, so the join below does not wait out the
    // full 5 s.
    viClose(rm);
    server.join();
    tivarel::net::closeSocket(listener);
}

TEST(SimulatorPortMapper, AnswersTheVxi11ProgramOverTcpAndUdp)
{
    // Opening over VXI-11 here goes through the port mapper, which gives the port of the core
    // channel.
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
    // GETPORT arguments: the VXI-11 core program and version, protocol 6 (TCP) and port 0.
    for (std::uint32_t v : {tivarel::proto::vxi11::kCoreProgram, tivarel::proto::vxi11::kCoreVersion, 6u, 0u})
        arguments.u32(v);
    // Transaction ID 42, port mapper program version 2, procedure 3 (GETPORT). decodeReply checks
    // that the reply carries the same ID.
    tivarel::proto::rpc::Call call{42, tivarel::proto::rpc::kPortmapperProgram, 2, 3, arguments.bytes()};
    std::string message = tivarel::proto::rpc::encodeCall(call);
    ASSERT_EQ(::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
              static_cast<ssize_t>(message.size()));
    pollfd p{fd, POLLIN, 0};
    // Waits up to 2 s for the one reply datagram, which is read in a single recv of at most 512
    // bytes.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char reply[512];
    ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
    std::string results;
    ASSERT_EQ(tivarel::proto::rpc::decodeReply(std::string(reply, static_cast<std::size_t>(n)), 42, results), VI_SUCCESS);
    tivarel::proto::XdrReader r(results);
    std::uint32_t core = 0;
    // A nonzero port means the mapper knows the VXI-11 core program over TCP.
    ASSERT_TRUE(r.u32(core));
    EXPECT_NE(core, 0u);
}

TEST(VisaResource, ParsesTheDescriptorsOfEachInterface)
{
    using R = tivarel::visa::Resource;
    // One expected outcome per descriptor. Host, port and device are compared only where the loop
    // below finds them meaningful.
    struct Case {
        const char* text;
        ViStatus status;
        R::Kind kind;
        R::Protocol protocol;
        const char* host;
        unsigned port;
        const char* device;
    };
    // The cases set these rules. An INSTR resource with no device gets inst0, and a port of 0
    // means none was given. Interface names match regardless of case. Brackets around IPv6
    // literals are stripped and a zone suffix is kept. A port above 65535, a non-numeric HiSLIP
    // port, an unclosed, empty or non-address bracket, an empty host, an unknown interface and the
    // empty string are rejected.
    const Case cases[] = {
        {"TCPIP::192.168.1.20::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "192.168.1.20", 0, "inst0"},
        {"TCPIP0::lab-sa::inst1::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "lab-sa", 0, "inst1"},
        {"tcpip::10.0.0.5::hislip0::instr", VI_SUCCESS, R::Kind::Instr, R::Protocol::Hislip, "10.0.0.5", 0, "hislip0"},
        {"TCPIP::127.0.0.1::hislip0,4999::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Hislip, "127.0.0.1", 4999, "hislip0"},
        {"TCPIP::127.0.0.1::5025::SOCKET", VI_SUCCESS, R::Kind::Socket, R::Protocol::RawSocket, "127.0.0.1", 5025, ""},
        {"TCPIP::127.0.0.1", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "127.0.0.1", 0, "inst0"},
        {"TCPIP::[::1]::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "::1", 0, "inst0"},
        {"TCPIP::[::1]::hislip0::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Hislip, "::1", 0, "hislip0"},
        {"TCPIP0::[fe80::1:2%eth0]::hislip0,4881::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Hislip, "fe80::1:2%eth0", 4881, "hislip0"},
        {"TCPIP::[::1]::5025::SOCKET", VI_SUCCESS, R::Kind::Socket, R::Protocol::RawSocket, "::1", 5025, ""},
        {"TCPIP::[2001:db8::7]::inst0::INSTR", VI_SUCCESS, R::Kind::Instr, R::Protocol::Vxi11, "2001:db8::7", 0, "inst0"},
        {"TCPIP::[::1::INSTR", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
        {"TCPIP::[lab-sa]::INSTR", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
        {"TCPIP::[]::INSTR", VI_ERROR_INV_RSRC_NAME, R::Kind::Unknown, R::Protocol::None, "", 0, ""},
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
        // ASSERT stops the whole loop at the first wrong status. Fields are checked only for
        // descriptors that parsed.
        ASSERT_EQ(tivarel::visa::parseResource(c.text, r), c.status);
        if (c.status != VI_SUCCESS)
            continue;
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.protocol, c.protocol);
        // GPIB and VKIB carry no network protocol, so host and port are skipped for them; the
        // device name is compared only for INSTR resources.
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
    // vi starts at 123, so the checks show that viOpen writes VI_NULL on failure rather than
    // leaving the value untouched.
    ViSession rm = VI_NULL, vi = 123;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    // GPIB and VKIB descriptors parse, but opening them gives VI_ERROR_RSRC_NFOUND.
    EXPECT_EQ(viOpen(rm, "GPIB::20::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    EXPECT_EQ(viOpen(rm, "VKIB::10.1.1.1::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    unsigned freePort = 0;
    // The same step as unusedPort: a port freed just now, so the socket connection is refused.
    int fd = tivarel::net::listenTcp("127.0.0.1", 0, freePort);
    tivarel::net::closeSocket(fd);  // nobody listens there now
    std::string socket = "TCPIP::127.0.0.1::" + std::to_string(freePort) + "::SOCKET";
    EXPECT_EQ(viOpen(rm, socket.c_str(), VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    // "1:2" is no port number, so parsing fails before any connection is tried.
    EXPECT_EQ(viOpen(rm, "TCPIP::127.0.0.1::1:2::SOCKET", VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    // A closed resource manager is no longer a valid object, so a second close is refused.
    EXPECT_EQ(viClose(rm), VI_ERROR_INV_OBJECT);
}

// Each way an opening can fail has its own status and reason in words.
TEST(VisaOpen, EachConnectionFailureSaysWhatFailed)
{
    namespace hs = tivarel::proto::hislip;
    namespace rpc = tivarel::proto::rpc;
    using tivarel::net::Deadline;
    // A HiSLIP server that ends the session at once with a fatal error.
    auto fatalError = [](std::uint8_t code, std::string text) {
        // Handler for one connection. It waits for the client's first message, then answers with
        // FatalError, with code in the control byte and text as payload. If the first receive
        // fails it returns without replying.
        return [code, text](int fd) {
            hs::Header h;
            std::string payload;
            if (hs::receive(fd, h, payload, 4096, Deadline::afterMs(5000)) != VI_SUCCESS)
                return;
            hs::Header fatal;
            fatal.type = hs::FatalError;
            fatal.control = code;
            hs::send(fd, fatal, text, Deadline::afterMs(5000));
        };
    };
    // Codes 4 and 3 must map to different VISA statuses, busy and I/O error, as the cases below
    // expect.
    HostileServer tooManyClients(fatalError(4, "Too many clients"));
    HostileServer badSequence(fatalError(3, "Expected Initialize"));
    // A server that takes the connection and never says a word.
    HostileServer silent([](int fd) {
        char buffer[256];
        std::size_t got = 0;
        while (tivarel::net::receiveSome(fd, buffer, sizeof buffer, got, Deadline::afterMs(30000)) == VI_SUCCESS) {
        }
    });
    // An ONC RPC port mapper that answers GETPORT with a fixed port.
    auto portMapper = [](const std::atomic<unsigned>& port) {
        return [&port](int fd) {
            std::string message;
            rpc::Call call;
            // Reads one record-marked RPC call. A failed read or an undecodable call ends the
            // handler with no reply.
            if (rpc::receiveRecord(fd, message, 65536, Deadline::afterMs(5000)) != VI_SUCCESS ||
                !rpc::decodeCall(message, call))
                return;
            tivarel::proto::XdrWriter w;
            // Replies with the port held in the atomic, whatever program was asked for. A port of
            // 0 tells the client the service is not registered.
            w.u32(port);
            rpc::sendRecord(fd, rpc::encodeReply(call.xid, w.bytes()), Deadline::afterMs(5000));
        };
    };
    // A VXI-11 core channel whose create_link reports an error.
    std::atomic<std::int32_t> linkError{3};
    // Answers the first RPC call with an error word taken from linkError followed by three zero
    // words, so create_link fails with whichever error the current case sets.
    HostileServer core([&linkError](int fd) {
        std::string message;
        rpc::Call call;
        if (rpc::receiveRecord(fd, message, 65536, Deadline::afterMs(5000)) != VI_SUCCESS || !rpc::decodeCall(message, call))
            return;
        tivarel::proto::XdrWriter w;
        for (std::uint32_t v : {static_cast<std::uint32_t>(linkError.load()), 0u, 0u, 0u})
            w.u32(v);
        rpc::sendRecord(fd, rpc::encodeReply(call.xid, w.bytes()), Deadline::afterMs(5000));
    });
    // mapper points clients at core, while emptyMapper answers 0 to every request.
    std::atomic<unsigned> corePort{core.port()};
    std::atomic<unsigned> noService{0};
    HostileServer mapper(portMapper(corePort));
    HostileServer emptyMapper(portMapper(noService));
    // Without these listeners the cases would fail for the wrong reason.
    ASSERT_TRUE(silent.listening() && mapper.listening() && core.listening());

    // portMapperPort names the mapper for VXI-11 cases through the environment. reason is a
    // substring that must appear in the last open error.
    struct Case {
        const char* name;
        std::string resource;
        unsigned portMapperPort;  // 0: none needed
        std::int32_t linkError;
        ViStatus status;
        const char* reason;
    };
    auto hislip = [](unsigned port) { return "TCPIP::127.0.0.1::hislip0," + std::to_string(port) + "::INSTR"; };
    // Worked path for "create_link refused": the mapper answers GETPORT with core's port, core
    // replies with error 3, and viOpen maps that to VI_ERROR_RSRC_NFOUND. The same path with error
    // 9 gives VI_ERROR_RSRC_BUSY.
    const Case cases[] = {
        {"refused", "TCPIP::127.0.0.1::" + std::to_string(unusedPort()) + "::SOCKET", 0, 0, VI_ERROR_RSRC_NFOUND,
         "refused the connection"},
        {"unknown host", "TCPIP::no-such-host.invalid::5025::SOCKET", 0, 0, VI_ERROR_RSRC_NFOUND,
         "The host name \"no-such-host.invalid\" is not known"},
        {"HiSLIP busy", hislip(tooManyClients.port()), 0, 0, VI_ERROR_RSRC_BUSY,
         "fatal error 4 (server refused the connection: maximum number of clients exceeded): \"Too many clients\""},
        {"HiSLIP fatal error", hislip(badSequence.port()), 0, 0, VI_ERROR_IO,
         "fatal error 3 (invalid initialization sequence): \"Expected Initialize\""},
        {"HiSLIP server silent", hislip(silent.port()), 0, 0, VI_ERROR_TMO,
         "did not answer the HiSLIP Initialize within the time-out"},
        {"no port mapper", "TCPIP::127.0.0.1::inst0::INSTR", unusedPort(), 0, VI_ERROR_RSRC_NFOUND,
         "No VXI-11 port mapper: 127.0.0.1 port"},
        {"port mapper without VXI-11", "TCPIP::127.0.0.1::inst0::INSTR", emptyMapper.port(), 0, VI_ERROR_RSRC_NFOUND,
         "knows no VXI-11 instrument service"},
        {"create_link refused", "TCPIP::127.0.0.1::inst3::INSTR", mapper.port(), 3, VI_ERROR_RSRC_NFOUND,
         "refused the VXI-11 link to \"inst3\": error 3 (device not accessible)"},
        {"create_link out of resources", "TCPIP::127.0.0.1::inst0::INSTR", mapper.port(), 9, VI_ERROR_RSRC_BUSY,
         "error 9 (out of resources)"},
        {"not a descriptor", "TCPIP::127.0.0.1::1:2::SOCKET", 0, 0, VI_ERROR_INV_RSRC_NAME, "is no VISA resource"},
        {"VKIB without a VISA library", "VKIB::10.1.1.1::INSTR", 0, 0, VI_ERROR_RSRC_NFOUND,
         "VKIB resources need a VISA library"},
    };
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set only for cases that give a port, so an earlier value stays in place
        // for the cases that need none.
        if (c.portMapperPort)
            ::setenv("TIVAREL_VXI11_PORTMAPPER_PORT", std::to_string(c.portMapperPort).c_str(), 1);
        // Atomic because core's handler reads it from another thread.
        linkError = c.linkError;
        ViSession vi = 123;
        EXPECT_EQ(viOpen(rm, c.resource.c_str(), VI_NULL, VI_NULL, &vi), c.status);
        EXPECT_EQ(vi, VI_NULL);
        ViChar reason[512] = {};
        // The last open error returns the same status the open gave, together with its reason in
        // words.
        EXPECT_EQ(tivarelViLastOpenError(reason, sizeof reason), c.status);
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
    }
    viClose(rm);
}

// A name server that does not answer holds the system resolver for tens of
// seconds. Opening a resource by host name ends with the open time-out
// instead, and an abort ends the look-up at once; a name the resolver does
// answer still connects.
std::atomic<bool> g_nameServerAnswers{false};
// Counts calls to the lookup hook, so the test can tell whether an open resolved a name.
std::atomic<int> g_lookups{0};

int unansweredLookup(const char* host, const char* service, const addrinfo* hints, addrinfo** list)
{
    ++g_lookups;
    for (int i = 0; i < 1000 && !g_nameServerAnswers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ::getaddrinfo(std::strcmp(host, "analyzer.lab.test") == 0 ? "127.0.0.1" : host, service, hints, list);
}

TEST(VisaOpen, AHostNameTheResolverHoldsEndsWithTheTimeOutOrAnAbort)
{
    using tivarel::net::Deadline;
    // Every host lookup now goes through unansweredLookup until the hook is cleared at the end of
    // the test.
    tivarel::net::setHostLookupForTests(&unansweredLookup);
    g_nameServerAnswers = false;

    ViSession rm = VI_NULL, vi = 123;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    auto start = std::chrono::steady_clock::now();
    // The hook holds the name for 10 s, so the open must end earlier with VI_ERROR_TMO, which the
    // 8 s bound below checks.
    EXPECT_EQ(viOpen(rm, "TCPIP::analyzer.lab.test::5025::SOCKET", VI_NULL, VI_NULL, &vi), VI_ERROR_TMO);
    // The resolver would have held it ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ViChar reason[512] = {};
    tivarelViLastOpenError(reason, sizeof reason);
    EXPECT_NE(std::string(reason).find("The host name \"analyzer.lab.test\" was not looked up within the time-out"),
              std::string::npos)
        << reason;

    // Triggered from another thread after 100 ms, to end a lookup that has no time limit at all.
    tivarel::net::Interrupter interrupter;
    std::thread stop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        interrupter.trigger();
    });
    ViStatus status = VI_SUCCESS;
    start = std::chrono::steady_clock::now();
    // connectTcp reports failure as -1 and puts the VISA status in its out parameter.
    EXPECT_EQ(tivarel::net::connectTcp("analyzer.lab.test", 5025, Deadline::never(&interrupter), status), -1);
    EXPECT_EQ(status, VI_ERROR_ABORT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    stop.join();

    // Once the name server answers, the name leads to the analyzer.
    g_nameServerAnswers = true;
    // With the flag set the hook returns at once, and the name resolves to the loopback address
    // where this analyzer listens.
    SimulatedAnalyzer analyzer;
    std::string resource = "TCPIP::analyzer.lab.test::" + std::to_string(analyzer.ports().socket) + "::SOCKET";
    // Opening by name must call the hook at least once.
    int before = g_lookups;
    ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    EXPECT_GT(g_lookups, before);
    // Addresses in digits are never looked up.
    before = g_lookups;
    ViSession numeric = VI_NULL;
    // The same analyzer through its numeric resource string; the lookup count must not change.
    ASSERT_EQ(viOpen(rm, analyzer.resource(Transport::Socket).c_str(), VI_NULL, VI_NULL, &numeric), VI_SUCCESS);
    EXPECT_EQ(g_lookups, before);
    viClose(numeric);
    viClose(vi);
    viClose(rm);
    // Restores the normal resolver for later tests.
    tivarel::net::setHostLookupForTests(nullptr);
}

// IPv6 literal addresses in brackets, on all three transports.
TEST(VisaOpen, Ipv6LoopbackOnEachTransport)
{
    unsigned probe = 0;
    // Probe: if ::1 cannot be bound, the test is skipped rather than failed.
    int fd = tivarel::net::listenTcp("::1", 0, probe);
    if (fd < 0)
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    tivarel::net::closeSocket(fd);
    tivarel::sim::Options options;
    // The whole analyzer listens on ::1, and its port mapper port is published through the
    // environment for the VXI-11 open.
    options.address = "::1";
    SimulatedAnalyzer analyzer(options);
    auto ports = analyzer.ports();
    ::setenv("TIVAREL_VXI11_PORTMAPPER_PORT", std::to_string(ports.portmapper).c_str(), 1);
    // One descriptor per transport. The VXI-11 one gives no port, because the mapper supplies it.
    const std::string resources[] = {
        "TCPIP::[::1]::" + std::to_string(ports.socket) + "::SOCKET",
        "TCPIP::[::1]::hislip0," + std::to_string(ports.hislip) + "::INSTR",
        "TCPIP::[::1]::inst0::INSTR",
    };
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    for (const std::string& resource : resources) {
        SCOPED_TRACE(resource);
        ViSession vi = VI_NULL;
        ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
        ViChar name[VI_FIND_BUFLEN] = {};
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
        // The stored resource name starts with TCPIP0::, with the board number filled in although
        // the descriptor said plain TCPIP, and keeps the brackets around the address.
        EXPECT_EQ(std::string(name).rfind("TCPIP0::[::1]::", 0), 0u) << name;
        ViUInt32 count = 0;
        ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &count), VI_SUCCESS);
        char buffer[128] = {};
        ASSERT_GE(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer - 1, &count), VI_SUCCESS);
        EXPECT_EQ(std::string(buffer, count), kIdentification);
        viClose(vi);
    }
    viClose(rm);
}

TEST(VisaStatus, DescriptionsComeFromTheStandardTexts)
{
    // A buffer of VI_FIND_BUFLEN characters, the size that viStatusDesc writes into.
    ViChar text[VI_FIND_BUFLEN];
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    EXPECT_EQ(viStatusDesc(VI_NULL, VI_ERROR_RSRC_NFOUND, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Insufficient location information or the device or resource is not present in the system.");
    // A code not in the table returns the warning VI_WARN_UNKNOWN_STATUS and a text that quotes
    // the value in hexadecimal.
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
    // The implementation version is read-only: it reads as 0x00200000, and setting it fails with
    // VI_ERROR_ATTR_READONLY.
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_IMPL_VERSION, &version), VI_SUCCESS);
    EXPECT_EQ(version, 0x00200000u);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_RSRC_IMPL_VERSION, 1), VI_ERROR_ATTR_READONLY);
    // Sets both buffers in one call, after which the read buffer size reads back as 4000.
    EXPECT_EQ(viSetBuf(vi, VI_READ_BUF | VI_WRITE_BUF, 4000), VI_SUCCESS);
    ViUInt32 size = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_SIZE, &size), VI_SUCCESS);
    EXPECT_EQ(size, 4000u);
    // VI_TMO_INFINITE is stored and read back unchanged, not converted.
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    ViUInt32 timeout = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, VI_TMO_INFINITE);
    ViUInt16 type = 0;
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    // An attribute ID this session does not support is refused with VI_ERROR_NSUP_ATTR.
    EXPECT_EQ(viSetAttribute(vi, 0x3FFF7777u, 1), VI_ERROR_NSUP_ATTR);
    // Closing the resource manager closes its instrument sessions.
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    // vi was opened under rm, so once rm is closed vi is no longer a valid object.
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_ERROR_INV_OBJECT);
}

}  // namespace
