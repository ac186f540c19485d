// The driver engine: one session per open instrument with a typed copy of
// every driver attribute, and the generic work behind setting and getting
// them (option string, range checks, SCPI command building with repeated
// capabilities, I/O, OPC and status handling, model/option checks, error
// bookkeeping). A driver is a table of attribute records plus operations.
//
// Thread safety: the session table is locked; each session has a recursive
// lock that Vk_LockSession/Vk_UnlockSession take, and every engine
// operation holds it while it works, so one thread may close a session
// that another uses (see vkspecan_close).
#pragma once

#include <memory>
#include <mutex>

#include "visa.h"

#include <cstddef>
#include <string>

// ------------------------------------------------------------ data types
inline constexpr ViInt32 VK_VAL_INT32 = 1;
inline constexpr ViInt32 VK_VAL_REAL64 = 4;
inline constexpr ViInt32 VK_VAL_STRING = 5;
inline constexpr ViInt32 VK_VAL_ADDR = 10;
inline constexpr ViInt32 VK_VAL_SESSION = 11;
inline constexpr ViInt32 VK_VAL_BOOLEAN = 13;
inline constexpr ViInt32 VK_VAL_EVENT = 15;

inline constexpr ViInt32 VK_VAL_READ_ONLY = 0;
inline constexpr ViInt32 VK_VAL_WRITE_ONLY = 1;
inline constexpr ViInt32 VK_VAL_READ_WRITE = 2;

// ----------------------------------------------------------------- flags
inline constexpr ViInt32 VK_VAL_NOT_SUPPORTED = 0x0001;
inline constexpr ViInt32 VK_VAL_HIDDEN = 0x0004;
inline constexpr ViInt32 VK_VAL_NOT_USER_READABLE = 0x0008;
inline constexpr ViInt32 VK_VAL_NOT_USER_WRITABLE = 0x0010;
inline constexpr ViInt32 VK_VAL_NEVER_CACHE = 0x0020;
inline constexpr ViInt32 VK_VAL_KEEP_ON_FLAG_CHANGE = 0x0400;
inline constexpr ViInt32 VK_VAL_WAIT_FOR_OPC_BEFORE_READS = 0x1000;
inline constexpr ViInt32 VK_VAL_OPC_SYNCHRONIZED = 0x2000;
inline constexpr ViInt32 VK_VAL_USE_CALLBACKS_FOR_SIMULATION = 0x4000;
inline constexpr ViInt32 VK_VAL_ENGINE_ATTRIBUTE = 0x8000;

// Option flags of set and get: bit 0 marks a call on behalf of the user.
inline constexpr ViInt32 VK_VAL_USER_CALL = 0x0001;
inline constexpr ViInt32 VK_VAL_INTERNAL_CALL = 0x0000;

// -------------------------------------------------------- range tables
inline constexpr ViInt32 VK_VAL_DISCRETE = 0;
inline constexpr ViInt32 VK_VAL_RANGED = 1;
inline constexpr ViInt32 VK_VAL_COERCED = 2;

// The command string that ends a range table.
extern const char VK_RANGE_TABLE_END_STRING[];

struct VkRangeTableEntry {
    ViReal64 discreteOrMinValue;
    ViReal64 maxValue;
    ViReal64 coercedValue;
    ViConstString cmdString;
    ViInt32 cmdValue;
};

struct VkRangeTable {
    ViInt32 type;
    ViBoolean hasMin;
    ViBoolean hasMax;
    ViConstString customInfo;
    const VkRangeTableEntry* rangeValues;
};

