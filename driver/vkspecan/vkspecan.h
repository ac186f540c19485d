// vkspecan: instrument driver for the Vektra ZRx family of swept spectrum
// analyzers and receivers (ZRV, ZRN, ZRY, ZRJ, ZRB, ZRT, ZRE, ZRW, ZRM, ZRD,
// ZRGO, TOXM, TOXA, TOXE, TOXR) over VISA.
//
// Every operation takes the instrument handle returned by vkspecan_init
// first and returns a status: negative is an error, positive a warning,
// zero success. Driver codes look like 0xBFFCxxxx / 0x3FFCxxxx, VISA codes
// 0xBFFFxxxx / 0x3FFFxxxx; vkspecan_error_message gives the text of any of
// them, vkspecan_error_query reads the instrument's own error queue.
//
// Threads: operations on one session are serialised inside the driver; a
// session may be closed from another thread while an operation waits on
// the instrument (the waiting operation then ends with VI_ERROR_ABORT or
// VI_ERROR_INV_OBJECT), and vkspecan_AbortIO ends such a wait without
// closing the session.
//
// Late answers: after a time-out, an abort or an answer the driver refused,
// the next command first brings the session back in step, so an answer
// that arrives late is never taken for the answer to a later query.
#pragma once

#include "engine.h"
#include "visa.h"

// ------------------------------------------------------------ constants
inline constexpr const char* VKSPECAN_MANUFACTURER = "Vektra";
inline constexpr const char* VKSPECAN_DRIVER_PREFIX = "vkspecan";

// Passed to vkspecan_SetOPCTimeout or vkspecan_SetIOTimeout: no time limit.
inline constexpr ViInt32 VKSPECAN_TIMEOUT_INFINITE = -1;

// Driver status codes.
inline constexpr ViStatus VKSPECAN_WARN_MEASURE_UNCALIBRATED = 0x3FFC2001;
inline constexpr ViStatus VKSPECAN_WARN_OVER_RANGE = 0x3FFC2002;
inline constexpr ViStatus VKSPECAN_ERROR_MARKER_NOT_ENABLED = vkStatus(0xBFFC2003u);
inline constexpr ViStatus VKSPECAN_ERROR_NOT_DELTA_MARKER = vkStatus(0xBFFC2002u);
inline constexpr ViStatus VKSPECAN_ERROR_MAX_TIME_EXCEEDED = vkStatus(0xBFFC2001u);

