// The trace reader and response parsers on answers held in memory: every
// block form, broken blocks and ASCII answers.
#include "vkspecan_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace tivarel::vkspecan;

// The largest single allocation this thread made while counting: shows that
// a lying block header is refused before memory is reserved for it. Every
// allocation of the test program passes here; only the thread that counts
// looks at the figure.
thread_local bool t_counting = false;
thread_local std::size_t t_largestAllocation = 0;

void* countedNew(std::size_t size)
{
    if (t_counting)
        t_largestAllocation = std::max(t_largestAllocation, size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// An instrument answer in memory: reads end at the answer's end (END) and
// time out when nothing is left. Without END (a raw socket) the end of the
// data reads as a time-out, as a stalled peer would.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string answer, bool hasEnd = true) : data_(std::move(answer)), hasEnd_(hasEnd) {}
    ViStatus read(char* buffer, ViUInt32 count, ViUInt32& received) override
    {
        received = 0;
        if (position_ == data_.size())
            return VI_ERROR_TMO;
        std::size_t n = std::min<std::size_t>(count, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        received = static_cast<ViUInt32>(n);
        if (!hasEnd_)
            return n == count ? VI_SUCCESS_MAX_CNT : VI_ERROR_TMO;
        return position_ == data_.size() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }
    ViStatus discardLine() override
    {
        if (position_ == data_.size())
            return VI_ERROR_TMO;
        position_ = data_.size();
        return VI_SUCCESS;
    }
    bool delimitsMessages() const override { return hasEnd_; }
    std::size_t left() const { return data_.size() - position_; }

private:
    std::string data_;
    bool hasEnd_;
    std::size_t position_ = 0;
};

std::string floats(std::size_t count, float first)
{
    std::string data;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(first - static_cast<float>(i));
        for (int b = 0; b < 4; ++b)
            data += static_cast<char>(bits >> (8 * b));
    }
    return data;
}

struct Result {
    ViStatus status;
    ViInt32 points;
    std::vector<ViReal64> values;
    std::size_t left;             // bytes of the answer not read
    std::size_t largestAllocation;
    std::string failure;
};

Result readAnswer(const std::string& answer, ViInt32 arrayLength, bool hasEnd = true)
{
    MemorySource source(answer, hasEnd);
    std::vector<ViReal64> values(static_cast<std::size_t>(arrayLength) + 1, 12345.0);  // one guard value
    ViInt32 points = -1;
    std::string failure;
    t_largestAllocation = 0;
    t_counting = true;
    ViStatus st = readTraceData(source, arrayLength, &points, values.data(), &failure);
    t_counting = false;
    return {st, points, values, source.left(), t_largestAllocation, failure};
}

TEST(TraceReader, DefiniteBlockLongerThanTheArrayFillsTheArrayAndReportsAllPoints)
{
    Result r = readAnswer("#42500" + floats(625, -10.0f) + "\n", 500);
    EXPECT_EQ(r.status, VI_SUCCESS);
    EXPECT_EQ(r.points, 625);
    EXPECT_DOUBLE_EQ(r.values[0], -10.0);
    EXPECT_DOUBLE_EQ(r.values[499], -509.0);
    EXPECT_DOUBLE_EQ(r.values[500], 12345.0) << "wrote past the array";
    EXPECT_EQ(r.left, 0u) << "the terminator stays unread";
}

TEST(TraceReader, BlockForms)
{
    struct Case {
        const char* name;
        std::string answer;
        ViInt32 arrayLength;
        ViStatus status;
        ViInt32 points;
    };
    const Case cases[] = {
        {"block shorter than the array", "#3400" + floats(100, 0) + "\n", 700, VI_SUCCESS, 100},
        {"indefinite-length block", "#0" + floats(100, 0) + "\n", 200, VI_SUCCESS, 100},
        {"empty block", "#10\n", 10, VI_SUCCESS, 0},
        {"block ending without terminator", "#212" + floats(3, 0), 10, VI_SUCCESS, 3},
        {"odd byte count keeps whole values", "#15" + floats(2, 0).substr(0, 5) + "\n", 10, VI_SUCCESS, 1},
        {"silent instrument", "", 10, VI_ERROR_TMO, -1},
        {"ASCII answer", "-10.5,-20.25,-30\n", 2, VI_SUCCESS, 3},
        {"ASCII single value", "5.5\n", 4, VI_SUCCESS, 1},
        {"ASCII with blanks and CR", " -1.5 , 2e1 ,3\r\n", 4, VI_SUCCESS, 3},
        {"ASCII ending in a separator", "1,2,\n", 4, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"ASCII text that is no number", "abc\n", 4, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"ASCII cut after a separator", "1,", 4, VK_ERROR_UNEXPECTED_RESPONSE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = readAnswer(c.answer, c.arrayLength);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.points, c.points);
        EXPECT_DOUBLE_EQ(r.values[static_cast<std::size_t>(c.arrayLength)], 12345.0) << "wrote past the array";
    }
}

// Each broken header comes with the complete, well-formed data of a 625-point
// trace after it, so that only the header is wrong: the reader must refuse it
// at the header, read none of the data and reserve no memory for it. (A
// reader that took "2A00" for a length, or a length beyond the limit, would
// go on reading the data, and fail later with the same status.)
TEST(TraceReader, ABrokenHeaderIsRefusedBeforeTheDataIsReadOrMemoryReserved)
{
    const std::string data = floats(625, -10.0f) + "\n";
    struct Case {
        const char* name;
        std::string header;
        const char* failure;  // part of the reader's account
    };
    const Case cases[] = {
        {"no digit count after #", "#X", "has no digit count"},
        {"a non-digit in the length", "#42A00", "no digit"},
        {"a blank in the length", "#4 500", "no digit"},
        {"a sign in the length", "#4-500", "no digit"},
        {"a length of 10^8 bytes", "#9100000000", "more than the 16777216"},
        {"a length of nearly 10^9 bytes, the most nine digits hold", "#9999999999", "more than the 16777216"},
        {"one byte over the limit", "#8" + std::to_string(kMaxTraceBlockBytes + 1), "more than the 16777216"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = readAnswer(c.header + data, 625);
        EXPECT_EQ(r.status, VK_ERROR_UNEXPECTED_RESPONSE);
        EXPECT_EQ(r.points, -1);
        EXPECT_EQ(r.left, data.size()) << "read past the header";
        EXPECT_LE(r.largestAllocation, 4096u) << "reserved memory for a block it refuses";
        EXPECT_NE(r.failure.find(c.failure), std::string::npos) << r.failure;
        EXPECT_DOUBLE_EQ(r.values[0], 12345.0) << "stored values of a refused block";
    }
    // The limit itself is a trace the reader takes, and reserves for.
    std::string largest(kMaxTraceBlockBytes, '\0');
    Result r = readAnswer("#8" + std::to_string(kMaxTraceBlockBytes) + largest + "\n", 10);
    EXPECT_EQ(r.status, VI_SUCCESS);
    EXPECT_EQ(r.points, static_cast<ViInt32>(kMaxTraceBlockBytes / 4));
    EXPECT_LE(r.largestAllocation, kMaxTraceBlockBytes + 4096);
}

// Faults after a well-formed header: each answer is whole but for the one
// thing under test.
TEST(TraceReader, BlocksThatEndTooSoonOrTooSlowly)
{
    struct Case {
        const char* name;
        std::string answer;
        bool hasEnd;
        ViStatus status;
        const char* failure;
    };
    const std::string data = floats(625, -10.0f);
    const Case cases[] = {
        {"answer ends after #", "#", true, VK_ERROR_UNEXPECTED_RESPONSE, "ended after \"#\""},
        {"answer ends after the digit count", "#4", true, VK_ERROR_UNEXPECTED_RESPONSE, "ended after the block header"},
        {"answer ends inside the length", "#425", true, VK_ERROR_UNEXPECTED_RESPONSE, "ended before its 4 length digits"},
        {"answer ends after the header", "#42500", true, VK_ERROR_UNEXPECTED_RESPONSE, "2500 bytes were announced"},
        {"short block", "#42500" + data.substr(0, 1250), true, VK_ERROR_UNEXPECTED_RESPONSE,
         "ended after 1250 of the 2500 bytes"},
        // Without END a short block cannot be told from a slow one: the
        // rest of it does not come in time.
        {"short block, no END", "#42500" + data.substr(0, 1250), false, VI_ERROR_TMO,
         "timed out after 1250 of the 2500 bytes"},
        {"stall inside the length, no END", "#425", false, VI_ERROR_TMO, "did not arrive"},
        {"indefinite block without END", "#0" + data + "\n", false, VK_ERROR_UNEXPECTED_RESPONSE,
         "cannot be read over a raw socket"},
        {"indefinite block without a line end", "#0" + data, true, VI_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = readAnswer(c.answer, 625, c.hasEnd);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.failure.find(c.failure), std::string::npos) << r.failure;
    }
    // An indefinite block without END is refused at its header, before any
    // of its data is waited for.
    Result r = readAnswer("#0" + data + "\n", 625, false);
    EXPECT_EQ(r.left, data.size() + 1);
}

TEST(TraceReader, AsciiValuesAreStoredInOrder)
{
    Result r = readAnswer(" -1.5 , 2e1 ,3\r\n", 4);
    ASSERT_EQ(r.points, 3);
    EXPECT_DOUBLE_EQ(r.values[0], -1.5);
    EXPECT_DOUBLE_EQ(r.values[1], 20.0);
    EXPECT_DOUBLE_EQ(r.values[2], 3.0);
}

TEST(ResponseParsers, IdentificationGivesTheModelFamily)
{
    struct Case {
        const char* answer;
        bool ok;
        const char* manufacturer;
        const char* model;
        const char* firmware;
    };
    const Case cases[] = {
        {"Vektra,ZRV-3,123456/789,1.23", true, "Vektra", "ZRV", "1.23"},
        {"Vektra,ZRY12,101234/007,2.41\r", true, "Vektra", "ZRY", "2.41"},
        {"Vektra,TOXM-26,1,0.9", true, "Vektra", "TOXM", "0.9"},
        {"Vektra,ZRGO", true, "Vektra", "ZRGO", ""},
        {"no commas at all", false, "", "", ""},
        {",,,", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Identification id;
        ASSERT_EQ(parseIdentification(c.answer, id), c.ok);
        EXPECT_EQ(id.manufacturer, c.manufacturer);
        EXPECT_EQ(id.model, c.model);
        EXPECT_EQ(id.firmware, c.firmware);
    }
}

TEST(ResponseParsers, ErrorAnswerNeedsCodeAndMessage)
{
    ViInt32 code = 0;
    std::string message;
    ASSERT_TRUE(parseErrorResponse("-113,\"Undefined header\"\n", code, message));
    EXPECT_EQ(code, -113);
    EXPECT_EQ(message, "Undefined header");
    EXPECT_FALSE(parseErrorResponse("0,\"\"", code, message));
    EXPECT_FALSE(parseErrorResponse("No error", code, message));
    std::string longMessage = "1,\"" + std::string(1000, 'x') + "\"";
    ASSERT_TRUE(parseErrorResponse(longMessage, code, message));
    EXPECT_EQ(message.size(), 256u);
}

}  // namespace