// --------------------------------------------------------- callbacks
// value points at the attribute's typed value: ViInt32, ViReal64, ViBoolean,
// ViSession, ViAddr; for ViString a ViConstString on a set and a std::string
// (the text to fill) on a read.
using VkReadCallback = ViStatus (*)(ViSession vi, ViSession io, ViConstString repCap, ViAttr id, void* value);
using VkWriteCallback = ViStatus (*)(ViSession vi, ViSession io, ViConstString repCap, ViAttr id, const void* value);
using VkCheckCallback = ViStatus (*)(ViSession vi, ViConstString repCap, ViAttr id, const void* value);
using VkStatusCallback = ViStatus (*)(ViSession vi, ViSession io);
using VkCoerceCallback = ViStatus (*)(ViSession vi, ViConstString repCap, ViAttr id, const void* value, void* coerced);
using VkRangeTableCallback = ViStatus (*)(ViSession vi, ViConstString repCap, ViAttr id, const VkRangeTable** table);
// A set passes isSet 1 and the new value; a get passes isSet 0 and the cache buffer to fill.
using VkReplacementCallback = ViStatus (*)(ViSession vi, ViConstString repCap, ViAttr id, ViBoolean isSet, void* value);
// The session's OPC wait and status check, stored in engine attributes.
using VkOpcCallback = ViStatus (*)(ViSession vi, ViSession io);
using VkCheckStatusCallback = ViStatus (*)(ViSession vi, ViSession io);

// One attribute record of a driver's attribute list.
struct VkAttrProperties {
    ViAttr id;
    ViInt32 access;
    ViInt32 dataType;
    const VkRangeTable* rangeTable;
    ViConstString command;
    ViInt32 defaultInt32;
    ViReal64 defaultReal64;
    ViBoolean defaultBoolean;
    ViConstString defaultString;
    ViSession defaultSession;
    ViReal64 comparePrecision;
    VkReadCallback readCallback;
    VkWriteCallback writeCallback;
    VkCheckCallback checkCallback;
    VkStatusCallback statusCallback;
    VkCoerceCallback coerceCallback;
    VkRangeTableCallback rangeTableCallback;
    VkReplacementCallback replacementCallback;
    ViInt32 flags;
    ViConstString models;   // model-name prefixes separated by "|", or nullptr for all
    ViConstString options;  // required-options expression, or nullptr
    ViBoolean usesRepCaps;
};

// One row of a repeated-capability table; a row with a null name ends the table.
struct VkRepCapTableRow {
    ViConstString name;
    ViConstString allowedNames;
    ViConstString commandValues;
};

// Status texts handed to Vk_GetSpecificDriverStatusDesc; ends with a null text.
struct VkStringValueTableEntry {
    ViStatus code;
    ViConstString text;
};