// Engine attributes.
inline constexpr ViAttr VKSPECAN_VK_ATTR_RANGE_CHECK = VK_ATTR_RANGE_CHECK;
inline constexpr ViAttr VKSPECAN_VK_ATTR_QUERY_INSTRUMENT_STATUS = VK_ATTR_QUERY_INSTRUMENT_STATUS;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CACHE = VK_ATTR_CACHE;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SIMULATE = VK_ATTR_SIMULATE;
inline constexpr ViAttr VKSPECAN_VK_ATTR_RECORD_COERCIONS = VK_ATTR_RECORD_COERCIONS;
inline constexpr ViAttr VKSPECAN_VK_ATTR_DRIVER_SETUP = VK_ATTR_DRIVER_SETUP;
inline constexpr ViAttr VKSPECAN_VK_ATTR_INTERCHANGE_CHECK = VK_ATTR_INTERCHANGE_CHECK;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPY = VK_ATTR_SPY;
inline constexpr ViAttr VKSPECAN_VK_ATTR_USE_SPECIFIC_SIMULATION = VK_ATTR_USE_SPECIFIC_SIMULATION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_PRIMARY_ERROR = VK_ATTR_PRIMARY_ERROR;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SECONDARY_ERROR = VK_ATTR_SECONDARY_ERROR;
inline constexpr ViAttr VKSPECAN_VK_ATTR_ERROR_ELABORATION = VK_ATTR_ERROR_ELABORATION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CHANNEL_COUNT = VK_ATTR_CHANNEL_COUNT;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CLASS_DRIVER_PREFIX = VK_ATTR_CLASS_DRIVER_PREFIX;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_PREFIX = VK_ATTR_SPECIFIC_DRIVER_PREFIX;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_LOCATOR = VK_ATTR_SPECIFIC_DRIVER_LOCATOR;
inline constexpr ViAttr VKSPECAN_VK_ATTR_IO_RESOURCE_DESCRIPTOR = VK_ATTR_IO_RESOURCE_DESCRIPTOR;
inline constexpr ViAttr VKSPECAN_VK_ATTR_LOGICAL_NAME = VK_ATTR_LOGICAL_NAME;
inline constexpr ViAttr VKSPECAN_VK_ATTR_VISA_RM_SESSION = VK_ATTR_VISA_RM_SESSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_IO_SESSION = VK_ATTR_IO_SESSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_IO_SESSION_TYPE = VK_ATTR_IO_SESSION_TYPE;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SUPPORTED_INSTRUMENT_MODELS = VK_ATTR_SUPPORTED_INSTRUMENT_MODELS;
inline constexpr ViAttr VKSPECAN_VK_ATTR_GROUP_CAPABILITIES = VK_ATTR_GROUP_CAPABILITIES;
inline constexpr ViAttr VKSPECAN_VK_ATTR_FUNCTION_CAPABILITIES = VK_ATTR_FUNCTION_CAPABILITIES;
inline constexpr ViAttr VKSPECAN_VK_ATTR_INSTRUMENT_FIRMWARE_REVISION = VK_ATTR_INSTRUMENT_FIRMWARE_REVISION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_INSTRUMENT_MANUFACTURER = VK_ATTR_INSTRUMENT_MANUFACTURER;
inline constexpr ViAttr VKSPECAN_VK_ATTR_INSTRUMENT_MODEL = VK_ATTR_INSTRUMENT_MODEL;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_VENDOR = VK_ATTR_SPECIFIC_DRIVER_VENDOR;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_DESCRIPTION = VK_ATTR_SPECIFIC_DRIVER_DESCRIPTION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION = VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION = VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CLASS_DRIVER_DESCRIPTION = VK_ATTR_CLASS_DRIVER_DESCRIPTION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_REVISION = VK_ATTR_SPECIFIC_DRIVER_REVISION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_ENGINE_MAJOR_VERSION = VK_ATTR_ENGINE_MAJOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_ENGINE_MINOR_VERSION = VK_ATTR_ENGINE_MINOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION = VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION = VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION = VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CLASS_DRIVER_MAJOR_VERSION = VK_ATTR_CLASS_DRIVER_MAJOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CLASS_DRIVER_MINOR_VERSION = VK_ATTR_CLASS_DRIVER_MINOR_VERSION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_ENGINE_REVISION = VK_ATTR_ENGINE_REVISION;
inline constexpr ViAttr VKSPECAN_VK_ATTR_OPTIONS_LIST = VK_ATTR_OPTIONS_LIST;
inline constexpr ViAttr VKSPECAN_VK_ATTR_OPC_CALLBACK = VK_ATTR_OPC_CALLBACK;
inline constexpr ViAttr VKSPECAN_VK_ATTR_CHECK_STATUS_CALLBACK = VK_ATTR_CHECK_STATUS_CALLBACK;
inline constexpr ViAttr VKSPECAN_VK_ATTR_OPC_TIMEOUT = VK_ATTR_OPC_TIMEOUT;

// Driver attributes.
inline constexpr ViAttr VKSPECAN_ATTR_AMPLITUDE_UNITS = 1150001;
inline constexpr ViAttr VKSPECAN_ATTR_ATTENUATION = 1150002;
inline constexpr ViAttr VKSPECAN_ATTR_ATTENUATION_AUTO = 1150003;
inline constexpr ViAttr VKSPECAN_ATTR_FREQUENCY_START = 1150006;
inline constexpr ViAttr VKSPECAN_ATTR_FREQUENCY_STOP = 1150007;
inline constexpr ViAttr VKSPECAN_ATTR_FREQUENCY_OFFSET = 1150008;
inline constexpr ViAttr VKSPECAN_ATTR_FREQUENCY_CENTER = 1150009;
inline constexpr ViAttr VKSPECAN_ATTR_FREQUENCY_SPAN = 1150014;
inline constexpr ViAttr VKSPECAN_ATTR_NUMBER_OF_SWEEPS = 1150021;
inline constexpr ViAttr VKSPECAN_ATTR_REFERENCE_LEVEL = 1150022;
inline constexpr ViAttr VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET = 1150023;
inline constexpr ViAttr VKSPECAN_ATTR_RESOLUTION_BANDWIDTH = 1150024;
inline constexpr ViAttr VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_AUTO = 1150025;
inline constexpr ViAttr VKSPECAN_ATTR_SWEEP_MODE_CONTINUOUS = 1150028;
inline constexpr ViAttr VKSPECAN_ATTR_SWEEP_TIME = 1150029;
inline constexpr ViAttr VKSPECAN_ATTR_SWEEP_TIME_AUTO = 1150030;
inline constexpr ViAttr VKSPECAN_ATTR_SWEEP_POINTS = 1150031;
inline constexpr ViAttr VKSPECAN_ATTR_VERTICAL_SCALE = 1150034;
inline constexpr ViAttr VKSPECAN_ATTR_VIDEO_BANDWIDTH = 1150035;
inline constexpr ViAttr VKSPECAN_ATTR_VIDEO_BANDWIDTH_AUTO = 1150036;
inline constexpr ViAttr VKSPECAN_ATTR_SAN_MODE = 1150044;
inline constexpr ViAttr VKSPECAN_ATTR_GET_INSTR_MODE = 1150045;
inline constexpr ViAttr VKSPECAN_ATTR_INIT = 1150048;
inline constexpr ViAttr VKSPECAN_ATTR_ABORT = 1150049;
inline constexpr ViAttr VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_FILTER_TYPE = 1150061;
inline constexpr ViAttr VKSPECAN_ATTR_TRACE_TYPE = 1150086;
inline constexpr ViAttr VKSPECAN_ATTR_DETECTOR_TYPE = 1150091;
inline constexpr ViAttr VKSPECAN_ATTR_DETECTOR_TYPE_AUTO = 1150092;
inline constexpr ViAttr VKSPECAN_ATTR_SYST_ERR = 1150193;
inline constexpr ViAttr VKSPECAN_ATTR_ROSC_SOURCE = 1150211;
inline constexpr ViAttr VKSPECAN_ATTR_AMPL_EATT_VALUE = 1150260;
inline constexpr ViAttr VKSPECAN_ATTR_UNIT_POWER = 1150329;
inline constexpr ViAttr VKSPECAN_ATTR_ID_QUERY_RESPONSE = 1152354;

