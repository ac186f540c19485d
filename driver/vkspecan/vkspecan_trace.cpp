// Trace answers and the other instrument responses the driver parses. Every
// length the instrument announces is checked before it is used.
#include "vkspecan_internal.h"

#include "numbers.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tivarel::vkspecan {

namespace {

// A binary block is read and converted in pieces of this size (a whole number of values).
constexpr std::size_t kBlockPieceBytes = 32 * 1024;

float littleEndianFloat(const unsigned char* p)
{
    std::uint32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    if constexpr (std::endian::native == std::endian::big)
        bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

void storeBlockValues(const std::vector<char>& block, std::size_t byteCount, ViInt32 arrayLength, ViReal64 values[])
{
    std::size_t points = byteCount / 4;
    std::size_t stored = arrayLength > 0 ? std::min(points, static_cast<std::size_t>(arrayLength)) : 0;
    auto bytes = reinterpret_cast<const unsigned char*>(block.data());
    for (std::size_t i = 0; i < stored; ++i)
        values[i] = littleEndianFloat(bytes + 4 * i);
}

// A text token of an ASCII trace as a number; false when it is not one.
bool parseNumber(std::string token, ViReal64& value)
{
    std::size_t first = token.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    token.erase(0, first);
    token.erase(token.find_last_not_of(" \t\r\n") + 1);
    const char* end = nullptr;
    return tivarel::engine::parseReal(token.c_str(), value, &end) && *end == '\0';
}

ViStatus readIndefiniteBlock(ByteSource& source, ViInt32 arrayLength, ViInt32* actualPoints, ViReal64 values[])
{
    // Data up to the end of the response; the final line feed is the terminator.
    std::vector<char> block;
    ViStatus st = VI_SUCCESS;
    for (;;) {
        std::size_t old = block.size();
        block.resize(old + 65536);
        ViUInt32 got = 0;
        st = source.read(block.data() + old, 65536, got);
        block.resize(old + got);
        if (st < 0)
            return st == VI_ERROR_TMO ? VK_ERROR_UNEXPECTED_RESPONSE : st;
        if (st != VI_SUCCESS_MAX_CNT)
            break;
        if (block.size() > kMaxTraceBlockBytes)
            return VK_ERROR_UNEXPECTED_RESPONSE;
    }
    std::size_t size = block.size();
    if (size > 0 && block[size - 1] == '\n')
        --size;
    storeBlockValues(block, size, arrayLength, values);
    *actualPoints = static_cast<ViInt32>(size / 4);
    return VI_SUCCESS;
}

}  // namespace

ViStatus readTraceData(ByteSource& source, ViInt32 arrayLength, ViInt32* actualPoints, ViReal64 values[])
{
    if (!actualPoints || (arrayLength > 0 && !values))
        return VK_ERROR_INVALID_PARAMETER;
    char first = 0;
    ViUInt32 got = 0;
    ViStatus st = source.read(&first, 1, got);
    if (st < 0)
        return st;
    if (got != 1)
        return VK_ERROR_UNEXPECTED_RESPONSE;

    if (first == '#') {
        source.beginBinary();
        char digit = 0;
        if (st != VI_SUCCESS_MAX_CNT)
            return VK_ERROR_UNEXPECTED_RESPONSE;  // the response ended after "#"
        if ((st = source.read(&digit, 1, got)) < 0)
            return st == VI_ERROR_TMO ? VK_ERROR_UNEXPECTED_RESPONSE : st;
        if (got != 1 || digit < '0' || digit > '9')
            return VK_ERROR_UNEXPECTED_RESPONSE;
        if (digit == '0') {
            if (st != VI_SUCCESS_MAX_CNT)
                return VK_ERROR_UNEXPECTED_RESPONSE;
            return readIndefiniteBlock(source, arrayLength, actualPoints, values);
        }
        char lengthText[10] = {};
        ViUInt32 digits = static_cast<ViUInt32>(digit - '0');
        if (st != VI_SUCCESS_MAX_CNT)
            return VK_ERROR_UNEXPECTED_RESPONSE;
        if ((st = source.read(lengthText, digits, got)) < 0)
            return st == VI_ERROR_TMO ? VK_ERROR_UNEXPECTED_RESPONSE : st;
        if (got != digits)
            return VK_ERROR_UNEXPECTED_RESPONSE;
        std::size_t length = 0;
        for (ViUInt32 i = 0; i < digits; ++i) {
            if (lengthText[i] < '0' || lengthText[i] > '9')
                return VK_ERROR_UNEXPECTED_RESPONSE;
            length = length * 10 + static_cast<std::size_t>(lengthText[i] - '0');
        }
        if (length > kMaxTraceBlockBytes)
            return VK_ERROR_UNEXPECTED_RESPONSE;
        if (length > 0 && st != VI_SUCCESS_MAX_CNT)
            return VK_ERROR_UNEXPECTED_RESPONSE;  // header announced data, response already ended
        // The block is converted piece by piece as it is read: no buffer of
        // its size, and each piece is converted while it is in the cache.
        std::size_t stored = arrayLength > 0 ? std::min(length / 4, static_cast<std::size_t>(arrayLength)) : 0;
        unsigned char piece[kBlockPieceBytes + 4];
        std::size_t held = 0;  // bytes of a value split between two pieces
        std::size_t converted = 0;
        std::size_t total = 0;
        while (total < length) {
            auto wanted = static_cast<ViUInt32>(std::min(kBlockPieceBytes, length - total));
            st = source.read(reinterpret_cast<char*>(piece) + held, wanted, got);
            total += got;
            if (st < 0)
                return st == VI_ERROR_TMO ? VK_ERROR_UNEXPECTED_RESPONSE : st;
            held += got;
            std::size_t whole = held / 4;
            std::size_t now = std::min(whole, stored - converted);
            ViReal64* out = values + converted;
            for (std::size_t i = 0; i < now; ++i)
                out[i] = littleEndianFloat(piece + 4 * i);
            converted += now;
            std::memmove(piece, piece + 4 * whole, held - 4 * whole);
            held -= 4 * whole;
            if (total < length && st != VI_SUCCESS_MAX_CNT)
                return VK_ERROR_UNEXPECTED_RESPONSE;  // the response ended early: a short block
        }
        if (st == VI_SUCCESS_MAX_CNT || length == 0) {
            ViStatus rest = source.discardLine();
            if (rest < 0)
                return rest;
        }
        *actualPoints = static_cast<ViInt32>(length / 4);
        // A complete block is a success, even when its last read reported a full count.
        return VI_SUCCESS;
    }

    // ASCII: the first value byte by byte, then the rest of the answer.
    std::string firstToken(1, first);
    char last = first;
    bool ended = st != VI_SUCCESS_MAX_CNT;
    while (!ended && last != ',' && last != '\r' && last != '\n') {
        if (firstToken.size() > 64)
            return VK_ERROR_UNEXPECTED_RESPONSE;
        if ((st = source.read(&last, 1, got)) < 0)
            return st;
        if (got != 1)
            return VK_ERROR_UNEXPECTED_RESPONSE;
        firstToken += last;
        ended = st != VI_SUCCESS_MAX_CNT;
    }
    std::vector<std::string> tokens;
    if (!firstToken.empty() && (last == ',' || last == '\r' || last == '\n'))
        firstToken.pop_back();
    tokens.push_back(firstToken);
    if (last == ',' && !ended) {
        std::string rest;
        char chunk[4096];
        do {
            if ((st = source.read(chunk, sizeof chunk, got)) < 0)
                return st;
            rest.append(chunk, got);
            if (rest.size() > kMaxAsciiTraceBytes)
                return VK_ERROR_UNEXPECTED_RESPONSE;
        } while (st == VI_SUCCESS_MAX_CNT);
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = rest.find(',', start);
            tokens.push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    } else if (last == ',') {
        return VK_ERROR_UNEXPECTED_RESPONSE;  // the answer ended after a separator
    }
    std::size_t count = 0;
    for (const std::string& token : tokens) {
        ViReal64 value = 0;
        if (!parseNumber(token, value))
            return VK_ERROR_UNEXPECTED_RESPONSE;
        if (count < static_cast<std::size_t>(std::max<ViInt32>(arrayLength, 0)))
            values[count] = value;
        ++count;
    }
    *actualPoints = static_cast<ViInt32>(count);
    return VI_SUCCESS;
}

bool parseIdentification(const std::string& answer, Identification& id)
{
    id = Identification{};
    std::vector<char> manufacturer(answer.size() + 1), modelField(answer.size() + 1), firmware(258);
    int fields = std::sscanf(answer.c_str(), "%[^,], %[^,],%*[^,], %256[^\n]", manufacturer.data(), modelField.data(),
                             firmware.data());
    if (fields < 2)
        return false;
    id.manufacturer = manufacturer.data();
    id.modelField = modelField.data();
    if (fields >= 3)
        id.firmware = firmware.data();
    while (!id.firmware.empty() && (id.firmware.back() == '\r' || id.firmware.back() == ' '))
        id.firmware.pop_back();
    std::vector<char> model(id.modelField.size() + 1);
    if (std::sscanf(id.modelField.c_str(), "%[^-0-9]", model.data()) == 1)
        id.model = model.data();
    return true;
}

bool parseErrorResponse(const std::string& answer, ViInt32& code, std::string& message)
{
    long value = 0;
    char text[257] = {};
    if (std::sscanf(answer.c_str(), "%ld,\"%256[^\"]", &value, text) != 2)
        return false;
    code = static_cast<ViInt32>(value);
    message = text;
    return true;
}

}  // namespace tivarel::vkspecan
