// The attribute records of the vkspecan driver, their range tables and the
// range-table callbacks that pick a table by instrument model.
#include "vkspecan.h"
#include "vkspecan_internal.h"

#include <cstring>

namespace {

// Both record builders copy this tolerance into comparePrecision, and every record below is built
// by engineRecord or driverRecord, so all attributes share this one value.
constexpr ViReal64 kPrecision = 0.001;
// Sentinel string that closes every entry array below; each table ends with an entry holding it in
// the string field, and the numbers in that entry are all zero.
const char* const kEnd = VK_RANGE_TABLE_END_STRING;

// Model families that carry each restricted feature.
constexpr const char* kAllFamilies = "ZRV|ZRN|ZRY|ZRJ|ZRB|ZRT|ZRE|ZRW|ZRM|ZRD|ZRGO|TOXM|TOXA|TOXE|TOXR";
// Families that carry the two mechanical attenuator records, ATTENUATION and ATTENUATION_AUTO. The
// list is kAllFamilies without ZRM and ZRGO.
constexpr const char* kMechanicalAttenuatorModels = "ZRV|ZRN|ZRY|ZRJ|ZRB|ZRT|ZRE|ZRW|ZRD|TOXM|TOXA|TOXE|TOXR";
// Families that carry the resolution-bandwidth filter type record; six of the fifteen families.
constexpr const char* kFilterTypeModels = "ZRJ|ZRV|ZRW|TOXA|TOXE|TOXR";
// Families that carry the electronic attenuation record. That record is also tied to the option
// string "X71" through withOptions.
constexpr const char* kElectronicAttenuatorModels = "ZRV|ZRY|ZRJ|ZRW|TOXA|TOXE|TOXR";
// Families that carry the calculation-block power unit record: every family in kAllFamilies except
// ZRN.
constexpr const char* kPowerUnitModels = "ZRV|ZRY|ZRJ|ZRB|ZRT|ZRE|ZRW|ZRM|ZRD|ZRGO|TOXM|TOXA|TOXE|TOXR";

// ------------------------------------------------------------ range tables
const VkRangeTableEntry kAmplitudeUnitsEntries[] = {
    {0, 0, 0, "DBM", 0}, {1, 0, 0, "DBMV", 0}, {2, 0, 0, "DBUV", 0}, {3, 0, 0, "V", 0},
    {4, 0, 0, "W", 0},   {5, 0, 0, "DBPW", 0}, {6, 0, 0, "DBUA", 0}, {7, 0, 0, "A", 0},
    {0, 0, 0, kEnd, 0},
};
// Default amplitude unit table, used for any model the amplitude unit callback does not single
// out. Values 0 to 7 pair with the same numbers as the VKSPECAN_AMPLITUDE_UNITS_* constants, e.g.
// value 4 carries "W" and VKSPECAN_AMPLITUDE_UNITS_WATT is 4.
const VkRangeTable kAmplitudeUnitsTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kAmplitudeUnitsEntries};

// Same values and tokens as the default table except value 7, which carries "AMP" instead of "A".
// It is picked for models whose text contains "ZRJ".
const VkRangeTableEntry kAmplitudeUnitsZrjEntries[] = {
    {0, 0, 0, "DBM", 0}, {1, 0, 0, "DBMV", 0}, {2, 0, 0, "DBUV", 0}, {3, 0, 0, "V", 0},
    {4, 0, 0, "W", 0},   {5, 0, 0, "DBPW", 0}, {6, 0, 0, "DBUA", 0}, {7, 0, 0, "AMP", 0},
    {0, 0, 0, kEnd, 0},
};
const VkRangeTable kAmplitudeUnitsZrjTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kAmplitudeUnitsZrjEntries};

// Wider unit set picked for models containing "TOXM" or "ZRB". It keeps values 0 to 7 with the
// default tokens and adds 8 to 18, which have no named constant in the header. The entries are not
// listed in numeric order: 10 to 18 sit between 1 and 2.
const VkRangeTableEntry kAmplitudeUnitsToxmEntries[] = {
    {0, 0, 0, "DBM", 0},       {1, 0, 0, "DBMV", 0},      {10, 0, 0, "UNIT", 0},      {11, 0, 0, "DBPT", 0},
    {12, 0, 0, "DBUV_MHZ", 0}, {13, 0, 0, "DBMV_MHZ", 0}, {14, 0, 0, "DBUA_MHZ", 0},  {15, 0, 0, "DBUV_M", 0},
    {16, 0, 0, "DBUA_M", 0},   {17, 0, 0, "DBUV_MMHZ", 0}, {18, 0, 0, "DBUA_MMHZ", 0}, {2, 0, 0, "DBUV", 0},
    {3, 0, 0, "V", 0},         {4, 0, 0, "W", 0},         {5, 0, 0, "DBPW", 0},       {6, 0, 0, "DBUA", 0},
    {7, 0, 0, "A", 0},         {8, 0, 0, "DB", 0},        {9, 0, 0, "PCT", 0},        {0, 0, 0, kEnd, 0},
};
const VkRangeTable kAmplitudeUnitsToxmTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kAmplitudeUnitsToxmEntries};

// Sixteen steps of 5 dB from 0 to 75. The table is marked VK_VAL_COERCED, so these steps are the
// values the attenuation attribute is coerced to; the record's default of 10.0 is one of them.
const VkRangeTableEntry kAttenuationEntries[] = {
    {0, 0, 0, "0", 0},   {5, 0, 0, "5", 0},   {10, 0, 0, "10", 0}, {15, 0, 0, "15", 0},
    {20, 0, 0, "20", 0}, {25, 0, 0, "25", 0}, {30, 0, 0, "30", 0}, {35, 0, 0, "35", 0},
    {40, 0, 0, "40", 0}, {45, 0, 0, "45", 0}, {50, 0, 0, "50", 0}, {55, 0, 0, "55", 0},
    {60, 0, 0, "60", 0}, {65, 0, 0, "65", 0}, {70, 0, 0, "70", 0}, {75, 0, 0, "75", 0},
    {0, 0, 0, kEnd, 0},
};
// Unit text "dB" goes with the table; the discrete tables further down pass nullptr because their
// values are codes, not quantities.
const VkRangeTable kAttenuationTable = {VK_VAL_COERCED, VI_TRUE, VI_TRUE, "dB", kAttenuationEntries};