// Values of the discrete attributes.
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_DBM = 0;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_DBMV = 1;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_DBUV = 2;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_VOLT = 3;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_WATT = 4;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_DBPW = 5;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_DBUA = 6;
inline constexpr ViInt32 VKSPECAN_AMPLITUDE_UNITS_AMPERE = 7;
inline constexpr ViInt32 VKSPECAN_DETECTOR_AUTO_PEAK = 0;
inline constexpr ViInt32 VKSPECAN_DETECTOR_AVERAGE = 1;
inline constexpr ViInt32 VKSPECAN_DETECTOR_MAX_PEAK = 2;
inline constexpr ViInt32 VKSPECAN_DETECTOR_MIN_PEAK = 3;
inline constexpr ViInt32 VKSPECAN_DETECTOR_SAMPLE = 4;
inline constexpr ViInt32 VKSPECAN_DETECTOR_RMS = 5;
inline constexpr ViInt32 VKSPECAN_DETECTOR_QUASI_PEAK = 6;
inline constexpr ViInt32 VKSPECAN_DETECTOR_CISPR_RMS = 7;
inline constexpr ViInt32 VKSPECAN_DETECTOR_CISPR_AVERAGE = 8;
inline constexpr ViInt32 VKSPECAN_TRACE_TYPE_CLEAR_WRITE = 0;
inline constexpr ViInt32 VKSPECAN_TRACE_TYPE_VIEW = 1;
inline constexpr ViInt32 VKSPECAN_TRACE_TYPE_AVERAGE = 2;
inline constexpr ViInt32 VKSPECAN_TRACE_TYPE_MAX_HOLD = 3;
inline constexpr ViInt32 VKSPECAN_TRACE_TYPE_MIN_HOLD = 4;
inline constexpr ViInt32 VKSPECAN_TRACE_TYPE_RMS = 5;
inline constexpr ViInt32 VKSPECAN_VERTICAL_SCALE_LINEAR = 0;
inline constexpr ViInt32 VKSPECAN_VERTICAL_SCALE_LOGARITHMIC = 1;
inline constexpr ViInt32 VKSPECAN_VERTICAL_SCALE_PERCENT = 2;
inline constexpr ViInt32 VKSPECAN_VERTICAL_SCALE_LDB = 3;
inline constexpr ViInt32 VKSPECAN_ROSC_INTERNAL = 0;
inline constexpr ViInt32 VKSPECAN_ROSC_EXTERNAL = 1;
inline constexpr ViInt32 VKSPECAN_ROSC_EXTERNAL_AUTO = 2;
inline constexpr ViInt32 VKSPECAN_RBW_FILTER_NORMAL = 0;
inline constexpr ViInt32 VKSPECAN_RBW_FILTER_PULSE = 5;
inline constexpr ViInt32 VKSPECAN_UNIT_POWER_DBM = 0;

