// Fuzz target for everything the driver parses from an instrument or a
// network peer: trace answers (blocks and ASCII), identification and error
// answers, HiSLIP headers, ONC RPC replies and calls, resource descriptors
// and option expressions. The first byte picks the parser.
#include "engine.h"
#include "protocol.h"
#include "transport.h"
#include "vkspecan_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads end at the end of the data (END), or, like a raw socket, only at a
// count, the end of the data reading as a time-out.
class MemorySource final : public tivarel::vkspecan::ByteSource {
public:
    MemorySource(const char* data, std::size_t size, bool hasEnd) : data_(data), size_(size), hasEnd_(hasEnd) {}
    // Copies at most count bytes from position_ on; with nothing left it returns a time-out with
    // received 0. With END, only the read that delivers the last byte succeeds and earlier ones
    // report MAX_CNT; without END, a full count reports MAX_CNT and a short read a time-out. For
    // 10 bytes read 4 at a time the statuses run MAX_CNT, MAX_CNT, then SUCCESS with END or TMO
    // without.
    ViStatus read(char* buffer, ViUInt32 count, ViUInt32& received) override
    {
        received = 0;
        if (position_ == size_)
            return VI_ERROR_TMO;
        std::size_t n = count < size_ - position_ ? count : size_ - position_;
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        received = static_cast<ViUInt32>(n);
        if (!hasEnd_)
            return n == count ? VI_SUCCESS_MAX_CNT : VI_ERROR_TMO;
        return position_ == size_ ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }
    // Skips past the next newline; with none left the position ends at the data's end and the call
    // times out.
    ViStatus discardLine() override
    {
        while (position_ < size_)
            if (data_[position_++] == '\n')
                return VI_SUCCESS;
        return VI_ERROR_TMO;
    }

    bool delimitsMessages() const override { return hasEnd_; }

private:
    const char* data_;
    std::size_t size_;
    bool hasEnd_;
    std::size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Byte 0 picks the parser, bytes 1 and 2 feed cases 0 and 3, and the parsers see only the
    // bytes that follow.
    if (size < 3)
        return 0;
    const char* text = reinterpret_cast<const char*>(data) + 3;
    std::size_t length = size - 3;
    std::string input(text, length);
    switch (data[0] % 7) {
    case 0: {
        // Big-endian count from bytes 1 and 2, 0 to 65535: bytes 0x01 0x00 give 256, which also
        // sizes the buffer handed to the parser.
        ViInt32 arrayLength = (data[1] << 8) | data[2];
        std::vector<ViReal64> values(static_cast<std::size_t>(arrayLength));
        ViInt32 points = 0;
        // Selector bytes 0 and 7 both land in this case; the parity of the quotient decides
        // whether the data ends with END.
        MemorySource source(text, length, (data[0] / 7) % 2 == 0);
        std::string failure;
        ViStatus st = tivarel::vkspecan::readTraceData(source, arrayLength, &points, values.data(), &failure);
        // A success must never report a negative point count.
        if (st >= 0 && points < 0)
            __builtin_trap();
        if (st == VK_ERROR_UNEXPECTED_RESPONSE && failure.empty())  // a refusal always says why
            __builtin_trap();
        break;
    }
    case 1: {
        tivarel::vkspecan::Identification id;
        tivarel::vkspecan::parseIdentification(input, id);
        ViInt32 code = 0;
        std::string message;
        if (tivarel::vkspecan::parseErrorResponse(input, code, message) && message.size() > 256)
            __builtin_trap();
        break;
    }
    case 2: {
        if (length < tivarel::proto::hislip::kHeaderSize)
            break;
        tivarel::proto::hislip::Header header;
        // Only a header that decodes must re-encode to the very same bytes.
        if (tivarel::proto::hislip::decodeHeader(reinterpret_cast<const unsigned char*>(text), header)) {
            unsigned char again[tivarel::proto::hislip::kHeaderSize];
            tivarel::proto::hislip::encodeHeader(header, again);
            if (std::memcmp(again, text, sizeof again) != 0)
                __builtin_trap();
        }
        break;
    }
    case 3: {
        std::string results;
        std::uint32_t xid = (std::uint32_t(data[1]) << 8) | data[2];
        // On success the results are read as an error, a reason and an opaque payload; a payload
        // larger than the 1 << 20 limit given to opaque traps.
        if (tivarel::proto::rpc::decodeReply(input, xid, results) == VI_SUCCESS) {
            tivarel::proto::XdrReader reader(results);
            std::int32_t error = 0;
            std::uint32_t reason = 0;
            std::string payload;
            if (reader.i32(error) && reader.u32(reason) && reader.opaque(payload, 1 << 20) && payload.size() > (1u << 20))
                __builtin_trap();
        }
        break;
    }
    case 4: {
        tivarel::proto::rpc::Call call;
        tivarel::proto::rpc::decodeCall(input, call);
        break;
    }
    case 5: {
        tivarel::visa::Resource resource;
        tivarel::visa::parseResource(input, resource);
        break;
    }
    case 6: {
        // The requirement is the text before the first newline and the options the text after it;
        // without a newline the options are empty.
        std::size_t split = input.find('\n');
        std::string requirement = input.substr(0, split);
        std::string options = split == std::string::npos ? "" : input.substr(split + 1);
        Vk_OptionsPresent(requirement, "ZRV", options);
        break;
    }
    }
    return 0;
}