// A ranged table holds one entry whose first two numbers are the lower and upper bound, here -1e11
// to 1e11 Hz (plus or minus 100 GHz). The other ranged tables below use the same shape.
const VkRangeTableEntry kFrequencyOffsetEntries[] = {{-1e11, 1e11, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kFrequencyOffsetTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, "Hz", kFrequencyOffsetEntries};

// Sweep count from 0 up to 32767, the largest signed 16-bit number.
const VkRangeTableEntry kNumberOfSweepsEntries[] = {{0, 32767, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kNumberOfSweepsTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, kNumberOfSweepsEntries};

// Reference level offset from -200 to 200 dB.
const VkRangeTableEntry kReferenceLevelOffsetEntries[] = {{-200, 200, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kReferenceLevelOffsetTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, "dB", kReferenceLevelOffsetEntries};

// Resolution bandwidth from 10 Hz to 50 MHz; the record's default of 1 MHz lies inside.
const VkRangeTableEntry kResolutionBandwidthEntries[] = {{10, 5e7, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kResolutionBandwidthTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, "Hz", kResolutionBandwidthEntries};

// Sweep time from 1 microsecond to 16000 s; the record's default of 0.005 s lies inside.
const VkRangeTableEntry kSweepTimeEntries[] = {{1e-6, 16000, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kSweepTimeTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, "s", kSweepTimeEntries};

// Sweep points from 101 to 32001; the record's default of 625 lies inside.
const VkRangeTableEntry kSweepPointsEntries[] = {{101, 32001, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kSweepPointsTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, kSweepPointsEntries};

// Vertical scale tokens; values 0 to 3 equal the VKSPECAN_VERTICAL_SCALE_* constants, so the
// record's default of 1 selects "LOG".
const VkRangeTableEntry kTraceSpacingEntries[] = {
    {0, 0, 0, "LIN", 0}, {1, 0, 0, "LOG", 0}, {2, 0, 0, "PERC", 0}, {3, 0, 0, "LDB", 0}, {0, 0, 0, kEnd, 0},
};
const VkRangeTable kTraceSpacingTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kTraceSpacingEntries};

// Video bandwidth from 1 Hz to 10 MHz; the record's default of 1 MHz lies inside.
const VkRangeTableEntry kVideoBandwidthEntries[] = {{1, 1e7, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kVideoBandwidthTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, "Hz", kVideoBandwidthEntries};

// Filter types 0 to 7. The header names only two of them, VKSPECAN_RBW_FILTER_NORMAL (0, "NORM")
// and VKSPECAN_RBW_FILTER_PULSE (5, "PULS").
const VkRangeTableEntry kFilterTypeEntries[] = {
    {0, 0, 0, "NORM", 0}, {1, 0, 0, "FFT", 0},  {2, 0, 0, "CFIL", 0}, {3, 0, 0, "RRC", 0},
    {4, 0, 0, "P5", 0},   {5, 0, 0, "PULS", 0}, {6, 0, 0, "NOIS", 0}, {7, 0, 0, "P5D", 0},
    {0, 0, 0, kEnd, 0},
};
const VkRangeTable kFilterTypeTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kFilterTypeEntries};

// Trace modes in the same order as VKSPECAN_TRACE_TYPE_* 0 to 5, e.g. 3 is "MAXH" for MAX_HOLD.
const VkRangeTableEntry kTraceModeEntries[] = {
    {0, 0, 0, "WRIT", 0}, {1, 0, 0, "VIEW", 0}, {2, 0, 0, "AVER", 0}, {3, 0, 0, "MAXH", 0},
    {4, 0, 0, "MINH", 0}, {5, 0, 0, "RMS", 0},  {0, 0, 0, kEnd, 0},
};
const VkRangeTable kTraceModeTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kTraceModeEntries};

// Default detector table with values 0 to 6. The CISPR constants 7 and 8 are absent here; only the
// TOXM table below holds them.
const VkRangeTableEntry kDetectorEntries[] = {
    {0, 0, 0, "APE", 0}, {1, 0, 0, "AVER", 0}, {2, 0, 0, "POS", 0}, {3, 0, 0, "NEG", 0},
    {4, 0, 0, "SAMP", 0}, {5, 0, 0, "RMS", 0}, {6, 0, 0, "QPE", 0}, {0, 0, 0, kEnd, 0},
};
const VkRangeTable kDetectorTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kDetectorEntries};

// Picked for models containing "ZRT": the default set without value 6, so
// VKSPECAN_DETECTOR_QUASI_PEAK falls outside the table for those models.
const VkRangeTableEntry kDetectorZrtEntries[] = {
    {0, 0, 0, "APE", 0}, {1, 0, 0, "AVER", 0}, {2, 0, 0, "POS", 0}, {3, 0, 0, "NEG", 0},
    {4, 0, 0, "SAMP", 0}, {5, 0, 0, "RMS", 0}, {0, 0, 0, kEnd, 0},
};
const VkRangeTable kDetectorZrtTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kDetectorZrtEntries};

// Picked for models containing "TOXM": it lacks 0 (auto peak) and 4 (sample) but adds 7 and 8, the
// two CISPR detectors.
const VkRangeTableEntry kDetectorToxmEntries[] = {
    {1, 0, 0, "AVER", 0}, {2, 0, 0, "POS", 0}, {3, 0, 0, "NEG", 0}, {5, 0, 0, "RMS", 0},
    {6, 0, 0, "QPE", 0},  {7, 0, 0, "CRMS", 0}, {8, 0, 0, "CAV", 0}, {0, 0, 0, kEnd, 0},
};
const VkRangeTable kDetectorToxmTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kDetectorToxmEntries};

// Reference oscillator sources; values 0 to 2 equal VKSPECAN_ROSC_INTERNAL, EXTERNAL and
// EXTERNAL_AUTO.
const VkRangeTableEntry kReferenceSourceEntries[] = {
    {0, 0, 0, "INT", 0}, {1, 0, 0, "EXT", 0}, {2, 0, 0, "EAUT", 0}, {0, 0, 0, kEnd, 0},
};
const VkRangeTable kReferenceSourceTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kReferenceSourceEntries};

