// The record and message receivers of the LAN protocols: a message cut off
// by a time-out is received whole by the next call, so the connection stays
// in step; what follows a message stays for the next one.
#include "protocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

using tivarel::net::Deadline;
namespace hislip = tivarel::proto::hislip;
namespace rpc = tivarel::proto::rpc;

namespace {

// Two connected stream sockets: the test writes on one, the receiver reads the other.
struct Pipe {
    Pipe() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void put(const std::string& bytes) const
    {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int reader() const { return fds[0]; }
    int fds[2] = {-1, -1};
};

std::string recordMark(std::size_t length, bool last)
{
    std::uint32_t word = static_cast<std::uint32_t>(length) | (last ? 0x80000000u : 0);
    return {static_cast<char>(word >> 24), static_cast<char>(word >> 16), static_cast<char>(word >> 8),
            static_cast<char>(word)};
}

TEST(RecordReceiver, RecordsInPiecesFragmentsAndCutOffByATimeOut)
{
    Pipe pipe;
    rpc::RecordReceiver receiver;
    std::string message;
    // Two records in one write, the second cut in the middle of its mark.
    const std::string first = "first record", second(70000, 'x');
    std::string both = recordMark(first.size(), true) + first + recordMark(second.size(), true) + second;
    pipe.put(both.substr(0, first.size() + 6));
    ASSERT_EQ(receiver.receive(pipe.reader(), message, 1 << 20, Deadline::afterMs(1000)), VI_SUCCESS);
    EXPECT_EQ(message, first);
    EXPECT_EQ(receiver.receive(pipe.reader(), message, 1 << 20, Deadline::afterMs(20)), VI_ERROR_TMO);
    pipe.put(both.substr(first.size() + 6, 30000));  // the body comes in part
    EXPECT_EQ(receiver.receive(pipe.reader(), message, 1 << 20, Deadline::afterMs(20)), VI_ERROR_TMO);
    pipe.put(both.substr(first.size() + 6 + 30000));
    ASSERT_EQ(receiver.receive(pipe.reader(), message, 1 << 20, Deadline::afterMs(1000)), VI_SUCCESS);
    EXPECT_EQ(message, second);

    // A record of two fragments; a record longer than allowed is refused.
    pipe.put(recordMark(3, false) + "abc" + recordMark(2, true) + "de");
    ASSERT_EQ(receiver.receive(pipe.reader(), message, 1 << 20, Deadline::afterMs(1000)), VI_SUCCESS);
    EXPECT_EQ(message, "abcde");
    pipe.put(recordMark(100, true) + std::string(100, 'y'));
    EXPECT_EQ(receiver.receive(pipe.reader(), message, 99, Deadline::afterMs(1000)), VI_ERROR_IO);
}

TEST(HislipReceiver, MessagesInPiecesAndCutOffByATimeOut)
{
    Pipe pipe;
    hislip::Receiver receiver;
    auto encoded = [](std::uint8_t type, std::uint32_t id, const std::string& payload) {
        hislip::Header h{type, 0, id, payload.size()};
        unsigned char header[hislip::kHeaderSize];
        hislip::encodeHeader(h, header);
        return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
    };
    const std::string big(100000, 'z');
    std::string stream = encoded(hislip::DataEnd, 7, "0\n") + encoded(hislip::DataEnd, 9, big);
    pipe.put(stream.substr(0, 18 + 10));  // the first message and part of the second header
    hislip::Header h;
    std::string payload;
    ASSERT_EQ(receiver.receive(pipe.reader(), h, payload, 1 << 20, Deadline::afterMs(1000)), VI_SUCCESS);
    EXPECT_EQ(h.parameter, 7u);
    EXPECT_EQ(payload, "0\n");
    EXPECT_EQ(receiver.receive(pipe.reader(), h, payload, 1 << 20, Deadline::afterMs(20)), VI_ERROR_TMO);
    pipe.put(stream.substr(28, 50000));
    EXPECT_EQ(receiver.receive(pipe.reader(), h, payload, 1 << 20, Deadline::afterMs(20)), VI_ERROR_TMO);
    pipe.put(stream.substr(28 + 50000));
    ASSERT_EQ(receiver.receive(pipe.reader(), h, payload, 1 << 20, Deadline::afterMs(1000)), VI_SUCCESS);
    EXPECT_EQ(h.type, hislip::DataEnd);
    EXPECT_EQ(h.parameter, 9u);
    EXPECT_EQ(payload, big);
    // A payload longer than allowed, and a header without the prologue.
    pipe.put(encoded(hislip::Data, 11, std::string(300, 'a')));
    EXPECT_EQ(receiver.receive(pipe.reader(), h, payload, 299, Deadline::afterMs(1000)), VI_ERROR_IO);
    hislip::Receiver fresh;
    pipe.put(std::string("XS") + std::string(14, '\0'));
    EXPECT_EQ(fresh.receive(pipe.reader(), h, payload, 1 << 20, Deadline::afterMs(1000)), VI_ERROR_IO);
}

}  // namespace