// ------------------------------------------------------ engine attributes
inline constexpr ViAttr VK_ATTR_RANGE_CHECK = 1050002;
inline constexpr ViAttr VK_ATTR_QUERY_INSTRUMENT_STATUS = 1050003;
inline constexpr ViAttr VK_ATTR_CACHE = 1050004;
inline constexpr ViAttr VK_ATTR_SIMULATE = 1050005;
inline constexpr ViAttr VK_ATTR_RECORD_COERCIONS = 1050006;
inline constexpr ViAttr VK_ATTR_DRIVER_SETUP = 1050007;
inline constexpr ViAttr VK_ATTR_INTERCHANGE_CHECK = 1050021;
inline constexpr ViAttr VK_ATTR_SPY = 1050022;
inline constexpr ViAttr VK_ATTR_USE_SPECIFIC_SIMULATION = 1050023;
inline constexpr ViAttr VK_ATTR_PRIMARY_ERROR = 1050101;
inline constexpr ViAttr VK_ATTR_SECONDARY_ERROR = 1050102;
inline constexpr ViAttr VK_ATTR_ERROR_ELABORATION = 1050103;
inline constexpr ViAttr VK_ATTR_CHANNEL_COUNT = 1050203;
inline constexpr ViAttr VK_ATTR_CLASS_DRIVER_PREFIX = 1050301;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_PREFIX = 1050302;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_LOCATOR = 1050303;
inline constexpr ViAttr VK_ATTR_IO_RESOURCE_DESCRIPTOR = 1050304;
inline constexpr ViAttr VK_ATTR_LOGICAL_NAME = 1050305;
inline constexpr ViAttr VK_ATTR_VISA_RM_SESSION = 1050321;
inline constexpr ViAttr VK_ATTR_IO_SESSION = 1050322;
inline constexpr ViAttr VK_ATTR_IO_SESSION_TYPE = 1050324;
inline constexpr ViAttr VK_ATTR_SUPPORTED_INSTRUMENT_MODELS = 1050327;
inline constexpr ViAttr VK_ATTR_GROUP_CAPABILITIES = 1050401;
inline constexpr ViAttr VK_ATTR_FUNCTION_CAPABILITIES = 1050402;
inline constexpr ViAttr VK_ATTR_INSTRUMENT_FIRMWARE_REVISION = 1050510;
inline constexpr ViAttr VK_ATTR_INSTRUMENT_MANUFACTURER = 1050511;
inline constexpr ViAttr VK_ATTR_INSTRUMENT_MODEL = 1050512;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_VENDOR = 1050513;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_DESCRIPTION = 1050514;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION = 1050515;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION = 1050516;
inline constexpr ViAttr VK_ATTR_CLASS_DRIVER_DESCRIPTION = 1050517;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_REVISION = 1050551;
inline constexpr ViAttr VK_ATTR_ENGINE_MAJOR_VERSION = 1050501;
inline constexpr ViAttr VK_ATTR_ENGINE_MINOR_VERSION = 1050502;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION = 1050503;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION = 1050504;
inline constexpr ViAttr VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION = 1050505;
inline constexpr ViAttr VK_ATTR_CLASS_DRIVER_MAJOR_VERSION = 1050506;
inline constexpr ViAttr VK_ATTR_CLASS_DRIVER_MINOR_VERSION = 1050507;
inline constexpr ViAttr VK_ATTR_ENGINE_REVISION = 1050553;
inline constexpr ViAttr VK_ATTR_OPTIONS_LIST = 1050591;
inline constexpr ViAttr VK_ATTR_OPC_CALLBACK = 1050602;
inline constexpr ViAttr VK_ATTR_CHECK_STATUS_CALLBACK = 1050603;
inline constexpr ViAttr VK_ATTR_OPC_TIMEOUT = 1051001;
// Driver attributes start here; lower IDs belong to the engine.
inline constexpr ViAttr VK_FIRST_DRIVER_ATTRIBUTE = 1100000;