// Picked for models containing "ZRN" or "ZRE": it drops value 2, so VKSPECAN_ROSC_EXTERNAL_AUTO is
// outside the table for them.
const VkRangeTableEntry kReferenceSourceZrnEntries[] = {{0, 0, 0, "INT", 0}, {1, 0, 0, "EXT", 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kReferenceSourceZrnTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kReferenceSourceZrnEntries};

// Electronic attenuation in 5 dB steps from 0 to 30, marked VK_VAL_COERCED like the mechanical
// table; used for every model except those containing "ZRY".
const VkRangeTableEntry kElectronicAttenuationEntries[] = {
    {0, 0, 0, "0", 0},   {5, 0, 0, "5", 0},   {10, 0, 0, "10", 0}, {15, 0, 0, "15", 0},
    {20, 0, 0, "20", 0}, {25, 0, 0, "25", 0}, {30, 0, 0, "30", 0}, {0, 0, 0, kEnd, 0},
};
const VkRangeTable kElectronicAttenuationTable = {VK_VAL_COERCED, VI_TRUE, VI_TRUE, "dB", kElectronicAttenuationEntries};

// Picked for models containing "ZRY": a ranged table from 0 to 25 dB rather than a list of steps,
// so a value such as 12 lies within its bounds, while the default table holds only multiples of 5.
const VkRangeTableEntry kElectronicAttenuationZryEntries[] = {{0, 25, 0, nullptr, 0}, {0, 0, 0, kEnd, 0}};
const VkRangeTable kElectronicAttenuationZryTable = {VK_VAL_RANGED, VI_TRUE, VI_TRUE, "dB",
                                                     kElectronicAttenuationZryEntries};

// Power unit tokens for the calculation-block unit. The numbering differs from the amplitude unit
// tables: "W" is 2 here but 4 there, and "DBUV" is 3 here but 2 there, so a code from one
// attribute does not carry over to the other. Only value 0 has a named constant,
// VKSPECAN_UNIT_POWER_DBM.
const VkRangeTableEntry kPowerUnitEntries[] = {
    {0, 0, 0, "DBM", 0},        {1, 0, 0, "DBPW", 0},      {2, 0, 0, "W", 0},         {3, 0, 0, "DBUV", 0},
    {4, 0, 0, "DBMV", 0},       {5, 0, 0, "V", 0},         {6, 0, 0, "DBUA", 0},      {7, 0, 0, "A", 0},
    {8, 0, 0, "DB", 0},         {13, 0, 0, "PCT", 0},      {14, 0, 0, "UNIT", 0},     {15, 0, 0, "DBPT", 0},
    {16, 0, 0, "DBMV_MHZ", 0},  {17, 0, 0, "DBUV_MHZ", 0}, {18, 0, 0, "DBUA_MHZ", 0}, {19, 0, 0, "DBMV_M", 0},
    {20, 0, 0, "DBUA_M", 0},    {21, 0, 0, "DBMV_MMHZ", 0}, {22, 0, 0, "DBUA_MMHZ", 0}, {23, 0, 0, "DBUV_M", 0},
    {0, 0, 0, kEnd, 0},
};
const VkRangeTable kPowerUnitTable = {VK_VAL_DISCRETE, VI_TRUE, VI_TRUE, nullptr, kPowerUnitEntries};

// ----------------------------------------------------------------- records
constexpr VkAttrProperties engineRecord(ViAttr id, ViInt32 type, ViInt32 flags, ViInt32 access = VK_VAL_READ_WRITE,
                                        ViConstString defaultString = nullptr, ViInt32 defaultInt = 0,
                                        ViBoolean defaultBool = 0)
{
    // r{} value-initialises every field, so whatever is not set below (range table, command, real
    // default, models, options, callback) stays zero or null.
    VkAttrProperties r{};
    r.id = id;
    r.access = access;
    r.dataType = type;
    r.defaultInt32 = defaultInt;
    r.defaultBoolean = defaultBool;
    r.defaultString = defaultString;
    r.comparePrecision = kPrecision;
    // VK_VAL_ENGINE_ATTRIBUTE is always ORed in, so callers pass only the extra flags, such as
    // VK_VAL_HIDDEN or VK_VAL_NOT_SUPPORTED, or 0 for none.
    r.flags = VK_VAL_ENGINE_ATTRIBUTE | flags;
    return r;
}

// Builds the record of an instrument attribute from its command template and range table. Flags
// stay zero and no default is set here; withDefaults, withFlags and the other helpers below add
// those.
constexpr VkAttrProperties driverRecord(ViAttr id, ViInt32 type, ViInt32 access, ViConstString command,
                                        const VkRangeTable* table, bool repCaps)
{
    VkAttrProperties r{};
    r.id = id;
    r.access = access;
    r.dataType = type;
    r.rangeTable = table;
    r.command = command;
    r.comparePrecision = kPrecision;
    // Every record that passes true has a {Window}, {Trace} or {Calculate} placeholder in its
    // command; the records that pass false have none.
    r.usesRepCaps = repCaps ? 1 : 0;
    return r;
}

// Sets all three defaults in one call; callers pass zero for the two that do not match the
// attribute's type, e.g. (0, 10.0, 0) for the real-valued attenuation or (0, 0, 1) for a boolean
// that starts on.
constexpr VkAttrProperties withDefaults(VkAttrProperties r, ViInt32 i, ViReal64 d, ViBoolean b)
{
    r.defaultInt32 = i;
    r.defaultReal64 = d;
    r.defaultBoolean = b;
    return r;
}
// models is a '|'-separated list of families, as in the k...Models constants above.
constexpr VkAttrProperties withModels(VkAttrProperties r, ViConstString models)
{
    r.models = models;
    return r;
}
// Replaces the flags instead of adding to them, so a caller that still needs
// VK_VAL_ENGINE_ATTRIBUTE has to include it, as the ID query response record does.
constexpr VkAttrProperties withFlags(VkAttrProperties r, ViInt32 flags)
{
    r.flags = flags;
    return r;
}
// The record keeps its static table as well; the callback gives the table chosen for the session's
// model.
constexpr VkAttrProperties withRangeCallback(VkAttrProperties r, VkRangeTableCallback callback)
{
    r.rangeTableCallback = callback;
    return r;
}
// Only the electronic attenuation record is given an option string.
constexpr VkAttrProperties withOptions(VkAttrProperties r, ViConstString options)
{
    r.options = options;
    return r;
}

// Used for the error elaboration, the VISA resource manager session, both callback addresses and
// the OPC time-out.
constexpr ViInt32 kNotUserAccessible = VK_VAL_NOT_USER_READABLE | VK_VAL_NOT_USER_WRITABLE;

// Engine attributes.
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_RANGE_CHECK = engineRecord(VK_ATTR_RANGE_CHECK, VK_VAL_INT32, 0);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_QUERY_INSTRUMENT_STATUS = engineRecord(VK_ATTR_QUERY_INSTRUMENT_STATUS, VK_VAL_BOOLEAN, 0);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CACHE = engineRecord(VK_ATTR_CACHE, VK_VAL_BOOLEAN, 0);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SIMULATE = engineRecord(VK_ATTR_SIMULATE, VK_VAL_BOOLEAN, 0);
// VK_VAL_NOT_SUPPORTED marks six engine attributes: record coercions, interchange check, spy,
// specific simulation, logical name and I/O session type.
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_RECORD_COERCIONS = engineRecord(VK_ATTR_RECORD_COERCIONS, VK_VAL_BOOLEAN, VK_VAL_NOT_SUPPORTED);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_DRIVER_SETUP = engineRecord(VK_ATTR_DRIVER_SETUP, VK_VAL_STRING, 0);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_INTERCHANGE_CHECK = engineRecord(VK_ATTR_INTERCHANGE_CHECK, VK_VAL_BOOLEAN, VK_VAL_NOT_SUPPORTED);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPY = engineRecord(VK_ATTR_SPY, VK_VAL_BOOLEAN, VK_VAL_NOT_SUPPORTED);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_USE_SPECIFIC_SIMULATION = engineRecord(VK_ATTR_USE_SPECIFIC_SIMULATION, VK_VAL_BOOLEAN, VK_VAL_NOT_SUPPORTED);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_PRIMARY_ERROR = engineRecord(VK_ATTR_PRIMARY_ERROR, VK_VAL_INT32, 0);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SECONDARY_ERROR = engineRecord(VK_ATTR_SECONDARY_ERROR, VK_VAL_INT32, 0);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_ERROR_ELABORATION = engineRecord(VK_ATTR_ERROR_ELABORATION, VK_VAL_STRING, kNotUserAccessible);
// Readable but not writable by the user, unlike the hidden records that follow.
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CHANNEL_COUNT = engineRecord(VK_ATTR_CHANNEL_COUNT, VK_VAL_INT32, VK_VAL_NOT_USER_WRITABLE);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CLASS_DRIVER_PREFIX = engineRecord(VK_ATTR_CLASS_DRIVER_PREFIX, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_PREFIX = engineRecord(VK_ATTR_SPECIFIC_DRIVER_PREFIX, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_LOCATOR = engineRecord(VK_ATTR_SPECIFIC_DRIVER_LOCATOR, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_IO_RESOURCE_DESCRIPTOR = engineRecord(VK_ATTR_IO_RESOURCE_DESCRIPTOR, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_LOGICAL_NAME = engineRecord(VK_ATTR_LOGICAL_NAME, VK_VAL_STRING, VK_VAL_NOT_SUPPORTED);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_VISA_RM_SESSION = engineRecord(VK_ATTR_VISA_RM_SESSION, VK_VAL_SESSION, kNotUserAccessible);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_IO_SESSION = engineRecord(VK_ATTR_IO_SESSION, VK_VAL_SESSION, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_IO_SESSION_TYPE = engineRecord(VK_ATTR_IO_SESSION_TYPE, VK_VAL_STRING, VK_VAL_NOT_SUPPORTED);
// Read-only with kAllFamilies as its default text, so the supported model list and the model lists
// of the records below come from the same constants.
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SUPPORTED_INSTRUMENT_MODELS = engineRecord(VK_ATTR_SUPPORTED_INSTRUMENT_MODELS, VK_VAL_STRING, VK_VAL_HIDDEN, VK_VAL_READ_ONLY, kAllFamilies);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_GROUP_CAPABILITIES = engineRecord(VK_ATTR_GROUP_CAPABILITIES, VK_VAL_STRING, VK_VAL_HIDDEN, VK_VAL_READ_ONLY, "IviSpecAnBase,IviSpecAnMultitrace,IviSpecAnMarker");
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_FUNCTION_CAPABILITIES = engineRecord(VK_ATTR_FUNCTION_CAPABILITIES, VK_VAL_STRING, VK_VAL_HIDDEN, VK_VAL_READ_ONLY, "vkspecan");
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_INSTRUMENT_FIRMWARE_REVISION = engineRecord(VK_ATTR_INSTRUMENT_FIRMWARE_REVISION, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_INSTRUMENT_MANUFACTURER = engineRecord(VK_ATTR_INSTRUMENT_MANUFACTURER, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_INSTRUMENT_MODEL = engineRecord(VK_ATTR_INSTRUMENT_MODEL, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_VENDOR = engineRecord(VK_ATTR_SPECIFIC_DRIVER_VENDOR, VK_VAL_STRING, VK_VAL_HIDDEN, VK_VAL_READ_ONLY, "Tivarel");
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_DESCRIPTION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_DESCRIPTION, VK_VAL_STRING, VK_VAL_HIDDEN, VK_VAL_READ_ONLY, "Vektra ZRx spectrum analyzer driver");
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CLASS_DRIVER_DESCRIPTION = engineRecord(VK_ATTR_CLASS_DRIVER_DESCRIPTION, VK_VAL_STRING, VK_VAL_HIDDEN, VK_VAL_READ_ONLY, "Swept spectrum analyzer");
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_REVISION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_REVISION, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_ENGINE_MAJOR_VERSION = engineRecord(VK_ATTR_ENGINE_MAJOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_ENGINE_MINOR_VERSION = engineRecord(VK_ATTR_ENGINE_MINOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION = engineRecord(VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CLASS_DRIVER_MAJOR_VERSION = engineRecord(VK_ATTR_CLASS_DRIVER_MAJOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CLASS_DRIVER_MINOR_VERSION = engineRecord(VK_ATTR_CLASS_DRIVER_MINOR_VERSION, VK_VAL_INT32, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_ENGINE_REVISION = engineRecord(VK_ATTR_ENGINE_REVISION, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_OPTIONS_LIST = engineRecord(VK_ATTR_OPTIONS_LIST, VK_VAL_STRING, VK_VAL_HIDDEN);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_OPC_CALLBACK = engineRecord(VK_ATTR_OPC_CALLBACK, VK_VAL_ADDR, kNotUserAccessible);
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_CHECK_STATUS_CALLBACK = engineRecord(VK_ATTR_CHECK_STATUS_CALLBACK, VK_VAL_ADDR, kNotUserAccessible);
// The only engine record with a non-zero integer default: 5000 ms. It is neither readable nor
// writable by the user through the attribute functions.
constexpr VkAttrProperties g_VKSPECAN_VK_ATTR_OPC_TIMEOUT = engineRecord(VK_ATTR_OPC_TIMEOUT, VK_VAL_INT32, kNotUserAccessible, VK_VAL_READ_WRITE, nullptr, 5000);

// Driver attributes the application reaches.
constexpr VkAttrProperties g_VKSPECAN_ATTR_AMPLITUDE_UNITS = withRangeCallback(
    driverRecord(VKSPECAN_ATTR_AMPLITUDE_UNITS, VK_VAL_INT32, VK_VAL_READ_WRITE, "UNIT{Window}:POW", &kAmplitudeUnitsTable, true),
    vkspecan_AmpUnit_RangeTableCallback);
// Default 10.0 dB is one of the coerced steps of kAttenuationTable. This record and
// ATTENUATION_AUTO share kMechanicalAttenuatorModels, so a model has both or neither.
constexpr VkAttrProperties g_VKSPECAN_ATTR_ATTENUATION = withModels(withDefaults(
    driverRecord(VKSPECAN_ATTR_ATTENUATION, VK_VAL_REAL64, VK_VAL_READ_WRITE, "INP{Window}:ATT", &kAttenuationTable, true),
    0, 10.0, 0), kMechanicalAttenuatorModels);
// Boolean default 1: automatic attenuation starts on.
constexpr VkAttrProperties g_VKSPECAN_ATTR_ATTENUATION_AUTO = withModels(withDefaults(
    driverRecord(VKSPECAN_ATTR_ATTENUATION_AUTO, VK_VAL_BOOLEAN, VK_VAL_READ_WRITE, "INP{Window}:ATT:AUTO", nullptr, true),
    0, 0, 1), kMechanicalAttenuatorModels);
// No defaults and no range table; value-initialisation in driverRecord leaves the real default at
// zero.
constexpr VkAttrProperties g_VKSPECAN_ATTR_FREQUENCY_START =
    driverRecord(VKSPECAN_ATTR_FREQUENCY_START, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:FREQ:STAR", nullptr, true);
// Stop frequency default 3 GHz, with no range table.
constexpr VkAttrProperties g_VKSPECAN_ATTR_FREQUENCY_STOP = withDefaults(
    driverRecord(VKSPECAN_ATTR_FREQUENCY_STOP, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:FREQ:STOP", nullptr, true), 0, 3.0e9, 0);
constexpr VkAttrProperties g_VKSPECAN_ATTR_FREQUENCY_OFFSET =
    driverRecord(VKSPECAN_ATTR_FREQUENCY_OFFSET, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:FREQ:OFFS", &kFrequencyOffsetTable, true);
constexpr VkAttrProperties g_VKSPECAN_ATTR_FREQUENCY_CENTER = withDefaults(
    driverRecord(VKSPECAN_ATTR_FREQUENCY_CENTER, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:FREQ:CENT", nullptr, true), 0, 1.5e9, 0);
constexpr VkAttrProperties g_VKSPECAN_ATTR_FREQUENCY_SPAN = withDefaults(
    driverRecord(VKSPECAN_ATTR_FREQUENCY_SPAN, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:FREQ:SPAN", nullptr, true), 0, 1.5e9, 0);
constexpr VkAttrProperties g_VKSPECAN_ATTR_NUMBER_OF_SWEEPS =
    driverRecord(VKSPECAN_ATTR_NUMBER_OF_SWEEPS, VK_VAL_INT32, VK_VAL_READ_WRITE, "SENS{Window}:SWE:COUN", &kNumberOfSweepsTable, true);
// Reference level default -20 dBm, with no range table, unlike its offset on the next record.
constexpr VkAttrProperties g_VKSPECAN_ATTR_REFERENCE_LEVEL = withDefaults(
    driverRecord(VKSPECAN_ATTR_REFERENCE_LEVEL, VK_VAL_REAL64, VK_VAL_READ_WRITE, "DISP:WIND{Window}:TRAC:Y:RLEV", nullptr, true), 0, -20.0, 0);
constexpr VkAttrProperties g_VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET =
    driverRecord(VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET, VK_VAL_REAL64, VK_VAL_READ_WRITE, "DISP:WIND{Window}:TRAC:Y:RLEV:OFFS", &kReferenceLevelOffsetTable, true);
constexpr VkAttrProperties g_VKSPECAN_ATTR_RESOLUTION_BANDWIDTH = withDefaults(
    driverRecord(VKSPECAN_ATTR_RESOLUTION_BANDWIDTH, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:BAND", &kResolutionBandwidthTable, true), 0, 1.0e6, 0);
constexpr VkAttrProperties g_VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_AUTO = withDefaults(
    driverRecord(VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_AUTO, VK_VAL_BOOLEAN, VK_VAL_READ_WRITE, "SENS{Window}:BAND:AUTO", nullptr, true), 0, 0, 1);
// Boolean default 1: continuous sweep starts on.
constexpr VkAttrProperties g_VKSPECAN_ATTR_SWEEP_MODE_CONTINUOUS = withDefaults(
    driverRecord(VKSPECAN_ATTR_SWEEP_MODE_CONTINUOUS, VK_VAL_BOOLEAN, VK_VAL_READ_WRITE, "INIT{Window}:CONT", nullptr, true), 0, 0, 1);
constexpr VkAttrProperties g_VKSPECAN_ATTR_SWEEP_TIME = withDefaults(
    driverRecord(VKSPECAN_ATTR_SWEEP_TIME, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:SWE:TIME", &kSweepTimeTable, true), 0, 0.005, 0);
constexpr VkAttrProperties g_VKSPECAN_ATTR_SWEEP_TIME_AUTO = withDefaults(
    driverRecord(VKSPECAN_ATTR_SWEEP_TIME_AUTO, VK_VAL_BOOLEAN, VK_VAL_READ_WRITE, "SENS{Window}:SWE:TIME:AUTO", nullptr, true), 0, 0, 1);
// Integer default 625 points, within 101 to 32001.
constexpr VkAttrProperties g_VKSPECAN_ATTR_SWEEP_POINTS = withDefaults(
    driverRecord(VKSPECAN_ATTR_SWEEP_POINTS, VK_VAL_INT32, VK_VAL_READ_WRITE, "SENS{Window}:SWE:POIN", &kSweepPointsTable, true), 625, 0, 0);
// Integer default 1, which kTraceSpacingTable pairs with "LOG".
constexpr VkAttrProperties g_VKSPECAN_ATTR_VERTICAL_SCALE = withDefaults(
    driverRecord(VKSPECAN_ATTR_VERTICAL_SCALE, VK_VAL_INT32, VK_VAL_READ_WRITE, "DISP:WIND{Window}:TRAC:Y:SPAC", &kTraceSpacingTable, true), 1, 0, 0);
// The model list is every family, the same text as the supported instrument models.
constexpr VkAttrProperties g_VKSPECAN_ATTR_VIDEO_BANDWIDTH = withModels(withDefaults(
    driverRecord(VKSPECAN_ATTR_VIDEO_BANDWIDTH, VK_VAL_REAL64, VK_VAL_READ_WRITE, "SENS{Window}:BAND:VID", &kVideoBandwidthTable, true), 0, 1.0e6, 0),
    kAllFamilies);
constexpr VkAttrProperties g_VKSPECAN_ATTR_VIDEO_BANDWIDTH_AUTO = withDefaults(
    driverRecord(VKSPECAN_ATTR_VIDEO_BANDWIDTH_AUTO, VK_VAL_BOOLEAN, VK_VAL_READ_WRITE, "SENS{Window}:BAND:VID:AUTO", nullptr, true), 0, 0, 1);
// An event with no value: write-only and OPC-synchronised. withFlags replaces the flags, so
// VK_VAL_ENGINE_ATTRIBUTE is not set; the command has no placeholder, hence repCaps false.
constexpr VkAttrProperties g_VKSPECAN_ATTR_SAN_MODE = withModels(withFlags(
    driverRecord(VKSPECAN_ATTR_SAN_MODE, VK_VAL_EVENT, VK_VAL_WRITE_ONLY, "INST SAN", nullptr, false), VK_VAL_OPC_SYNCHRONIZED),
    kAllFamilies);
// Read-only string query with no range table and no window placeholder.
constexpr VkAttrProperties g_VKSPECAN_ATTR_GET_INSTR_MODE =
    driverRecord(VKSPECAN_ATTR_GET_INSTR_MODE, VK_VAL_STRING, VK_VAL_READ_ONLY, "INST?", nullptr, false);
// The command itself appends *WAI after INIT{Window}, and the record is OPC-synchronised as well.
constexpr VkAttrProperties g_VKSPECAN_ATTR_INIT = withFlags(
    driverRecord(VKSPECAN_ATTR_INIT, VK_VAL_EVENT, VK_VAL_WRITE_ONLY, "INIT{Window};*WAI", nullptr, true), VK_VAL_OPC_SYNCHRONIZED);
// Unlike INIT, the abort event is not OPC-synchronised and has no window placeholder or model
// list.
constexpr VkAttrProperties g_VKSPECAN_ATTR_ABORT =
    driverRecord(VKSPECAN_ATTR_ABORT, VK_VAL_EVENT, VK_VAL_WRITE_ONLY, "ABOR", nullptr, false);
// Only kFilterTypeModels carry this record; kFilterTypeTable has no per-model callback.
constexpr VkAttrProperties g_VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE = withModels(
    driverRecord(VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE, VK_VAL_INT32, VK_VAL_READ_WRITE, "SENS{Window}:BAND:RES:TYPE", &kFilterTypeTable, true),
    kFilterTypeModels);
// Two placeholders, {Window} and {Trace}, so the record needs both repeated capabilities.
constexpr VkAttrProperties g_VKSPECAN_ATTR_TRACE_TYPE =
    driverRecord(VKSPECAN_ATTR_TRACE_TYPE, VK_VAL_INT32, VK_VAL_READ_WRITE, "DISP:WIND{Window}:TRAC{Trace}:MODE", &kTraceModeTable, true);
// kDetectorTable is the static table; vkspecan_DetectorType_RangeTableCallback swaps in the ZRT or
// TOXM table by model.
constexpr VkAttrProperties g_VKSPECAN_ATTR_DETECTOR_TYPE = withRangeCallback(
    driverRecord(VKSPECAN_ATTR_DETECTOR_TYPE, VK_VAL_INT32, VK_VAL_READ_WRITE, "SENS{Window}:DET{Trace}:FUNC", &kDetectorTable, true),
    vkspecan_DetectorType_RangeTableCallback);
constexpr VkAttrProperties g_VKSPECAN_ATTR_DETECTOR_TYPE_AUTO =
    driverRecord(VKSPECAN_ATTR_DETECTOR_TYPE_AUTO, VK_VAL_BOOLEAN, VK_VAL_READ_WRITE, "SENS{Window}:DET{Trace}:AUTO", nullptr, true);
// Read-only query with no placeholder; the text is the instrument's answer.
constexpr VkAttrProperties g_VKSPECAN_ATTR_SYST_ERR =
    driverRecord(VKSPECAN_ATTR_SYST_ERR, VK_VAL_STRING, VK_VAL_READ_ONLY, "SYST:ERR?", nullptr, false);
// The reference oscillator has no placeholder and so passes repCaps false; the callback drops
// EXTERNAL_AUTO for ZRN and ZRE models.
constexpr VkAttrProperties g_VKSPECAN_ATTR_ROSC_SOURCE = withRangeCallback(
    driverRecord(VKSPECAN_ATTR_ROSC_SOURCE, VK_VAL_INT32, VK_VAL_READ_WRITE, "ROSC:SOUR", &kReferenceSourceTable, false),
    vkspecan_IntExt_ZRN_RangeTableCallback);
// Callback, model list and option string each set a separate field, so the order of the three
// wrappers does not change the result. No withDefaults, so the integer default stays 0.
constexpr VkAttrProperties g_VKSPECAN_ATTR_AMPL_EATT_VALUE = withOptions(withModels(withRangeCallback(
    driverRecord(VKSPECAN_ATTR_AMPL_EATT_VALUE, VK_VAL_INT32, VK_VAL_READ_WRITE, "INP{Window}:EATT", &kElectronicAttenuationTable, true),
    vkspecan_InpAmpEattMan_RangeTableCallback), kElectronicAttenuatorModels), "X71");
// The {Calculate} placeholder takes the calculation block, which the header limits to 1 or 2.
constexpr VkAttrProperties g_VKSPECAN_ATTR_UNIT_POWER = withModels(
    driverRecord(VKSPECAN_ATTR_UNIT_POWER, VK_VAL_INT32, VK_VAL_READ_WRITE, "CALC{Calculate}:UNIT:POW", &kPowerUnitTable, true),
    kPowerUnitModels);
// No command and no range table; its flags name VK_VAL_ENGINE_ATTRIBUTE directly because withFlags
// replaces them.
constexpr VkAttrProperties g_VKSPECAN_ATTR_ID_QUERY_RESPONSE = withFlags(
    driverRecord(VKSPECAN_ATTR_ID_QUERY_RESPONSE, VK_VAL_STRING, VK_VAL_READ_WRITE, nullptr, nullptr, false),
    VK_VAL_ENGINE_ATTRIBUTE | VK_VAL_HIDDEN);

// Text of the model attribute, read from the session cache.
std::string instrumentModel(ViSession vi)
{
    // The buffer starts zeroed, so a call that writes nothing yields an empty string, which
    // contains no family name and sends every callback to its default table.
    ViChar model[VK_MAX_STRING_LENGTH] = {};
    // The status of the call is dropped; repCap is "" and the buffer size is the whole array.
    Vk_GetAttribute(vi, "", VK_ATTR_INSTRUMENT_MODEL, 0, sizeof model, model);
    return model;
}

}  // namespace

// Every record above appears once, and the list ends with nullptr. A new attribute needs its
// record inserted before that terminator. The order follows the declarations except that the
// instrument firmware, manufacturer and model records come after the version records.
const VkAttrProperties* const VkAttrPropertiesList[] = {
    &g_VKSPECAN_VK_ATTR_RANGE_CHECK,
    &g_VKSPECAN_VK_ATTR_QUERY_INSTRUMENT_STATUS,
    &g_VKSPECAN_VK_ATTR_CACHE,
    &g_VKSPECAN_VK_ATTR_SIMULATE,
    &g_VKSPECAN_VK_ATTR_RECORD_COERCIONS,
    &g_VKSPECAN_VK_ATTR_DRIVER_SETUP,
    &g_VKSPECAN_VK_ATTR_INTERCHANGE_CHECK,
    &g_VKSPECAN_VK_ATTR_SPY,
    &g_VKSPECAN_VK_ATTR_USE_SPECIFIC_SIMULATION,
    &g_VKSPECAN_VK_ATTR_PRIMARY_ERROR,
    &g_VKSPECAN_VK_ATTR_SECONDARY_ERROR,
    &g_VKSPECAN_VK_ATTR_ERROR_ELABORATION,
    &g_VKSPECAN_VK_ATTR_CHANNEL_COUNT,
    &g_VKSPECAN_VK_ATTR_CLASS_DRIVER_PREFIX,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_PREFIX,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_LOCATOR,
    &g_VKSPECAN_VK_ATTR_IO_RESOURCE_DESCRIPTOR,
    &g_VKSPECAN_VK_ATTR_LOGICAL_NAME,
    &g_VKSPECAN_VK_ATTR_VISA_RM_SESSION,
    &g_VKSPECAN_VK_ATTR_IO_SESSION,
    &g_VKSPECAN_VK_ATTR_IO_SESSION_TYPE,
    &g_VKSPECAN_VK_ATTR_SUPPORTED_INSTRUMENT_MODELS,
    &g_VKSPECAN_VK_ATTR_GROUP_CAPABILITIES,
    &g_VKSPECAN_VK_ATTR_FUNCTION_CAPABILITIES,
    &g_VKSPECAN_VK_ATTR_ENGINE_MAJOR_VERSION,
    &g_VKSPECAN_VK_ATTR_ENGINE_MINOR_VERSION,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION,
    &g_VKSPECAN_VK_ATTR_CLASS_DRIVER_MAJOR_VERSION,
    &g_VKSPECAN_VK_ATTR_CLASS_DRIVER_MINOR_VERSION,
    &g_VKSPECAN_VK_ATTR_INSTRUMENT_FIRMWARE_REVISION,
    &g_VKSPECAN_VK_ATTR_INSTRUMENT_MANUFACTURER,
    &g_VKSPECAN_VK_ATTR_INSTRUMENT_MODEL,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_VENDOR,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_DESCRIPTION,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION,
    &g_VKSPECAN_VK_ATTR_CLASS_DRIVER_DESCRIPTION,
    &g_VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_REVISION,
    &g_VKSPECAN_VK_ATTR_ENGINE_REVISION,
    &g_VKSPECAN_VK_ATTR_OPTIONS_LIST,
    &g_VKSPECAN_VK_ATTR_OPC_CALLBACK,
    &g_VKSPECAN_VK_ATTR_CHECK_STATUS_CALLBACK,
    &g_VKSPECAN_VK_ATTR_OPC_TIMEOUT,
    &g_VKSPECAN_ATTR_AMPLITUDE_UNITS,
    &g_VKSPECAN_ATTR_ATTENUATION,
    &g_VKSPECAN_ATTR_ATTENUATION_AUTO,
    &g_VKSPECAN_ATTR_FREQUENCY_START,
    &g_VKSPECAN_ATTR_FREQUENCY_STOP,
    &g_VKSPECAN_ATTR_FREQUENCY_OFFSET,
    &g_VKSPECAN_ATTR_FREQUENCY_CENTER,
    &g_VKSPECAN_ATTR_FREQUENCY_SPAN,
    &g_VKSPECAN_ATTR_NUMBER_OF_SWEEPS,
    &g_VKSPECAN_ATTR_REFERENCE_LEVEL,
    &g_VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET,
    &g_VKSPECAN_ATTR_RESOLUTION_BANDWIDTH,
    &g_VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_AUTO,
    &g_VKSPECAN_ATTR_SWEEP_MODE_CONTINUOUS,
    &g_VKSPECAN_ATTR_SWEEP_TIME,
    &g_VKSPECAN_ATTR_SWEEP_TIME_AUTO,
    &g_VKSPECAN_ATTR_SWEEP_POINTS,
    &g_VKSPECAN_ATTR_VERTICAL_SCALE,
    &g_VKSPECAN_ATTR_VIDEO_BANDWIDTH,
    &g_VKSPECAN_ATTR_VIDEO_BANDWIDTH_AUTO,
    &g_VKSPECAN_ATTR_SAN_MODE,
    &g_VKSPECAN_ATTR_GET_INSTR_MODE,
    &g_VKSPECAN_ATTR_INIT,
    &g_VKSPECAN_ATTR_ABORT,
    &g_VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE,
    &g_VKSPECAN_ATTR_TRACE_TYPE,
    &g_VKSPECAN_ATTR_DETECTOR_TYPE,
    &g_VKSPECAN_ATTR_DETECTOR_TYPE_AUTO,
    &g_VKSPECAN_ATTR_SYST_ERR,
    &g_VKSPECAN_ATTR_ROSC_SOURCE,
    &g_VKSPECAN_ATTR_AMPL_EATT_VALUE,
    &g_VKSPECAN_ATTR_UNIT_POWER,
    &g_VKSPECAN_ATTR_ID_QUERY_RESPONSE,
    nullptr,
};

// Texts for the driver's own status codes from the header, ended by {0, nullptr}. VISA codes have
// no entry here.
const VkStringValueTableEntry vkspecan_errorTable[] = {
    {VKSPECAN_WARN_MEASURE_UNCALIBRATED, "Uncalibrated measurement"},
    {VKSPECAN_WARN_OVER_RANGE, "Measurement overrange"},
    {VKSPECAN_ERROR_MARKER_NOT_ENABLED, "Marker Not Enabled"},
    {VKSPECAN_ERROR_NOT_DELTA_MARKER, "Not Delta Marker"},
    {VKSPECAN_ERROR_MAX_TIME_EXCEEDED, "Max Time Exceeded"},
    {0, nullptr},
};

// Callbacks ignore the repCap and attribute arguments and choose only by the model text; each
// always returns VI_SUCCESS, so an unreadable model shows up only as the default table.
ViStatus vkspecan_AmpUnit_RangeTableCallback(ViSession vi, ViConstString, ViAttr, const VkRangeTable** table)
{
    std::string model = instrumentModel(vi);
    // find matches anywhere in the text, e.g. "ZRJ26" selects the ZRJ table. ZRJ is tested first,
    // so a text holding both "ZRJ" and "ZRB" gets the ZRJ table.
    if (model.find("ZRJ") != std::string::npos)
        *table = &kAmplitudeUnitsZrjTable;
    else if (model.find("TOXM") != std::string::npos || model.find("ZRB") != std::string::npos)
        *table = &kAmplitudeUnitsToxmTable;
    else
        *table = &kAmplitudeUnitsTable;
    return VI_SUCCESS;
}

// ZRT is tested before TOXM, so a text containing both gets the ZRT table, without quasi-peak and
// without the CISPR detectors.
ViStatus vkspecan_DetectorType_RangeTableCallback(ViSession vi, ViConstString, ViAttr, const VkRangeTable** table)
{
    std::string model = instrumentModel(vi);
    if (model.find("ZRT") != std::string::npos)
        *table = &kDetectorZrtTable;
    else if (model.find("TOXM") != std::string::npos)
        *table = &kDetectorToxmTable;
    else
        *table = &kDetectorTable;
    return VI_SUCCESS;
}

// ZRN and ZRE share one table without EAUT; every other model, including ones with an empty model
// text, gets all three sources.
ViStatus vkspecan_IntExt_ZRN_RangeTableCallback(ViSession vi, ViConstString, ViAttr, const VkRangeTable** table)
{
    std::string model = instrumentModel(vi);
    if (model.find("ZRN") != std::string::npos || model.find("ZRE") != std::string::npos)
        *table = &kReferenceSourceZrnTable;
    else
        *table = &kReferenceSourceTable;
    return VI_SUCCESS;
}

// A model containing "ZRY" gets the 0 to 25 dB ranged table; any other model gets the 5 dB steps
// from 0 to 30. The record's model list limits which families reach this attribute at all.
ViStatus vkspecan_InpAmpEattMan_RangeTableCallback(ViSession vi, ViConstString, ViAttr, const VkRangeTable** table)
{
    std::string model = instrumentModel(vi);
    *table = model.find("ZRY") != std::string::npos ? &kElectronicAttenuationZryTable : &kElectronicAttenuationTable;
    return VI_SUCCESS;
}
