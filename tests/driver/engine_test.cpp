// The attribute engine on its own: sessions without I/O (simulation or
// engine-only attributes) over the driver's real attribute list.
#include "engine.h"
#include "numbers.h"
#include "vkspecan.h"
#include "vkspecan_internal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Engine sessions need no VISA session when nothing is sent; these handles
// are far from the VISA layer's own numbers.
constexpr ViSession kFirstHandle = 0x70000001;

// Opens an engine session over the driver's real attribute list and repeated-capability table for
// one test scope, and disposes it at scope end. A session whose creation failed is never disposed.
class EngineSession {
public:
    // Tests that keep several sessions alive at once give each its own handle.
    explicit EngineSession(const char* options, ViSession handle = kFirstHandle) : vi(handle)
    {
        // A status of 0 or above counts as created, so a warning still gets the rep-cap table and
        // a later Dispose.
        status = Vk_SpecificDriverNew(vi, "vkspecan", options, VkAttrPropertiesList);
        // The table is built once per session; a second build is refused with
        // VK_ERROR_REPCAP_TABLE_EXISTS.
        if (status >= 0)
            Vk_BuildRepCapTable(vi, VkRepCapTable);
    }
    ~EngineSession()
    {
        if (status >= 0)
            Vk_Dispose(vi);
    }
    ViSession vi;
    ViStatus status;
};

// Fifty live sessions are accepted and the fifty-first gets VK_ERROR_OUT_OF_MEMORY. Once one
// session is disposed, a new handle is accepted again.
TEST(Engine, FiftySessionsAtMostAndDisposingFreesASlot)
{
    std::vector<std::unique_ptr<EngineSession>> sessions;
    for (ViSession i = 0; i < 50; ++i) {
        sessions.push_back(std::make_unique<EngineSession>("", kFirstHandle + i));
        ASSERT_EQ(sessions.back()->status, VI_SUCCESS) << i;
    }
    // The refused session never reaches Vk_Dispose, since its destructor sees a negative status.
    EngineSession refused("", kFirstHandle + 50);
    EXPECT_EQ(refused.status, VK_ERROR_OUT_OF_MEMORY);
    // Erasing the first unique_ptr runs ~EngineSession, which disposes that session and frees its
    // slot.
    sessions.erase(sessions.begin());
    EngineSession accepted("", kFirstHandle + 51);
    EXPECT_EQ(accepted.status, VI_SUCCESS);
}