// ------------------------------------------------------ status codes
constexpr ViStatus vkStatus(std::uint32_t code) { return static_cast<ViStatus>(code); }
inline constexpr ViStatus VK_ERROR_INSTRUMENT_STATUS = vkStatus(0xBFFC0001u);
inline constexpr ViStatus VK_ERROR_INVALID_ATTRIBUTE = vkStatus(0xBFFC000Cu);
inline constexpr ViStatus VK_ERROR_ATTR_NOT_WRITABLE = vkStatus(0xBFFC000Du);
inline constexpr ViStatus VK_ERROR_ATTR_NOT_READABLE = vkStatus(0xBFFC000Eu);
inline constexpr ViStatus VK_ERROR_INVALID_PARAMETER = vkStatus(0xBFFC000Fu);
inline constexpr ViStatus VK_ERROR_INVALID_VALUE = vkStatus(0xBFFC0010u);
inline constexpr ViStatus VK_ERROR_FUNCTION_NOT_SUPPORTED = vkStatus(0xBFFC0011u);
inline constexpr ViStatus VK_ERROR_ATTRIBUTE_NOT_SUPPORTED = vkStatus(0xBFFC0012u);
inline constexpr ViStatus VK_ERROR_INVALID_TYPE = vkStatus(0xBFFC0014u);
inline constexpr ViStatus VK_ERROR_NO_RANGE_TABLE = vkStatus(0xBFFC001Bu);
inline constexpr ViStatus VK_ERROR_INVALID_RANGE_TABLE = vkStatus(0xBFFC001Cu);
inline constexpr ViStatus VK_ERROR_BADLY_FORMED_SELECTOR = vkStatus(0xBFFC0020u);
inline constexpr ViStatus VK_ERROR_NO_CHANNEL_TABLE = vkStatus(0xBFFC003Du);
inline constexpr ViStatus VK_ERROR_CHANNEL_NAME_REQUIRED = vkStatus(0xBFFC0044u);
inline constexpr ViStatus VK_ERROR_CHANNEL_NAME_NOT_ALLOWED = vkStatus(0xBFFC0045u);
inline constexpr ViStatus VK_ERROR_ATTR_NOT_CHANNEL_BASED = vkStatus(0xBFFC0047u);
inline constexpr ViStatus VK_ERROR_INDEX_IS_TOO_HIGH = vkStatus(0xBFFC0051u);
inline constexpr ViStatus VK_ERROR_OUT_OF_MEMORY = vkStatus(0xBFFC0056u);
inline constexpr ViStatus VK_ERROR_NULL_POINTER = vkStatus(0xBFFC0058u);
inline constexpr ViStatus VK_ERROR_UNEXPECTED_RESPONSE = vkStatus(0xBFFC0059u);
inline constexpr ViStatus VK_ERROR_REPCAP_TABLE_EXISTS = vkStatus(0xBFFC6002u);
inline constexpr ViStatus VK_ERROR_INSTRUMENT_OPTION = vkStatus(0xBFFC09F1u);
inline constexpr ViStatus VK_ERROR_INSTRUMENT_MODEL = vkStatus(0xBFFC09F2u);
inline constexpr ViStatus VK_WARN_NSUP_ID_QUERY = 0x3FFC0101;
inline constexpr ViStatus VK_WARN_NSUP_RESET = 0x3FFC0102;
inline constexpr ViStatus VK_WARN_NSUP_SELF_TEST = 0x3FFC0103;
inline constexpr ViStatus VK_WARN_NSUP_ERROR_QUERY = 0x3FFC0104;
inline constexpr ViStatus VK_WARN_NSUP_REV_QUERY = 0x3FFC0105;

inline constexpr std::size_t VK_MAX_SESSIONS = 50;
inline constexpr std::size_t VK_MAX_STRING_LENGTH = 4096;  // value buffer of a ViString attribute

// ---------------------------------------------------------- operations
ViStatus Vk_SpecificDriverNew(ViSession vi, ViConstString prefix, ViConstString optionString,
                              const VkAttrProperties* const attributeList[]);
ViStatus Vk_Dispose(ViSession vi);
ViStatus Vk_BuildRepCapTable(ViSession vi, const VkRepCapTableRow table[]);
ViSession Vk_IOSession(ViSession vi);

ViStatus Vk_SetAttribute(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 optionFlags, const void* value);
ViStatus Vk_GetAttribute(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 optionFlags, ViInt32 bufferSize,
                         void* value);
ViStatus Vk_CheckAttribute(ViSession vi, ViConstString repCap, ViAttr id, ViInt32 optionFlags, const void* value);
ViStatus Vk_GetAttributeIndex(ViSession vi, ViAttr id, ViInt32* index);
ViStatus Vk_GetAttributeFlags(ViSession vi, ViAttr id, ViInt32* flags);
ViStatus Vk_SetAttributeFlags(ViSession vi, ViAttr id, ViInt32 flags);
ViStatus Vk_ApplyAttributeDefaults(ViSession vi, ViBoolean includeEngineAttributes);

ViBoolean Vk_RangeChecking(ViSession vi);
ViBoolean Vk_QueryInstrStatus(ViSession vi);
ViBoolean Vk_Simulating(ViSession vi);
// The session's check-option switch (vkspecan_setCheckOption).
ViStatus Vk_SetCheckOption(ViSession vi, ViBoolean enabled);

ViStatus Vk_SetErrorInfo(ViSession vi, ViBoolean overwrite, ViStatus primary, ViStatus secondary,
                         ViConstString elaboration);
