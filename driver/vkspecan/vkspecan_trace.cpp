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

// Reads four bytes through memcpy, so p needs no alignment, and swaps them only on a big-endian
// host; the bits are then taken as an IEEE 754 single without any numeric conversion.
float littleEndianFloat(const unsigned char* p)
{
    std::uint32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    if constexpr (std::endian::native == std::endian::big)
        bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

// Converts the first byteCount bytes of block into at most arrayLength values. A trailing
// remainder of one to three bytes is ignored: 10 bytes give 2 values.
void storeBlockValues(const std::vector<char>& block, std::size_t byteCount, ViInt32 arrayLength, ViReal64 values[])
{
    std::size_t points = byteCount / 4;
    // An arrayLength of zero or less stores nothing, so values may then be null.
    std::size_t stored = arrayLength > 0 ? std::min(points, static_cast<std::size_t>(arrayLength)) : 0;
    auto bytes = reinterpret_cast<const unsigned char*>(block.data());
    for (std::size_t i = 0; i < stored; ++i)
        values[i] = littleEndianFloat(bytes + 4 * i);
}

// A text token of an ASCII trace as a number; false when it is not one.
bool parseNumber(std::string token, ViReal64& value)
{
    // A token that is empty or holds only white space is no number. This also refuses the empty
    // token between two adjacent commas.
    std::size_t first = token.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    token.erase(0, first);
    // This cannot be npos here, because a non-blank character was found above.
    token.erase(token.find_last_not_of(" \t\r\n") + 1);
    const char* end = nullptr;
    // The parse must consume the whole trimmed token: "1.5x" leaves end on 'x' and is refused.
    return tivarel::engine::parseReal(token.c_str(), value, &end) && *end == '\0';
}

// A failure and, when the caller wants it, what was wrong.
ViStatus fail(std::string* failure, ViStatus status, const std::string& what)
{
    // The status is returned unchanged, so every caller can write return fail(...) in one step.
    if (failure)
        *failure = what;
    return status;
}

// Text from the instrument as it appears in a failure: quoted, printable.
std::string shown(const char* text, std::size_t size)
{
    std::string out = "\"";
    // At most 40 bytes are quoted; "..." before the closing quote marks a longer text.
    for (std::size_t i = 0; i < size && i < 40; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            // A byte outside printable ASCII appears as \xNN, so a line feed shows as \x0A. Five
            // characters and the null fit in the 8-byte buffer.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + (size > 40 ? "...\"" : "\"");
}

ViStatus readIndefiniteBlock(ByteSource& source, ViInt32 arrayLength, ViInt32* actualPoints, ViReal64 values[],
                             std::string* failure)
{
    // Data up to the end of the response; the final line feed is the terminator.
    std::vector<char> block;
    ViStatus st = VI_SUCCESS;
    for (;;) {
        std::size_t old = block.size();
        // The buffer grows by 64 KiB per read and is then cut back to what actually arrived. It
        // therefore holds exactly the received bytes.
        block.resize(old + 65536);
        ViUInt32 got = 0;
        st = source.read(block.data() + old, 65536, got);
        block.resize(old + got);
        if (st < 0)
            return fail(failure, st,
                        (st == VI_ERROR_TMO ? "timed out after " : "reading failed after ") +
                            std::to_string(block.size()) + " bytes of an indefinite-length block (#0).");
        // Any status but a full count means the response ended with this read.
        if (st != VI_SUCCESS_MAX_CNT)
            break;
        // This is checked only after a full read, so a response that keeps coming is stopped once
        // it passes the limit instead of growing without end.
        if (block.size() > kMaxTraceBlockBytes)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "an indefinite-length block (#0) longer than the " + std::to_string(kMaxTraceBlockBytes) +
                            " bytes a trace can have.");
    }
    std::size_t size = block.size();
    // Only one trailing line feed is dropped; the remaining bytes are all taken as data.
    if (size > 0 && block[size - 1] == '\n')
        --size;
    storeBlockValues(block, size, arrayLength, values);
    *actualPoints = static_cast<ViInt32>(size / 4);
    return VI_SUCCESS;
}

}  // namespace

