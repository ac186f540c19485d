// Parts of the vkspecan driver shared between its source files, the tests
// and the fuzz target: the attribute list, the range tables and the
// response parsers.
#pragma once

#include "engine.h"
#include "visa.h"

#include <cstddef>
#include <string>

extern const VkAttrProperties* const VkAttrPropertiesList[];
extern const VkRepCapTableRow VkRepCapTable[];
extern const VkStringValueTableEntry vkspecan_errorTable[];

ViStatus vkspecan_AmpUnit_RangeTableCallback(ViSession vi, ViConstString repCap, ViAttr id, const VkRangeTable** table);
ViStatus vkspecan_DetectorType_RangeTableCallback(ViSession vi, ViConstString repCap, ViAttr id,
                                                  const VkRangeTable** table);
ViStatus vkspecan_IntExt_ZRN_RangeTableCallback(ViSession vi, ViConstString repCap, ViAttr id,
                                                const VkRangeTable** table);
ViStatus vkspecan_InpAmpEattMan_RangeTableCallback(ViSession vi, ViConstString repCap, ViAttr id,
                                                   const VkRangeTable** table);

namespace tivarel::vkspecan {

// Largest trace block the driver takes (4 Mi points); a longer one is
// refused as an unexpected response instead of being allocated.
inline constexpr std::size_t kMaxTraceBlockBytes = 16u << 20;
// Longest ASCII trace answer taken.
inline constexpr std::size_t kMaxAsciiTraceBytes = 16u << 20;

// Where the trace reader takes its bytes from: a VISA session, or memory in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // As viRead: VI_SUCCESS when the byte that ends the response was read,
    // VI_SUCCESS_TERM_CHAR, VI_SUCCESS_MAX_CNT when count bytes were read.
    virtual ViStatus read(char* buffer, ViUInt32 count, ViUInt32& received) = 0;
    // Called when a binary block starts: reads must no longer stop at the
    // termination character.
    virtual void beginBinary() {}
    // Discards the rest of the current response line.
    virtual ViStatus discardLine() = 0;
    // False when responses carry no end of their own (a raw socket): a read
    // ends only at a count or a line feed, which binary data may hold.
    virtual bool delimitsMessages() const { return true; }
};

// Reads one trace answer: an IEEE 488.2 definite-length block of
// little-endian 32-bit floats ("#nL..."), an indefinite-length block
// ("#0...", up to the end of the response; refused at once where responses
// have no end of their own), or comma-separated ASCII numbers. Stores at
// most arrayLength values; actualPoints receives the number of values in
// the answer. A header announcing more than kMaxTraceBlockBytes is refused
// before anything is allocated for it. A time-out of the source stays
// VI_ERROR_TMO (a trace arriving slower than the time-out); an answer that
// is no trace is VK_ERROR_UNEXPECTED_RESPONSE. failure, when given,
// receives what was wrong ("the block ended after 1250 of 2500 bytes").
ViStatus readTraceData(ByteSource& source, ViInt32 arrayLength, ViInt32* actualPoints, ViReal64 values[],
                       std::string* failure = nullptr);

struct Identification {
    std::string manufacturer;
    std::string modelField;  // "ZRV-3"
    std::string model;       // "ZRV": the model field up to its first "-" or digit
    std::string firmware;
};
// Splits an *IDN? answer "maker,model,serial,firmware"; false when the
// manufacturer and model fields are missing.
bool parseIdentification(const std::string& answer, Identification& id);

// Splits a SYST:ERR? answer '<code>,"<message>"'; false when either is missing.
bool parseErrorResponse(const std::string& answer, ViInt32& code, std::string& message);

}  // namespace tivarel::vkspecan