ViStatus Vk_GetErrorInfo(ViSession vi, ViStatus* primary, ViStatus* secondary, ViChar elaboration[]);
ViStatus Vk_ClearErrorInfo(ViSession vi);
// Records a failure with the driver's own account of what failed (the
// elaboration of the error information): which query timed out, which
// answer could not be read and what it was. With Vk_LockSession around
// each driver operation, the first failure of an operation replaces what
// an earlier operation stored; within one, the first failure is kept.
// Returns status.
ViStatus Vk_RecordFailure(ViSession vi, ViStatus status, const std::string& description);
// Instrument text as it appears in a description: quoted, without its line
// end, control characters as \xNN, cut after limit characters.
std::string Vk_QuoteText(const std::string& text, std::size_t limit = 60);
enum class VkIoStep { Sending, Answer };
// "No answer to "*IDN?" within the I/O time-out of 5000 ms." and the like,
// for a VISA status of a failed exchange; subject names what was sent
// (a quoted command, "the status byte query").
std::string Vk_DescribeIoFailure(ViSession io, ViStatus status, const std::string& subject, VkIoStep step);
// Text of a status (VISA texts, then the engine's table); buffer of bufferSize characters.
ViStatus Vk_GetErrorMessage(ViStatus status, ViInt32 bufferSize, ViChar buffer[]);
ViStatus Vk_GetSpecificDriverStatusDesc(ViSession vi, ViStatus status, ViInt32 bufferSize, ViChar buffer[],
                                        const VkStringValueTableEntry driverTable[]);

ViStatus Vk_BuildCommandString(ViSession vi, ViAttr id, ViConstString repCap, std::string& command);
ViStatus Vk_GetTokenAtIndex(ViConstString list, ViConstString separator, ViInt32 index, std::string& token);
ViStatus Vk_GetIndexOfToken(ViConstString list, ViConstString separator, ViInt32* index, ViConstString token);
ViStatus Vk_CheckModelOpt(ViSession vi, ViAttr id);
ViStatus Vk_ClearBeforeRead(ViSession vi);
ViStatus Vk_WriteInstrData(ViSession vi, ViConstString text);
ViStatus Vk_ReadInstrData(ViSession vi, ViInt32 count, ViChar buffer[], ViUInt32* readCount);
void Vk_Delay(ViReal64 seconds);
ViStatus Vk_LockSession(ViSession vi, ViBoolean* callerHasLock);
ViStatus Vk_UnlockSession(ViSession vi, ViBoolean* callerHasLock);

// Holds a session's lock for the length of an operation. It keeps the session
// it locked alive, so the lock is released even when the operation disposes
// the session (a close): a thread that waits for that lock meanwhile then
// wakes up and finds the session gone (VI_ERROR_INV_OBJECT) instead of
// waiting for ever, and no lock is destroyed while it is held.
class VkSessionHold {
public:
    explicit VkSessionHold(ViSession vi);
    ~VkSessionHold();
    VkSessionHold(const VkSessionHold&) = delete;
    VkSessionHold& operator=(const VkSessionHold&) = delete;
    ViStatus status() const { return status_; }

private:
    std::shared_ptr<void> session_;
    ViStatus status_ = VI_ERROR_INV_OBJECT;
};

// Default read, write and check, for records without their own callbacks.
ViStatus Vk_ReadCallback(ViSession vi, ViSession io, ViConstString repCap, ViAttr id, void* value);
ViStatus Vk_WriteCallback(ViSession vi, ViSession io, ViConstString repCap, ViAttr id, const void* value);
ViStatus Vk_CheckCallback(ViSession vi, ViConstString repCap, ViAttr id, const void* value);

// Evaluates a required-options text against an options list (the *OPT? answer)
// for an instrument model; exposed for tests.
bool Vk_OptionsPresent(const std::string& requirement, const std::string& model, const std::string& optionsList);