// Simulate, RangeCheck, QueryInstrStatus and Cache are read with values written as 1, 0, True or
// VI_TRUE. Every other item goes to VK_ATTR_DRIVER_SETUP.
TEST(Engine, OptionStringSetsTheEngineSwitches)
{
    {
        EngineSession s("Simulate=1,RangeCheck=True,QueryInstrStatus=0,Cache=VI_TRUE,MyOption=5,Other");
        ASSERT_EQ(s.status, VI_SUCCESS);
        EXPECT_EQ(Vk_Simulating(s.vi), VI_TRUE);
        EXPECT_EQ(Vk_RangeChecking(s.vi), VI_TRUE);
        EXPECT_EQ(Vk_QueryInstrStatus(s.vi), VI_FALSE);
        ViChar setup[256] = {};
        ASSERT_EQ(Vk_GetAttribute(s.vi, "", VK_ATTR_DRIVER_SETUP, 0, sizeof setup, setup), VI_SUCCESS);
        // The unrecognised items keep their order and text, including a bare word with no '='.
        EXPECT_STREQ(setup, "MyOption=5,Other");
    }
    {
        EngineSession s("");
        EXPECT_EQ(Vk_Simulating(s.vi), VI_FALSE);
        EXPECT_EQ(Vk_RangeChecking(s.vi), VI_FALSE);
        EXPECT_EQ(Vk_QueryInstrStatus(s.vi), VI_FALSE);
    }
    {
        // RecordCoercions is refused as not supported, and creation fails as a whole.
        EngineSession s("RecordCoercions=1");
        EXPECT_EQ(s.status, VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    }
    // Reusing kFirstHandle right after that failure succeeds. An unreadable Simulate value leaves
    // simulation off rather than failing creation.
    EngineSession again("Simulate=maybe");  // the failed creation left nothing behind
    EXPECT_EQ(again.status, VI_SUCCESS);
    EXPECT_EQ(Vk_Simulating(again.vi), VI_FALSE);
    // Unknown handles read the documented defaults.
    EXPECT_EQ(Vk_RangeChecking(0x7FFFFFFF), VI_TRUE);
    EXPECT_EQ(Vk_QueryInstrStatus(0x7FFFFFFF), VI_TRUE);
    EXPECT_EQ(Vk_Simulating(0x7FFFFFFF), VI_FALSE);
}

// Repeated-capability names fill the numbered slots of a command. Win0, an empty name and a null
// pointer all leave the slot bare, and two names may come in either order with a space. An
// attribute whose command has trace and window slots needs both names, and a window outside the
// table (Win9) is refused. A command with no slot, such as SYST:ERR?, ignores the name.
TEST(Engine, RepeatedCapabilitiesBuildTheCommand)
{
    EngineSession s("Simulate=1");
    struct Case {
        ViAttr id;
        const char* repCap;
        ViStatus status;
        const char* command;
    };
    const Case cases[] = {
        {VKSPECAN_ATTR_FREQUENCY_START, "Win1", VI_SUCCESS, "SENS1:FREQ:STAR"},
        {VKSPECAN_ATTR_FREQUENCY_START, "Win0", VI_SUCCESS, "SENS:FREQ:STAR"},
        {VKSPECAN_ATTR_FREQUENCY_START, "", VI_SUCCESS, "SENS:FREQ:STAR"},
        {VKSPECAN_ATTR_FREQUENCY_START, nullptr, VI_SUCCESS, "SENS:FREQ:STAR"},
        {VKSPECAN_ATTR_TRACE_TYPE, "Win0,TR1", VI_SUCCESS, "DISP:WIND:TRAC1:MODE"},
        {VKSPECAN_ATTR_TRACE_TYPE, "TR3, Win2", VI_SUCCESS, "DISP:WIND2:TRAC3:MODE"},
        {VKSPECAN_ATTR_TRACE_TYPE, "Win1", VK_ERROR_CHANNEL_NAME_REQUIRED, ""},
        {VKSPECAN_ATTR_FREQUENCY_START, "Win9", VK_ERROR_CHANNEL_NAME_REQUIRED, ""},
        {VKSPECAN_ATTR_UNIT_POWER, "C2", VI_SUCCESS, "CALC2:UNIT:POW"},
        {VKSPECAN_ATTR_INIT, "Win2", VI_SUCCESS, "INIT2;*WAI"},
        {VKSPECAN_ATTR_SYST_ERR, "Win1", VI_SUCCESS, "SYST:ERR?"},
        {VKSPECAN_ATTR_DETECTOR_TYPE, "Win0,TR1", VI_SUCCESS, "SENS:DET1:FUNC"},
    };
    for (const Case& c : cases) {
        // Failures are tagged with the attribute id and the rep-cap, printing "(null)" for a null
        // pointer.
        SCOPED_TRACE(std::to_string(c.id) + " " + (c.repCap ? c.repCap : "(null)"));
        std::string command;
        // The command text is checked only for cases that expect success.
        EXPECT_EQ(Vk_BuildCommandString(s.vi, c.id, c.repCap, command), c.status);
        if (c.status == VI_SUCCESS) {
            EXPECT_EQ(command, c.command);
        }
    }
    EXPECT_EQ(Vk_BuildRepCapTable(s.vi, VkRepCapTable), VK_ERROR_REPCAP_TABLE_EXISTS);
    ViInt32 rows = 0;
    // The table built in the constructor reports 40 rows.
    ASSERT_EQ(Vk_GetAttribute(s.vi, "", VK_ATTR_CHANNEL_COUNT, 0, 0, &rows), VI_SUCCESS);
    EXPECT_EQ(rows, 40);
}

// Under simulation a set value is kept and returned by the next get, without any instrument I/O.
TEST(Engine, SimulationCachesSetsAndReturnsThemOnGet)
{
    EngineSession s("Simulate=1");
    ViReal64 start = 1e9;
    ASSERT_EQ(Vk_SetAttribute(s.vi, "Win1", VKSPECAN_ATTR_FREQUENCY_START, VK_VAL_USER_CALL, &start), VI_SUCCESS);
    ViReal64 read = 0;
    ASSERT_EQ(Vk_GetAttribute(s.vi, "Win1", VKSPECAN_ATTR_FREQUENCY_START, VK_VAL_USER_CALL, 0, &read), VI_SUCCESS);
    EXPECT_EQ(read, 1e9);
    // Without range checking the instrument decides: any value is taken.
    ViInt32 points = 5;
    EXPECT_EQ(Vk_SetAttribute(s.vi, "", VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_USER_CALL, &points), VI_SUCCESS);
    // Resetting to driver defaults sets the sweep points back to 625 over the 5 just set, but
    // leaves the engine's Simulate attribute at 1.
    Vk_ApplyAttributeDefaults(s.vi, VI_FALSE);
    ASSERT_EQ(Vk_GetAttribute(s.vi, "", VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_USER_CALL, 0, &points), VI_SUCCESS);
    EXPECT_EQ(points, 625);
    ViBoolean simulating = 0;
    ASSERT_EQ(Vk_GetAttribute(s.vi, "", VK_ATTR_SIMULATE, 0, 0, &simulating), VI_SUCCESS);
    EXPECT_EQ(simulating, 1) << "driver defaults leave the engine attributes alone";
}

// With RangeCheck=1 the table bounds are inclusive: 101 and 32001 points pass, while 100 and 32002
// fail. Discrete trace types end at 5, and an attenuation of 13 passes because its table coerces.
// The start frequency has no table, so -5 passes.
TEST(Engine, RangeTablesCheckValuesWhenRangeCheckingIsOn)
{
    EngineSession s("Simulate=1,RangeCheck=1");
    struct Case {
        ViAttr id;
        ViInt32 type;
        double value;
        ViStatus status;
    };
    const Case cases[] = {
        {VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_INT32, 100, VK_ERROR_INVALID_VALUE},
        {VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_INT32, 101, VI_SUCCESS},
        {VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_INT32, 32001, VI_SUCCESS},
        {VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_INT32, 32002, VK_ERROR_INVALID_VALUE},
        {VKSPECAN_ATTR_RESOLUTION_BANDWIDTH, VK_VAL_REAL64, 9.99, VK_ERROR_INVALID_VALUE},
        {VKSPECAN_ATTR_RESOLUTION_BANDWIDTH, VK_VAL_REAL64, 5e7, VI_SUCCESS},
        {VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET, VK_VAL_REAL64, -200.5, VK_ERROR_INVALID_VALUE},
        {VKSPECAN_ATTR_TRACE_TYPE, VK_VAL_INT32, 5, VI_SUCCESS},
        {VKSPECAN_ATTR_TRACE_TYPE, VK_VAL_INT32, 6, VK_ERROR_INVALID_VALUE},
        {VKSPECAN_ATTR_ATTENUATION, VK_VAL_REAL64, 13, VI_SUCCESS},  // coerced: the instrument rounds
        {VKSPECAN_ATTR_FREQUENCY_START, VK_VAL_REAL64, -5, VI_SUCCESS},  // no table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value));
        // Each value is held both as an integer and as a double, and the pointer handed over is to
        // whichever type the case names.
        ViInt32 i = static_cast<ViInt32>(c.value);
        ViReal64 d = c.value;
        const void* value = c.type == VK_VAL_INT32 ? static_cast<const void*>(&i) : &d;
        // "Win1,TR1" names both a window and a trace, so attributes needing either kind of name
        // resolve.
        EXPECT_EQ(Vk_SetAttribute(s.vi, "Win1,TR1", c.id, VK_VAL_USER_CALL, value), c.status);
        // The check alone gives the same answer whatever the range-checking switch says.
        EXPECT_EQ(Vk_CheckAttribute(s.vi, "Win1,TR1", c.id, VK_VAL_USER_CALL, value), c.status);
    }
    // Clears the error info left behind by the refused sets.
    Vk_ClearErrorInfo(s.vi);
}

// Builds a three-record attribute list by hand. The list must include the
// VK_ATTR_SPECIFIC_DRIVER_PREFIX record to be accepted. A discrete real matches within
// comparePrecision, while a discrete integer must match exactly.
TEST(Engine, DiscreteRealsMatchWithinThePrecisionIntegersExactly)
{
    // Each entry list ends with the VK_RANGE_TABLE_END_STRING entry.
    static const VkRangeTableEntry reals[] = {{1.5, 0, 0, "A", 0}, {2.5, 0, 0, "B", 0}, {0, 0, 0, VK_RANGE_TABLE_END_STRING, 0}};
    static const VkRangeTable realTable = {VK_VAL_DISCRETE, 1, 1, nullptr, reals};
    static const VkRangeTableEntry ints[] = {{2, 0, 0, "TWO", 0}, {0, 0, 0, VK_RANGE_TABLE_END_STRING, 0}};
    static const VkRangeTable intTable = {VK_VAL_DISCRETE, 1, 1, nullptr, ints};
    static VkAttrProperties real{};
    real.id = 1190001;
    real.access = VK_VAL_READ_WRITE;
    real.dataType = VK_VAL_REAL64;
    real.rangeTable = &realTable;
    real.comparePrecision = 0.001;
    // The integer record copies the real one, then replaces its id, type and table; the copied
    // precision plays no part for the integer.
    static VkAttrProperties integer = real;
    integer.id = 1190002;
    integer.dataType = VK_VAL_INT32;
    integer.rangeTable = &intTable;
    static VkAttrProperties prefix{};
    prefix.id = VK_ATTR_SPECIFIC_DRIVER_PREFIX;
    prefix.access = VK_VAL_READ_WRITE;
    prefix.dataType = VK_VAL_STRING;
    prefix.flags = VK_VAL_ENGINE_ATTRIBUTE;
    static const VkAttrProperties* const list[] = {&prefix, &real, &integer, nullptr};
    // Without the prefix record the list is no driver list.
    static const VkAttrProperties* const incomplete[] = {&real, nullptr};
    // The refused list leaves the handle free, so the next creation with the same handle succeeds.
    EXPECT_EQ(Vk_SpecificDriverNew(kFirstHandle, "test", "", incomplete), VK_ERROR_INVALID_ATTRIBUTE);
    ASSERT_EQ(Vk_SpecificDriverNew(kFirstHandle, "test", "", list), VI_SUCCESS);
    // 1.5009 lies 0.0009 from 1.5, inside 0.001. 1.502 lies 0.002 from 1.5 and 0.998 from 2.5, so
    // it matches neither entry.
    ViReal64 close = 1.5009, far = 1.502;
    ViInt32 two = 2, three = 3;
    EXPECT_EQ(Vk_CheckCallback(kFirstHandle, "", real.id, &close), VI_SUCCESS);
    EXPECT_EQ(Vk_CheckCallback(kFirstHandle, "", real.id, &far), VK_ERROR_INVALID_VALUE);
    EXPECT_EQ(Vk_CheckCallback(kFirstHandle, "", integer.id, &two), VI_SUCCESS);
    EXPECT_EQ(Vk_CheckCallback(kFirstHandle, "", integer.id, &three), VK_ERROR_INVALID_VALUE);
    // This session was made without EngineSession, so it is disposed by hand.
    Vk_Dispose(kFirstHandle);
}

// An unknown handle gives VI_ERROR_INV_OBJECT, and an id missing from the list gives
// VK_ERROR_INVALID_ATTRIBUTE. RECORD_COERCIONS is listed but reported as not supported, and
// RANGE_CHECK sits at index 0.
TEST(Engine, LookupsAndAccessRules)
{
    EngineSession s("Simulate=1");
    ViInt32 index = -1;
    EXPECT_EQ(Vk_GetAttributeIndex(0x7FFFFFFF, VKSPECAN_ATTR_SWEEP_POINTS, &index), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Vk_GetAttributeIndex(s.vi, VI_ATTR_TMO_VALUE, &index), VK_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(Vk_GetAttributeIndex(s.vi, VK_ATTR_RECORD_COERCIONS, &index), VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Vk_GetAttributeIndex(s.vi, VK_ATTR_RANGE_CHECK, &index), VI_SUCCESS);
    EXPECT_EQ(index, 0);

    // The OPC time-out is not user-accessible; the driver's own sets work.
    ViInt32 timeout = 100;
    // VK_VAL_USER_CALL marks a call as the user's, and the OPC time-out refuses those. The same
    // set and get with 0 in that place succeed and keep 100.
    EXPECT_EQ(Vk_SetAttribute(s.vi, "", VK_ATTR_OPC_TIMEOUT, VK_VAL_USER_CALL, &timeout), VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Vk_GetAttribute(s.vi, "", VK_ATTR_OPC_TIMEOUT, VK_VAL_USER_CALL, 0, &timeout), VK_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Vk_SetAttribute(s.vi, "", VK_ATTR_OPC_TIMEOUT, 0, &timeout), VI_SUCCESS);
    timeout = 0;
    EXPECT_EQ(Vk_GetAttribute(s.vi, "", VK_ATTR_OPC_TIMEOUT, 0, 0, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 100);
    // Read-only and write-only records.
    ViConstString text = "x";
    // SYST_ERR is read-only and INIT is write-only; each refusal has its own status.
    EXPECT_EQ(Vk_SetAttribute(s.vi, "", VKSPECAN_ATTR_SYST_ERR, VK_VAL_USER_CALL, &text), VK_ERROR_ATTR_NOT_WRITABLE);
    ViChar buffer[16];
    EXPECT_EQ(Vk_GetAttribute(s.vi, "", VKSPECAN_ATTR_INIT, VK_VAL_USER_CALL, sizeof buffer, buffer), VK_ERROR_ATTR_NOT_READABLE);
    // Flags: a replacement keeps only the kept bit.
    ViInt32 flags = 0;
    // The descriptor starts as an engine attribute that is hidden. Setting flags replaces the
    // whole set rather than adding a bit.
    ASSERT_EQ(Vk_GetAttributeFlags(s.vi, VK_ATTR_IO_RESOURCE_DESCRIPTOR, &flags), VI_SUCCESS);
    EXPECT_EQ(flags, VK_VAL_ENGINE_ATTRIBUTE | VK_VAL_HIDDEN);
    ASSERT_EQ(Vk_SetAttributeFlags(s.vi, VK_ATTR_IO_RESOURCE_DESCRIPTOR, VK_VAL_NOT_USER_WRITABLE), VI_SUCCESS);
    Vk_GetAttributeFlags(s.vi, VK_ATTR_IO_RESOURCE_DESCRIPTOR, &flags);
    EXPECT_EQ(flags, VK_VAL_NOT_USER_WRITABLE);
    // String values are cut to the caller's buffer.
    text = "a text longer than the buffer";
    ASSERT_EQ(Vk_SetAttribute(s.vi, "", VK_ATTR_DRIVER_SETUP, 0, &text), VI_SUCCESS);
    // A buffer size of 7 holds six characters and the terminator, so the text is cut to "a text".
    ASSERT_EQ(Vk_GetAttribute(s.vi, "", VK_ATTR_DRIVER_SETUP, 0, 7, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "a text");
    Vk_ClearErrorInfo(s.vi);
}

// With model ZRN, setting the RBW filter type fails with a model error. With ZRV and the option
// list B4, reading EATT fails with an option error, and it succeeds once option checking is
// switched off.
TEST(Engine, ModelAndOptionChecks)
{
    EngineSession s("Simulate=1");
    ViConstString model = "ZRN";
    ViConstString options = "B4";
    ViBoolean on = 1;
    Vk_SetAttribute(s.vi, "", VK_ATTR_INSTRUMENT_MODEL, 0, &model);
    Vk_SetAttribute(s.vi, "", VK_ATTR_OPTIONS_LIST, 0, &options);
    Vk_SetAttribute(s.vi, "", VK_ATTR_QUERY_INSTRUMENT_STATUS, 0, &on);
    ViInt32 filter = 5;
    EXPECT_EQ(Vk_SetAttribute(s.vi, "", VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE, VK_VAL_USER_CALL, &filter),
              VK_ERROR_INSTRUMENT_MODEL);
    model = "ZRV";
    Vk_SetAttribute(s.vi, "", VK_ATTR_INSTRUMENT_MODEL, 0, &model);
    ViInt32 eatt = 0;
    EXPECT_EQ(Vk_GetAttribute(s.vi, "", VKSPECAN_ATTR_AMPL_EATT_VALUE, VK_VAL_USER_CALL, 0, &eatt), VK_ERROR_INSTRUMENT_OPTION);
    Vk_SetCheckOption(s.vi, VI_FALSE);
    EXPECT_EQ(Vk_GetAttribute(s.vi, "", VKSPECAN_ATTR_AMPL_EATT_VALUE, VK_VAL_USER_CALL, 0, &eatt), VI_SUCCESS);
    Vk_ClearErrorInfo(s.vi);

    struct Case {
        const char* requirement;
        const char* model;
        const char* options;
        bool present;
    };
    // In a requirement, '|' means or and '&' means and, read strictly left to right.
    // Space-separated MODEL(options) groups apply only the group of the current model, so B22 does
    // not satisfy ZRV's X71.
    const Case cases[] = {
        {"X71", "ZRV", "B4,X71", true},
        {"X71", "ZRV", "B4", false},
        {"X71|B22", "ZRV", "B22", true},
        {"X71&B22", "ZRV", "B4,X71", false},
        {"X71&B22|B4", "ZRV", "B4", true},  // left to right: (X71 & B22) | B4
        {"ZRV(X71) ZRY(B22)", "ZRY", "B22", true},
        {"ZRV(X71) ZRY(B22)", "ZRV", "B22", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vk_OptionsPresent(c.requirement, c.model, c.options), c.present) << c.requirement << " on " << c.model;
}

// Once an error is stored, later errors and any warning (a positive status) leave it in place.
// VK_ATTR_PRIMARY_ERROR mirrors it, and reading it with Vk_GetErrorInfo clears it.
TEST(Engine, TheFirstErrorOfAChainIsKept)
{
    EngineSession s("Simulate=1");
    Vk_SetErrorInfo(s.vi, VI_FALSE, VK_ERROR_INVALID_VALUE, 0, nullptr);
    Vk_SetErrorInfo(s.vi, VI_FALSE, VI_ERROR_TMO, 0, nullptr);
    Vk_SetErrorInfo(s.vi, VI_FALSE, 0x3FFC0101, 0, nullptr);  // warnings never replace anything
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[VK_MAX_STRING_LENGTH];
    ViInt32 mirrored = 0;
    Vk_GetAttribute(s.vi, "", VK_ATTR_PRIMARY_ERROR, 0, 0, &mirrored);
    EXPECT_EQ(mirrored, VK_ERROR_INVALID_VALUE);
    ASSERT_EQ(Vk_GetErrorInfo(s.vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, VK_ERROR_INVALID_VALUE);
    ASSERT_EQ(Vk_GetErrorInfo(s.vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, 0) << "reading the error clears it";
    // After the clear, the stored error carries its secondary code and elaboration text through
    // unchanged.
    Vk_SetErrorInfo(s.vi, VI_TRUE, VI_ERROR_TMO, VK_ERROR_INVALID_VALUE, "detail");
    ASSERT_EQ(Vk_GetErrorInfo(s.vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, VI_ERROR_TMO);
    EXPECT_EQ(secondary, VK_ERROR_INVALID_VALUE);
    EXPECT_STREQ(elaboration, "detail");
}

// Within a driver operation the first failure is kept, with its account;
// the next operation that fails replaces it, so the stored account is of
// the failure the caller has just seen.
TEST(Engine, EachFailedOperationReplacesTheAccountOfAnEarlierOne)
{
    // Lock and unlock bracket one driver operation. The first failure recorded within it, with its
    // text, is what Vk_GetErrorInfo returns, even after a later operation that succeeds.
    EngineSession s("Simulate=1");
    ViBoolean locked = VI_FALSE;
    ASSERT_EQ(Vk_LockSession(s.vi, &locked), VI_SUCCESS);
    Vk_RecordFailure(s.vi, VI_ERROR_TMO, "No answer to \"*IDN?\".");
    Vk_RecordFailure(s.vi, VK_ERROR_UNEXPECTED_RESPONSE, "a consequence");
    Vk_UnlockSession(s.vi, &locked);
    ASSERT_EQ(Vk_LockSession(s.vi, &locked), VI_SUCCESS);  // an operation that succeeds changes nothing
    Vk_UnlockSession(s.vi, &locked);
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[VK_MAX_STRING_LENGTH];
    ASSERT_EQ(Vk_GetErrorInfo(s.vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, VI_ERROR_TMO);
    EXPECT_STREQ(elaboration, "No answer to \"*IDN?\".");

    ASSERT_EQ(Vk_LockSession(s.vi, &locked), VI_SUCCESS);
    // This failed operation's account is overwritten by the next failing operation's account
    // below.
    Vk_RecordFailure(s.vi, VI_ERROR_TMO, "first operation");
    Vk_UnlockSession(s.vi, &locked);
    ASSERT_EQ(Vk_LockSession(s.vi, &locked), VI_SUCCESS);
    ViBoolean nested = VI_FALSE;
    // The nested lock joins the outer operation, so the error set inside it belongs to the same
    // operation.
    ASSERT_EQ(Vk_LockSession(s.vi, &nested), VI_SUCCESS);  // an operation calling another is one operation
    Vk_SetErrorInfo(s.vi, VI_FALSE, VK_ERROR_UNEXPECTED_RESPONSE, 0, nullptr);
    Vk_UnlockSession(s.vi, &nested);
    // The inner error had no text. Recording the same code at the outer level supplies the account
    // kept, and the later VI_ERROR_IO is ignored.
    Vk_RecordFailure(s.vi, VK_ERROR_UNEXPECTED_RESPONSE, "described by the outer layer");
    Vk_RecordFailure(s.vi, VI_ERROR_IO, "a later failure of the same operation");
    Vk_UnlockSession(s.vi, &locked);
    ASSERT_EQ(Vk_GetErrorInfo(s.vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, VK_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_STREQ(elaboration, "described by the outer layer");
}

TEST(Engine, InstrumentTextInAnAccountIsQuotedAndCut)
{
    // The quoted form wraps text in double quotes and drops a trailing newline. CR and LF inside
    // become \r and \n, and control bytes, quote and backslash become \xHH. Text over the limit is
    // cut to it, then followed by "..." and the total byte count.
    EXPECT_EQ(Vk_QuoteText("*IDN?\n"), "\"*IDN?\"");
    EXPECT_EQ(Vk_QuoteText(std::string("#4\x01\x7F\"\\", 6)), "\"#4\\x01\\x7F\\x22\\x5C\"");
    EXPECT_EQ(Vk_QuoteText("a\rb\nc"), "\"a\\rb\\nc\"");
    EXPECT_EQ(Vk_QuoteText(std::string(100, 'x'), 10), "\"xxxxxxxxxx...\" (100 bytes)");
}

TEST(Engine, StatusTextsAndTokens)
{
    ViChar text[256];
    // Common VISA and engine codes have fixed messages. Driver codes are looked up in
    // vkspecan_errorTable, and an unknown one returns VI_WARN_UNKNOWN_STATUS with a generic text.
    EXPECT_EQ(Vk_GetErrorMessage(VI_ERROR_TMO, sizeof text, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    EXPECT_EQ(Vk_GetErrorMessage(VK_ERROR_INSTRUMENT_STATUS, sizeof text, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Instrument error detected. Call the Prefix_error_query function and examine the error.");
    EXPECT_EQ(Vk_GetErrorMessage(VK_ERROR_FUNCTION_NOT_SUPPORTED, sizeof text, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Function or method not supported.");
    EXPECT_EQ(Vk_GetSpecificDriverStatusDesc(VI_NULL, VKSPECAN_ERROR_MAX_TIME_EXCEEDED, sizeof text, text, vkspecan_errorTable), VI_SUCCESS);
    EXPECT_STREQ(text, "Max Time Exceeded");
    EXPECT_EQ(Vk_GetSpecificDriverStatusDesc(VI_NULL, static_cast<ViStatus>(0xBFFC7777u), sizeof text, text, vkspecan_errorTable),
              VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "The status code passed to the operation could not be interpreted.");

    std::string token;
    // Tokens count from 0, so the empty text before a leading comma is token 0. In ",1,2,3,4",
    // index 4 is the last token and 5 is too high.
    EXPECT_EQ(Vk_GetTokenAtIndex(",1,2,3,4", ",", 0, token), VI_SUCCESS);
    EXPECT_EQ(token, "");
    EXPECT_EQ(Vk_GetTokenAtIndex(",1,2,3,4", ",", 4, token), VI_SUCCESS);
    EXPECT_EQ(token, "4");
    EXPECT_EQ(Vk_GetTokenAtIndex(",1,2,3,4", ",", 5, token), VK_ERROR_INDEX_IS_TOO_HIGH);
    ViInt32 index = -1;
    // Index lookup matches whole tokens only, so "Win" finds nothing in "Win0,Win1,Win2".
    EXPECT_EQ(Vk_GetIndexOfToken("Win0,Win1,Win2", ",", &index, "Win2"), VI_SUCCESS);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Vk_GetIndexOfToken("Win0,Win1,Win2", ",", &index, "Win"), VK_ERROR_INVALID_VALUE);
}

TEST(Engine, NumbersInCommandsIgnoreTheProcessLocale)
{
    // A user interface may switch the process to a language with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    // foreign is true if either decimal-comma locale exists; otherwise the checks run in the
    // current locale.
    bool foreign = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{1e9, "1000000000"}, Case{1e-6, "1E-06"}, Case{-20.5, "-20.5"}, Case{0.005, "0.005"},
                          Case{1234567890123.0, "1.23456789012E+12"}, Case{0, "0"}}) {
        // Whole values up to 1e9 print without an exponent, small values as "1E-06", and larger
        // ones to twelve significant digits with an exponent.
        EXPECT_EQ(tivarel::engine::formatReal(c.value), c.text);
        double parsed = 1;
        ASSERT_TRUE(tivarel::engine::parseReal(c.text, parsed)) << c.text;
        // The tolerance scales with the value, so the zero case must parse back exactly.
        EXPECT_NEAR(parsed, c.value, std::abs(c.value) * 1e-11);  // twelve digits
    }
    double value = 0;
    // Leading blanks, a plus sign, an exponent and a trailing newline are all accepted, while a
    // word such as ON is refused.
    EXPECT_TRUE(tivarel::engine::parseReal(" +2.5E-3\n", value));
    EXPECT_DOUBLE_EQ(value, 0.0025);
    EXPECT_FALSE(tivarel::engine::parseReal("ON\n", value));
    // Puts back the numeric locale saved above, so later tests see the process as it was.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!foreign)
        std::printf("note: no locale with a decimal comma installed; checked in the current one\n");
}

}  // namespace