ViStatus readTraceData(ByteSource& source, ViInt32 arrayLength, ViInt32* actualPoints, ViReal64 values[],
                       std::string* failure)
{
    // actualPoints is always required, but values only when something is to be stored in it.
    if (!actualPoints || (arrayLength > 0 && !values))
        return VK_ERROR_INVALID_PARAMETER;
    char first = 0;
    ViUInt32 got = 0;
    // A failure on the very first byte is returned as it is, with no failure text.
    ViStatus st = source.read(&first, 1, got);
    if (st < 0)
        return st;
    if (got != 1)
        return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE, "the answer was empty.");

    // From here on, a read status of VI_SUCCESS_MAX_CNT means more of the response is waiting. Any
    // other success means the response ended with the bytes just read.
    if (first == '#') {
        // This is called before any header digit is read, so that neither the header nor the data
        // stops at a termination character.
        source.beginBinary();
        // The header bytes are kept here so that each failure can quote them: '#', the digit count
        // and up to nine length digits.
        char header[12] = {'#'};
        char& digit = header[1];
        // st still belongs to the one-byte read of "#".
        if (st != VI_SUCCESS_MAX_CNT)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE, "the answer ended after \"#\".");
        if ((st = source.read(&digit, 1, got)) < 0)
            return fail(failure, st, "no digit count followed the \"#\" of the block header.");
        if (got != 1 || digit < '0' || digit > '9')
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "the block header " + shown(header, 1 + got) + " has no digit count after \"#\".");
        if (digit == '0') {
            // An indefinite block ends with the response. Where responses
            // have no end (a raw socket) only the line feed could end it, and
            // binary data holds line feeds: it cannot be read, so refused now
            // rather than after a time-out.
            if (!source.delimitsMessages())
                return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                            "an indefinite-length block (#0) cannot be read over a raw socket, where the answer has "
                            "no end but its line feed; use HiSLIP or VXI-11, or a definite-length block.");
            // st now belongs to the read of the digit, so "#0" alone, with no data, is refused.
            if (st != VI_SUCCESS_MAX_CNT)
                return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE, "the answer ended after \"#0\".");
            return readIndefiniteBlock(source, arrayLength, actualPoints, values, failure);
        }
        char* lengthText = header + 2;
        ViUInt32 digits = static_cast<ViUInt32>(digit - '0');
        if (st != VI_SUCCESS_MAX_CNT)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "the answer ended after the block header " + shown(header, 2) + ".");
        // One digit allows at most nine length digits, so the length is at most 999,999,999 and
        // cannot overflow size_t.
        if ((st = source.read(lengthText, digits, got)) < 0)
            return fail(failure, st, "the length field of the block header " + shown(header, 2 + got) +
                                         " did not arrive.");
        // A read that delivers fewer digits than announced is refused, even when it succeeded.
        if (got != digits)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "the block header " + shown(header, 2 + got) + " ended before its " + std::to_string(digits) +
                            " length digits.");
        std::size_t length = 0;
        // For example, "#42500" gives 4 digits and a length of 2500 bytes, which is 625 values.
        for (ViUInt32 i = 0; i < digits; ++i) {
            if (lengthText[i] < '0' || lengthText[i] > '9')
                return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                            "the length field of the block header " + shown(header, 2 + digits) +
                                " holds a character that is no digit.");
            length = length * 10 + static_cast<std::size_t>(lengthText[i] - '0');
        }
        if (length > kMaxTraceBlockBytes)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "the block header " + shown(header, 2 + digits) + " announces " + std::to_string(length) +
                            " bytes, more than the " + std::to_string(kMaxTraceBlockBytes) + " a trace can have.");
        // A zero-length block ("#10") is taken even when the response ends with the header.
        if (length > 0 && st != VI_SUCCESS_MAX_CNT)  // header announced data, response already ended
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "the answer ended after the block header; " + std::to_string(length) +
                            " bytes were announced.");
        // The block is converted piece by piece as it is read: no buffer of
        // its size, and each piece is converted while it is in the cache.
        // A read that fails leaves values partly overwritten: callers use
        // them only after a success.
        std::size_t stored = arrayLength > 0 ? std::min(length / 4, static_cast<std::size_t>(arrayLength)) : 0;
        // The 4 spare bytes hold the up to three bytes of a split value carried over from the
        // previous read. A new read of up to kBlockPieceBytes goes after them.
        unsigned char piece[kBlockPieceBytes + 4];
        std::size_t held = 0;  // bytes of a value split between two pieces
        std::size_t converted = 0;
        std::size_t total = 0;
        while (total < length) {
            // Only the bytes still announced are requested, so a read never runs past the block
            // into the line end.
            auto wanted = static_cast<ViUInt32>(std::min(kBlockPieceBytes, length - total));
            st = source.read(reinterpret_cast<char*>(piece) + held, wanted, got);
            total += got;
            if (st < 0)
                return fail(failure, st,
                            (st == VI_ERROR_TMO ? "timed out after " : "reading failed after ") +
                                std::to_string(total) + " of the " + std::to_string(length) +
                                " bytes the block header announced.");
            held += got;
            // For example, with held at 2 and 1250 bytes received, 1252 bytes make 313 whole
            // values. No bytes are carried over.
            std::size_t whole = held / 4;
            // Values beyond arrayLength are read and dropped but still counted in actualPoints.
            std::size_t now = std::min(whole, stored - converted);
            ViReal64* out = values + converted;
            for (std::size_t i = 0; i < now; ++i)
                out[i] = littleEndianFloat(piece + 4 * i);
            converted += now;
            // The incomplete tail of at most three bytes moves to the front of piece and is
            // completed by the next read.
            std::memmove(piece, piece + 4 * whole, held - 4 * whole);
            held -= 4 * whole;
            if (total < length && st != VI_SUCCESS_MAX_CNT)  // the response ended early: a short block
                return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                            "the block ended after " + std::to_string(total) + " of the " + std::to_string(length) +
                                " bytes its header announced.");
        }
        // A last read that stopped at its count leaves the line end of the response unread. It is
        // discarded so that the next answer starts clean.
        if (st == VI_SUCCESS_MAX_CNT || length == 0) {
            ViStatus rest = source.discardLine();
            if (rest < 0)
                return fail(failure, rest, "the line end after the block did not arrive.");
        }
        *actualPoints = static_cast<ViInt32>(length / 4);
        // A complete block is a success, even when its last read reported a full count.
        return VI_SUCCESS;
    }

    // ASCII: the first value byte by byte, then the rest of the answer.
    std::string firstToken(1, first);
    char last = first;
    // An answer of one byte that already ended, such as "5", skips the loop entirely.
    bool ended = st != VI_SUCCESS_MAX_CNT;
    while (!ended && last != ',' && last != '\r' && last != '\n') {
        // The first value is read one byte at a time and must end within 65 bytes. An answer that
        // is no list of numbers is therefore refused before the rest of it is read.
        if (firstToken.size() > 64)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "the answer " + shown(firstToken.data(), firstToken.size()) +
                            " is neither a block nor a list of numbers.");
        if ((st = source.read(&last, 1, got)) < 0)
            return st;
        if (got != 1)
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE, "the answer ended inside its first value.");
        firstToken += last;
        ended = st != VI_SUCCESS_MAX_CNT;
    }
    std::vector<std::string> tokens;
    // The separator or line end that stopped the loop is not part of the value. A value that ended
    // with the response keeps its last byte.
    if (!firstToken.empty() && (last == ',' || last == '\r' || last == '\n'))
        firstToken.pop_back();
    tokens.push_back(firstToken);
    // A comma means more values follow. The rest of the response is read in 4 KiB pieces until a
    // read returns anything but a full count.
    if (last == ',' && !ended) {
        std::string rest;
        char chunk[4096];
        do {
            if ((st = source.read(chunk, sizeof chunk, got)) < 0)
                return st;
            rest.append(chunk, got);
            if (rest.size() > kMaxAsciiTraceBytes)
                return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                            "a text trace longer than the " + std::to_string(kMaxAsciiTraceBytes) +
                                " bytes a trace can have.");
        } while (st == VI_SUCCESS_MAX_CNT);
        std::size_t start = 0;
        for (;;) {
            // The last token keeps the line end, which parseNumber trims; "1,2,3\n" gives "1", "2"
            // and "3\n".
            std::size_t comma = rest.find(',', start);
            tokens.push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    } else if (last == ',') {
        // A comma that was also the last byte of the response leaves a missing value.
        return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE, "the answer ended after a separator.");
    }
    std::size_t count = 0;
    for (const std::string& token : tokens) {
        ViReal64 value = 0;
        if (!parseNumber(token, value))
            return fail(failure, VK_ERROR_UNEXPECTED_RESPONSE,
                        "value " + std::to_string(count + 1) + " of the answer, " +
                            shown(token.data(), token.size()) + ", is no number.");
        // A negative arrayLength counts as zero, so only the count is returned.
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
    // The two unbounded %[^,] fields get buffers as long as the answer itself, which they cannot
    // overrun. The firmware buffer fits the 256-character limit and the null.
    std::vector<char> manufacturer(answer.size() + 1), modelField(answer.size() + 1), firmware(258);
    // The serial field is skipped without being stored. The spaces in the format allow white space
    // after the commas, and the firmware runs to the line feed.
    int fields = std::sscanf(answer.c_str(), "%[^,], %[^,],%*[^,], %256[^\n]", manufacturer.data(), modelField.data(),
                             firmware.data());
    // An empty answer makes sscanf return EOF, and an empty first field makes it return 0; both
    // are refused.
    if (fields < 2)
        return false;
    id.manufacturer = manufacturer.data();
    id.modelField = modelField.data();
    if (fields >= 3)
        id.firmware = firmware.data();
    // The %[^\n] field keeps a carriage return, so "1.20\r" becomes "1.20".
    while (!id.firmware.empty() && (id.firmware.back() == '\r' || id.firmware.back() == ' '))
        id.firmware.pop_back();
    std::vector<char> model(id.modelField.size() + 1);
    // A model field that starts with "-" or a digit matches nothing, and model stays empty.
    if (std::sscanf(id.modelField.c_str(), "%[^-0-9]", model.data()) == 1)
        id.model = model.data();
    return true;
}

bool parseErrorResponse(const std::string& answer, ViInt32& code, std::string& message)
{
    long value = 0;
    char text[257] = {};
    // The code needs a comma right after it, then a quote. The message runs to the next quote or
    // for at most 256 characters; for '-113,"Undefined header"' the code is -113.
    if (std::sscanf(answer.c_str(), "%ld,\"%256[^\"]", &value, text) != 2)
        return false;
    code = static_cast<ViInt32>(value);
    message = text;
    return true;
}

}  // namespace tivarel::vkspecan
