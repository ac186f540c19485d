// The trace reader and response parsers on answers held in memory: every
// block form, broken blocks and ASCII answers.
#include "vkspecan_internal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace tivarel::vkspecan;

namespace {

// An instrument answer in memory: reads end at the answer's end (END) and
// time out when nothing is left.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string answer) : data_(std::move(answer)) {}
    ViStatus read(char* buffer, ViUInt32 count, ViUInt32& received) override
    {
        received = 0;
        if (position_ == data_.size())
            return VI_ERROR_TMO;
        std::size_t n = std::min<std::size_t>(count, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        received = static_cast<ViUInt32>(n);
        return position_ == data_.size() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }
    ViStatus discardLine() override
    {
        if (position_ == data_.size())
            return VI_ERROR_TMO;
        position_ = data_.size();
        return VI_SUCCESS;
    }
    std::size_t left() const { return data_.size() - position_; }

private:
    std::string data_;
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
    std::size_t left;
};

Result readAnswer(const std::string& answer, ViInt32 arrayLength)
{
    MemorySource source(answer);
    std::vector<ViReal64> values(static_cast<std::size_t>(arrayLength) + 1, 12345.0);  // one guard value
    ViInt32 points = -1;
    ViStatus st = readTraceData(source, arrayLength, &points, values.data());
    return {st, points, values, source.left()};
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
        {"answer ends after #", "#", 10, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"digit count not a digit", "#X12", 10, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"length not decimal", "#4AB12" + floats(4, 0), 10, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"length beyond any trace", "#9999999999" + floats(4, 0), 10, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"short block", "#42500" + floats(300, 0), 625, VK_ERROR_UNEXPECTED_RESPONSE, -1},
        {"header cut short", "#42", 625, VK_ERROR_UNEXPECTED_RESPONSE, -1},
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