// ----------------------------------------------- session and identification
// Opens a session to the instrument at resourceName ("TCPIP::host::INSTR",
// "TCPIP::host::hislip0[,port]::INSTR", "TCPIP::host::port::SOCKET",
// "GPIB::n", "VKIB::host::INSTR"). With idQuery 1 the instrument must be
// one of ours; with reset 1 it is preset first.
ViStatus vkspecan_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* instrumentHandle);
// As vkspecan_init, with an option string: "Simulate=1", "RangeCheck=1",
// "QueryInstrStatus=0", "Cache=1", comma-separated.
ViStatus vkspecan_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                  ViConstString optionString, ViSession* instrumentHandle);
ViStatus vkspecan_close(ViSession vi);
// Ends at once the operation another thread has in progress on the session
// while it waits on the instrument, also with an infinite time-out: that
// operation returns VI_ERROR_ABORT. When none is in progress, the next one
// ends so. Thread-safe; takes no lock the waiting operation holds. The
// session stays usable: its next command first brings it back in step
// (HiSLIP device clear; VXI-11 device_abort on the abort channel, or a new
// link, and device_clear; a new connection on a raw socket). Meant for a
// Stop button; vkspecan_close ends waiting operations by itself.
// VI_ERROR_NSUP_OPER when a VISA library of the system serves the session.
//
// A Stop that cannot be lost: the controller calls vkspecan_AbortIO, then
// tells the worker to stop; the worker ends its loop on that word or on
// VI_ERROR_ABORT, and calls vkspecan_ClearAbortIO before its closing calls
// (an abort that came while it was between two operations is still kept).
ViStatus vkspecan_AbortIO(ViSession vi);
// Drops an abort that no operation has taken yet, so that the next one runs.
ViStatus vkspecan_ClearAbortIO(ViSession vi);
ViStatus vkspecan_reset(ViSession vi);
ViStatus vkspecan_DefaultInstrSetup(ViSession vi);
ViStatus vkspecan_SetSANMode(ViSession vi);
ViStatus vkspecan_setCheckStatus(ViSession vi, ViBoolean checkStatus);
ViStatus vkspecan_setCheckOption(ViSession vi, ViBoolean checkOption);
// Both buffers hold at least 256 characters.
ViStatus vkspecan_revision_query(ViSession vi, ViChar driverRevision[], ViChar instrumentRevision[]);
// One entry of the instrument's error queue; errorMessage holds at least 257 characters.
ViStatus vkspecan_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]);
// The text of a driver or VISA status; message holds at least 256 characters.
ViStatus vkspecan_error_message(ViSession vi, ViStatus statusCode, ViChar message[]);
// The error stored in the session as text, and cleared: "Primary Error:
// (Hex 0x%08X) <text of the status>" and, when the driver can say what
// failed, "Elaboration: <what>" (which query timed out, which answer could
// not be read and what it was, which block was short). The stored error is
// the first failure of the last operation that failed. With vi VI_NULL: the
// last failed vkspecan_init / vkspecan_InitWithOptions of the calling
// thread, with the reason the connection failed (refused, unknown host,
// time-out, HiSLIP or VXI-11 refusal with the server's text). bufferSize 0
// asks for the size needed (the stored error is kept).
ViStatus vkspecan_GetError(ViSession vi, ViStatus* code, ViInt32 bufferSize, ViChar description[]);
ViStatus vkspecan_ClearError(ViSession vi);
ViStatus vkspecan_CheckStatus(ViSession vi);
ViStatus vkspecan_CheckStatusCallback(ViSession vi, ViSession io);
ViStatus vkspecan_WaitForOPCCallback(ViSession vi, ViSession io);
ViStatus vkspecan_WaitForOPC(ViSession vi, ViInt32 timeoutMs);
// Time-out of the operation-complete wait in ms; VKSPECAN_TIMEOUT_INFINITE waits without limit.
ViStatus vkspecan_SetOPCTimeout(ViSession vi, ViInt32 timeoutMs);
ViStatus vkspecan_GetOPCTimeout(ViSession vi, ViInt32* timeoutMs);
// Time-out of each VISA I/O call in ms (5000 after opening); VKSPECAN_TIMEOUT_INFINITE waits without limit.
ViStatus vkspecan_SetIOTimeout(ViSession vi, ViInt32 timeoutMs);
ViStatus vkspecan_GetIOTimeout(ViSession vi, ViInt32* timeoutMs);
// Sends the text as it is (no newline added).
ViStatus vkspecan_WriteInstrData(ViSession vi, ViConstString writeBuffer);
ViStatus vkspecan_ReadInstrData(ViSession vi, ViInt32 numberBytesToRead, ViChar readBuffer[], ViUInt32* numBytesRead);
ViStatus vkspecan_ClearBeforeRead(ViSession vi);

