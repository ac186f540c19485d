// The VISA layer with a VISA library "installed on the system": the test
// runs once with a complete stand-in library (everything is forwarded) and
// once with one that lacks an operation (the built-in implementation
// serves). TIVAREL_VISA_LIBRARY names the library; the expectation comes
// from TIVAREL_EXPECT_FORWARDING.
#include "visa.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool forwardingExpected()
{
    const char* expect = std::getenv("TIVAREL_EXPECT_FORWARDING");
    return expect && std::strcmp(expect, "1") == 0;
}

TEST(SystemVisa, ForwardsToACompleteLibraryOnly)
{
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViStatus opened = viOpen(rm, "GPIB::20::INSTR", VI_NULL, VI_NULL, &vi);
    ViChar text[VI_FIND_BUFLEN] = {};
    viStatusDesc(rm, VI_ERROR_TMO, text);
    if (forwardingExpected()) {
        EXPECT_EQ(rm, 4242u);
        EXPECT_EQ(opened, VI_SUCCESS);
        EXPECT_EQ(vi, 77u);
        ViUInt16 stb = 0;
        EXPECT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
        EXPECT_EQ(stb, 0x42);
        char answer[16] = {};
        EXPECT_EQ(viScanf(vi, "%15s", answer), VI_SUCCESS);  // forwarded as viVScanf
        EXPECT_STREQ(text, "text of the system library");
    } else {
        EXPECT_NE(rm, 4242u);
        EXPECT_EQ(opened, VI_ERROR_RSRC_NFOUND);  // GPIB needs a system library
        EXPECT_STREQ(text, "Timeout expired before operation completed.");
    }
    viClose(rm);
}

}  // namespace