// -------------------------------------------------------- typed attributes
ViStatus vkspecan_SetAttributeViInt32(ViSession vi, ViConstString repCap, ViAttr attributeId, ViInt32 value);
ViStatus vkspecan_SetAttributeViReal64(ViSession vi, ViConstString repCap, ViAttr attributeId, ViReal64 value);
ViStatus vkspecan_SetAttributeViString(ViSession vi, ViConstString repCap, ViAttr attributeId, ViConstString value);
ViStatus vkspecan_SetAttributeViBoolean(ViSession vi, ViConstString repCap, ViAttr attributeId, ViBoolean value);
ViStatus vkspecan_SetAttributeViSession(ViSession vi, ViConstString repCap, ViAttr attributeId, ViSession value);
ViStatus vkspecan_GetAttributeViInt32(ViSession vi, ViConstString repCap, ViAttr attributeId, ViInt32* value);
ViStatus vkspecan_GetAttributeViReal64(ViSession vi, ViConstString repCap, ViAttr attributeId, ViReal64* value);
ViStatus vkspecan_GetAttributeViString(ViSession vi, ViConstString repCap, ViAttr attributeId, ViInt32 bufferSize,
                                       ViChar value[]);
ViStatus vkspecan_GetAttributeViBoolean(ViSession vi, ViConstString repCap, ViAttr attributeId, ViBoolean* value);
ViStatus vkspecan_GetAttributeViSession(ViSession vi, ViConstString repCap, ViAttr attributeId, ViSession* value);

// ------------------------------------------------ configuration and traces
// window is 1 or 2. Frequencies in Hz, levels in dBm (dB for offsets), times in s.
ViStatus vkspecan_ConfigureFrequencyStartStop(ViSession vi, ViInt32 window, ViReal64 startFrequency,
                                              ViReal64 stopFrequency);
ViStatus vkspecan_ConfigureFrequencyCenterSpan(ViSession vi, ViInt32 window, ViReal64 centerFrequency,
                                               ViReal64 span);
ViStatus vkspecan_ConfigureFrequencyOffset(ViSession vi, ViInt32 window, ViReal64 frequencyOffset);
ViStatus vkspecan_ConfigureSweepCoupling(ViSession vi, ViInt32 window, ViBoolean resolutionBandwidthAuto,
                                         ViReal64 resolutionBandwidth, ViBoolean videoBandwidthAuto,
                                         ViReal64 videoBandwidth, ViBoolean sweepTimeAuto, ViReal64 sweepTime);
ViStatus vkspecan_ConfigureSweepPoints(ViSession vi, ViInt32 window, ViInt32 points);
ViStatus vkspecan_ConfigureAcquisition(ViSession vi, ViInt32 window, ViBoolean sweepModeContinuous,
                                       ViInt32 numberOfSweeps);
ViStatus vkspecan_ConfigureReferenceLevel(ViSession vi, ViInt32 window, ViReal64 referenceLevel);
ViStatus vkspecan_ConfigureReferenceLevelOffset(ViSession vi, ViInt32 window, ViReal64 referenceLevelOffset);
// calculationBlock is 1 or 2.
ViStatus vkspecan_ConfigureUnitPower(ViSession vi, ViInt32 calculationBlock, ViInt32 unit);
ViStatus vkspecan_ConfigureTraceDetector(ViSession vi, ViInt32 window, ViInt32 trace, ViBoolean detectorAuto,
                                         ViInt32 detector);
// Starts one sweep and waits until it completes, at most timeoutMs (or the
// session's OPC time-out when that is longer).
ViStatus vkspecan_Initiate(ViSession vi, ViInt32 window, ViUInt32 timeoutMs);
// Starts a sweep, waits for it and reads the trace as ViReal64 values.
// actualPoints receives the number of points the instrument sent, which may
// exceed arrayLength; only the first arrayLength values are stored.
ViStatus vkspecan_ReadYTrace(ViSession vi, ViInt32 window, ViInt32 trace, ViUInt32 maximumTimeMs,
                             ViInt32 arrayLength, ViInt32* actualPoints, ViReal64 amplitude[]);
// Reads the trace of the last sweep without starting a new one.
ViStatus vkspecan_FetchYTrace(ViSession vi, ViInt32 window, ViInt32 trace, ViInt32 arrayLength,
                              ViInt32* actualPoints, ViReal64 amplitude[]);
