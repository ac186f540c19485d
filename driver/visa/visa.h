// VISA types, status codes, attribute numbers and operations.
//
// Written from the published VISA library standard (type, status and
// attribute definitions). The operations are implemented by our own VISA
// layer (visa.cpp): it forwards to a VISA library installed on the system
// when one is found, and otherwise serves TCPIP resources itself
// (HiSLIP, VXI-11 and raw sockets).
#pragma once

#include <cstdarg>
#include <cstdint>

// ---------------------------------------------------------------- types
using ViUInt64 = std::uint64_t;
using ViInt64 = std::int64_t;
using ViUInt32 = std::uint32_t;
using ViInt32 = std::int32_t;
using ViUInt16 = std::uint16_t;
using ViInt16 = std::int16_t;
using ViUInt8 = std::uint8_t;
using ViInt8 = std::int8_t;
using ViChar = char;
using ViByte = unsigned char;
using ViAddr = void*;
using ViReal32 = float;
using ViReal64 = double;
using ViBoolean = ViUInt16;
using ViStatus = ViInt32;
using ViObject = ViUInt32;
using ViSession = ViObject;
using ViAttr = ViUInt32;
using ViAttrState = ViUInt64;  // wide enough for a pointer on 64-bit hosts
using ViAccessMode = ViUInt32;
using ViBuf = ViByte*;
using ViConstBuf = const ViByte*;
using ViPBuf = ViByte*;
using ViString = ViChar*;
using ViConstString = const ViChar*;
using ViRsrc = ViString;
using ViConstRsrc = ViConstString;
using ViPStatus = ViStatus*;
using ViPSession = ViSession*;
using ViPUInt32 = ViUInt32*;
using ViPUInt16 = ViUInt16*;
using ViPInt32 = ViInt32*;
using ViPInt16 = ViInt16*;
using ViPReal64 = ViReal64*;
using ViPBoolean = ViBoolean*;
using ViPAttr = ViAttr*;
using ViPAddr = ViAddr*;
using ViPString = ViString;
using ViEventType = ViUInt32;
using ViPEventType = ViEventType*;
using ViEventFilter = ViUInt32;
using ViEvent = ViObject;
using ViPEvent = ViEvent*;
using ViFindList = ViObject;
using ViPFindList = ViFindList*;

// ------------------------------------------------------------ constants
inline constexpr ViBoolean VI_TRUE = 1;
// VI_FALSE is 0 and VI_TRUE is 1, both held in a 16-bit ViBoolean. Tests such as !detectorAuto in
// the driver count any nonzero value as true, and the driver turns such flags into VI_TRUE before
// storing them.
inline constexpr ViBoolean VI_FALSE = 0;
// VI_NULL is an unsigned 32-bit zero, not a pointer. It serves as the empty session handle. The
// driver also passes it where a zero access mode or time-out is meant, as in viOpen(rm, name,
// VI_NULL, VI_NULL, &io).
inline constexpr ViUInt32 VI_NULL = 0;

// Access modes for viOpen. VI_NO_LOCK is 0, which is the value VI_NULL gives as a mode, so the
// sessions the driver opens ask for no lock.
inline constexpr ViAccessMode VI_NO_LOCK = 0;
inline constexpr ViAccessMode VI_EXCLUSIVE_LOCK = 1;
inline constexpr ViAccessMode VI_SHARED_LOCK = 2;
// VI_LOAD_CONFIG is 4, a bit of its own next to the lock values 1 and 2.
inline constexpr ViAccessMode VI_LOAD_CONFIG = 4;

// VI_TMO_IMMEDIATE is 0, which is also the time-out viOpen receives when the driver passes
// VI_NULL.
inline constexpr ViUInt32 VI_TMO_IMMEDIATE = 0;
// VI_TMO_INFINITE uses every bit of a ViUInt32, so no finite millisecond count equals it.
// vkspecan_SetIOTimeout maps any negative time-out to it, and vkspecan_GetIOTimeout maps it back
// to the driver's own infinite value.
inline constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFFu;

// Interface types as VI_ATTR_INTF_TYPE reports them, a 16-bit value. The driver reads it into a
// ViUInt16 preset to VI_INTF_TCPIP, so a failed read counts as TCPIP.
inline constexpr ViUInt16 VI_INTF_GPIB = 1;
inline constexpr ViUInt16 VI_INTF_VXI = 2;
inline constexpr ViUInt16 VI_INTF_GPIB_VXI = 3;
// The driver treats VI_INTF_ASRL apart from the others. Around binary trace reads it switches the
// serial end-of-input mode, and it skips the operation-complete wait on serial links altogether.
inline constexpr ViUInt16 VI_INTF_ASRL = 4;
inline constexpr ViUInt16 VI_INTF_PXI = 5;
inline constexpr ViUInt16 VI_INTF_TCPIP = 6;
inline constexpr ViUInt16 VI_INTF_USB = 7;

// Protocol values for VI_ATTR_IO_PROT.
inline constexpr ViUInt16 VI_PROT_NORMAL = 1;
inline constexpr ViUInt16 VI_PROT_FDC = 2;
inline constexpr ViUInt16 VI_PROT_HS488 = 3;
inline constexpr ViUInt16 VI_PROT_4882_STRS = 4;

// Operation modes for VI_ATTR_RD_BUF_OPER_MODE and VI_ATTR_WR_BUF_OPER_MODE. Each session the
// driver opens gets VI_FLUSH_ON_ACCESS in both directions, together with 4000-byte buffers.
inline constexpr ViUInt16 VI_FLUSH_ON_ACCESS = 1;
inline constexpr ViUInt16 VI_FLUSH_WHEN_FULL = 2;
inline constexpr ViUInt16 VI_FLUSH_DISABLE = 3;

// Masks for viSetBuf and viFlush. Each is a bit of its own, so they combine with |. For example,
// VI_READ_BUF | VI_WRITE_BUF is 1 | 2 = 3, the mask the driver uses to size both buffers in one
// call.
inline constexpr ViUInt16 VI_READ_BUF = 1;
inline constexpr ViUInt16 VI_WRITE_BUF = 2;
inline constexpr ViUInt16 VI_READ_BUF_DISCARD = 4;
inline constexpr ViUInt16 VI_WRITE_BUF_DISCARD = 8;
inline constexpr ViUInt16 VI_IO_IN_BUF = 16;
inline constexpr ViUInt16 VI_IO_OUT_BUF = 32;
inline constexpr ViUInt16 VI_IO_IN_BUF_DISCARD = 64;
inline constexpr ViUInt16 VI_IO_OUT_BUF_DISCARD = 128;

// End modes for VI_ATTR_ASRL_END_IN and VI_ATTR_ASRL_END_OUT. For a binary trace block the trace
// reader sets the input mode to VI_ASRL_END_NONE, so data bytes cannot end the read, and
// afterwards sets it back to VI_ASRL_END_TERMCHAR.
inline constexpr ViUInt16 VI_ASRL_END_NONE = 0;
inline constexpr ViUInt16 VI_ASRL_END_LAST_BIT = 1;
inline constexpr ViUInt16 VI_ASRL_END_TERMCHAR = 2;
inline constexpr ViUInt16 VI_ASRL_END_BREAK = 3;

// This is the event type the operation-complete wait enables, discards and waits on.
inline constexpr ViEventType VI_EVENT_SERVICE_REQ = 0x3FFF200Bu;
inline constexpr ViEventType VI_ALL_ENABLED_EVENTS = 0x3FFF7FFFu;
// Event mechanisms are the separate bits 1, 2 and 4, and VI_ALL_MECH sets all 16. The driver
// passes only VI_QUEUE.
inline constexpr ViUInt16 VI_QUEUE = 1;
inline constexpr ViUInt16 VI_HNDLR = 2;
inline constexpr ViUInt16 VI_SUSPEND_HNDLR = 4;
inline constexpr ViUInt16 VI_ALL_MECH = 0xFFFF;

// The trace reader also uses VI_FIND_BUFLEN as the size of its buffer for the VI_ATTR_RSRC_CLASS
// text.
inline constexpr ViUInt32 VI_FIND_BUFLEN = 256;
inline constexpr ViUInt32 VI_SPEC_VERSION = 0x00400000u;  // 4.0

// ------------------------------------------------------- status codes
inline constexpr ViStatus VI_SUCCESS = 0;
// Completion codes are above zero, so the driver's st < 0 tests let them through as success.
// VI_SUCCESS_TERM_CHAR and VI_SUCCESS_MAX_CNT, for example, tell why a read stopped while still
// counting as success.
inline constexpr ViStatus VI_SUCCESS_EVENT_EN = 0x3FFF0002;
inline constexpr ViStatus VI_SUCCESS_EVENT_DIS = 0x3FFF0003;
inline constexpr ViStatus VI_SUCCESS_QUEUE_EMPTY = 0x3FFF0004;
inline constexpr ViStatus VI_SUCCESS_TERM_CHAR = 0x3FFF0005;
inline constexpr ViStatus VI_SUCCESS_MAX_CNT = 0x3FFF0006;
// Warnings share the positive range with the success codes, so code that tests only for a negative
// status treats a warning as success.
inline constexpr ViStatus VI_WARN_QUEUE_OVERFLOW = 0x3FFF000C;
inline constexpr ViStatus VI_WARN_CONFIG_NLOADED = 0x3FFF0077;
inline constexpr ViStatus VI_SUCCESS_DEV_NPRESENT = 0x3FFF007D;
inline constexpr ViStatus VI_SUCCESS_TRIG_MAPPED = 0x3FFF007E;
inline constexpr ViStatus VI_SUCCESS_QUEUE_NEMPTY = 0x3FFF0080;
inline constexpr ViStatus VI_WARN_NULL_OBJECT = 0x3FFF0082;
inline constexpr ViStatus VI_WARN_NSUP_ATTR_STATE = 0x3FFF0084;
inline constexpr ViStatus VI_WARN_UNKNOWN_STATUS = 0x3FFF0085;
inline constexpr ViStatus VI_WARN_NSUP_BUF = 0x3FFF0088;
inline constexpr ViStatus VI_SUCCESS_NCHAIN = 0x3FFF0098;
inline constexpr ViStatus VI_SUCCESS_NESTED_SHARED = 0x3FFF0099;
inline constexpr ViStatus VI_SUCCESS_NESTED_EXCLUSIVE = 0x3FFF009A;
inline constexpr ViStatus VI_SUCCESS_SYNC = 0x3FFF009B;
inline constexpr ViStatus VI_WARN_EXT_FUNC_NIMPL = 0x3FFF00A9;

// Converts an unsigned code to ViStatus. The error codes below have the top bit set, so the
// conversion gives a negative number (modular conversion, guaranteed from C++20). Every st < 0
// test in the driver relies on this.
constexpr ViStatus viErrorCode(std::uint32_t code) { return static_cast<ViStatus>(code); }
inline constexpr ViStatus VI_ERROR_SYSTEM_ERROR = viErrorCode(0xBFFF0000u);
inline constexpr ViStatus VI_ERROR_INV_OBJECT = viErrorCode(0xBFFF000Eu);
inline constexpr ViStatus VI_ERROR_RSRC_LOCKED = viErrorCode(0xBFFF000Fu);
inline constexpr ViStatus VI_ERROR_INV_EXPR = viErrorCode(0xBFFF0010u);
// vkspecan_GetError reports VI_ERROR_RSRC_NFOUND as the primary code when it cannot lock the
// session it was given.
inline constexpr ViStatus VI_ERROR_RSRC_NFOUND = viErrorCode(0xBFFF0011u);
inline constexpr ViStatus VI_ERROR_INV_RSRC_NAME = viErrorCode(0xBFFF0012u);
inline constexpr ViStatus VI_ERROR_INV_ACC_MODE = viErrorCode(0xBFFF0013u);
// When viWaitOnEvent returns VI_ERROR_TMO, the operation-complete wait takes it as "no request
// yet" and keeps using service requests. Any other error from that call makes it fall back to
// polling.
inline constexpr ViStatus VI_ERROR_TMO = viErrorCode(0xBFFF0015u);
inline constexpr ViStatus VI_ERROR_CLOSING_FAILED = viErrorCode(0xBFFF0016u);
inline constexpr ViStatus VI_ERROR_INV_DEGREE = viErrorCode(0xBFFF001Bu);
inline constexpr ViStatus VI_ERROR_INV_JOB_ID = viErrorCode(0xBFFF001Cu);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR = viErrorCode(0xBFFF001Du);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = viErrorCode(0xBFFF001Eu);
inline constexpr ViStatus VI_ERROR_ATTR_READONLY = viErrorCode(0xBFFF001Fu);
inline constexpr ViStatus VI_ERROR_INV_LOCK_TYPE = viErrorCode(0xBFFF0020u);
inline constexpr ViStatus VI_ERROR_INV_ACCESS_KEY = viErrorCode(0xBFFF0021u);
inline constexpr ViStatus VI_ERROR_INV_EVENT = viErrorCode(0xBFFF0026u);
inline constexpr ViStatus VI_ERROR_INV_MECH = viErrorCode(0xBFFF0027u);
inline constexpr ViStatus VI_ERROR_HNDLR_NINSTALLED = viErrorCode(0xBFFF0028u);
inline constexpr ViStatus VI_ERROR_INV_HNDLR_REF = viErrorCode(0xBFFF0029u);
inline constexpr ViStatus VI_ERROR_INV_CONTEXT = viErrorCode(0xBFFF002Au);
inline constexpr ViStatus VI_ERROR_QUEUE_OVERFLOW = viErrorCode(0xBFFF002Du);
inline constexpr ViStatus VI_ERROR_NENABLED = viErrorCode(0xBFFF002Fu);
// Pending I/O returns VI_ERROR_ABORT after tivarelViAbort or tivarelViShutdown. The
// operation-complete wait compares viEnableEvent and viWaitOnEvent results with it for equality,
// so an abort ends the wait instead of being taken for a link without service requests.
inline constexpr ViStatus VI_ERROR_ABORT = viErrorCode(0xBFFF0030u);
inline constexpr ViStatus VI_ERROR_RAW_WR_PROT_VIOL = viErrorCode(0xBFFF0034u);
inline constexpr ViStatus VI_ERROR_RAW_RD_PROT_VIOL = viErrorCode(0xBFFF0035u);
inline constexpr ViStatus VI_ERROR_OUTP_PROT_VIOL = viErrorCode(0xBFFF0036u);
inline constexpr ViStatus VI_ERROR_INP_PROT_VIOL = viErrorCode(0xBFFF0037u);
inline constexpr ViStatus VI_ERROR_BERR = viErrorCode(0xBFFF0038u);
inline constexpr ViStatus VI_ERROR_IN_PROGRESS = viErrorCode(0xBFFF0039u);
inline constexpr ViStatus VI_ERROR_INV_SETUP = viErrorCode(0xBFFF003Au);
inline constexpr ViStatus VI_ERROR_QUEUE_ERROR = viErrorCode(0xBFFF003Bu);
inline constexpr ViStatus VI_ERROR_ALLOC = viErrorCode(0xBFFF003Cu);
inline constexpr ViStatus VI_ERROR_INV_MASK = viErrorCode(0xBFFF003Du);
inline constexpr ViStatus VI_ERROR_IO = viErrorCode(0xBFFF003Eu);
inline constexpr ViStatus VI_ERROR_INV_FMT = viErrorCode(0xBFFF003Fu);
inline constexpr ViStatus VI_ERROR_NSUP_FMT = viErrorCode(0xBFFF0041u);
inline constexpr ViStatus VI_ERROR_LINE_IN_USE = viErrorCode(0xBFFF0042u);
inline constexpr ViStatus VI_ERROR_NSUP_MODE = viErrorCode(0xBFFF0046u);
inline constexpr ViStatus VI_ERROR_SRQ_NOCCURRED = viErrorCode(0xBFFF004Au);
inline constexpr ViStatus VI_ERROR_INV_SPACE = viErrorCode(0xBFFF004Eu);
inline constexpr ViStatus VI_ERROR_INV_OFFSET = viErrorCode(0xBFFF0051u);
inline constexpr ViStatus VI_ERROR_INV_WIDTH = viErrorCode(0xBFFF0052u);
inline constexpr ViStatus VI_ERROR_NSUP_OFFSET = viErrorCode(0xBFFF0054u);
inline constexpr ViStatus VI_ERROR_NSUP_VAR_WIDTH = viErrorCode(0xBFFF0055u);
inline constexpr ViStatus VI_ERROR_WINDOW_NMAPPED = viErrorCode(0xBFFF0057u);
inline constexpr ViStatus VI_ERROR_RESP_PENDING = viErrorCode(0xBFFF0059u);
inline constexpr ViStatus VI_ERROR_NLISTENERS = viErrorCode(0xBFFF005Fu);
inline constexpr ViStatus VI_ERROR_NCIC = viErrorCode(0xBFFF0060u);
inline constexpr ViStatus VI_ERROR_NSYS_CNTLR = viErrorCode(0xBFFF0061u);
// This is the status tivarelViAbort gives when a system VISA library serves the session.
inline constexpr ViStatus VI_ERROR_NSUP_OPER = viErrorCode(0xBFFF0067u);
inline constexpr ViStatus VI_ERROR_INTR_PENDING = viErrorCode(0xBFFF0068u);
inline constexpr ViStatus VI_ERROR_ASRL_PARITY = viErrorCode(0xBFFF006Au);
inline constexpr ViStatus VI_ERROR_ASRL_FRAMING = viErrorCode(0xBFFF006Bu);
inline constexpr ViStatus VI_ERROR_ASRL_OVERRUN = viErrorCode(0xBFFF006Cu);
inline constexpr ViStatus VI_ERROR_TRIG_NMAPPED = viErrorCode(0xBFFF006Eu);
inline constexpr ViStatus VI_ERROR_NSUP_ALIGN_OFFSET = viErrorCode(0xBFFF0070u);
inline constexpr ViStatus VI_ERROR_USER_BUF = viErrorCode(0xBFFF0071u);
inline constexpr ViStatus VI_ERROR_RSRC_BUSY = viErrorCode(0xBFFF0072u);
inline constexpr ViStatus VI_ERROR_NSUP_WIDTH = viErrorCode(0xBFFF0076u);
inline constexpr ViStatus VI_ERROR_INV_PARAMETER = viErrorCode(0xBFFF0078u);
inline constexpr ViStatus VI_ERROR_INV_PROT = viErrorCode(0xBFFF0079u);
inline constexpr ViStatus VI_ERROR_INV_SIZE = viErrorCode(0xBFFF007Bu);
inline constexpr ViStatus VI_ERROR_WINDOW_MAPPED = viErrorCode(0xBFFF0080u);
inline constexpr ViStatus VI_ERROR_NIMPL_OPER = viErrorCode(0xBFFF0081u);
inline constexpr ViStatus VI_ERROR_INV_LENGTH = viErrorCode(0xBFFF0083u);
inline constexpr ViStatus VI_ERROR_INV_MODE = viErrorCode(0xBFFF0091u);
inline constexpr ViStatus VI_ERROR_SESN_NLOCKED = viErrorCode(0xBFFF009Cu);
inline constexpr ViStatus VI_ERROR_MEM_NSHARED = viErrorCode(0xBFFF009Du);
inline constexpr ViStatus VI_ERROR_LIBRARY_NFOUND = viErrorCode(0xBFFF009Eu);
inline constexpr ViStatus VI_ERROR_NSUP_INTR = viErrorCode(0xBFFF009Fu);
inline constexpr ViStatus VI_ERROR_INV_LINE = viErrorCode(0xBFFF00A0u);
inline constexpr ViStatus VI_ERROR_FILE_ACCESS = viErrorCode(0xBFFF00A1u);
inline constexpr ViStatus VI_ERROR_FILE_IO = viErrorCode(0xBFFF00A2u);
inline constexpr ViStatus VI_ERROR_NSUP_LINE = viErrorCode(0xBFFF00A3u);
inline constexpr ViStatus VI_ERROR_NSUP_MECH = viErrorCode(0xBFFF00A4u);
inline constexpr ViStatus VI_ERROR_INTF_NUM_NCONFIG = viErrorCode(0xBFFF00A5u);
inline constexpr ViStatus VI_ERROR_CONN_LOST = viErrorCode(0xBFFF00A6u);
inline constexpr ViStatus VI_ERROR_NPERMISSION = viErrorCode(0xBFFF00A8u);

// ----------------------------------------------------------- attributes
constexpr ViAttr viAttr(std::uint32_t id) { return static_cast<ViAttr>(id); }
// ViAttr is unsigned, so viAttr keeps all 32 bits. Unlike the status codes, ids with the top bit
// set stay large positive numbers. The trace reader reads VI_ATTR_RSRC_CLASS as text and compares
// it with "SOCKET".
inline constexpr ViAttr VI_ATTR_RSRC_CLASS = viAttr(0xBFFF0001u);
inline constexpr ViAttr VI_ATTR_RSRC_NAME = viAttr(0xBFFF0002u);
inline constexpr ViAttr VI_ATTR_RSRC_IMPL_VERSION = viAttr(0x3FFF0003u);
inline constexpr ViAttr VI_ATTR_RSRC_LOCK_STATE = viAttr(0x3FFF0004u);
inline constexpr ViAttr VI_ATTR_MAX_QUEUE_LENGTH = viAttr(0x3FFF0005u);
inline constexpr ViAttr VI_ATTR_USER_DATA = viAttr(0x3FFF0007u);
inline constexpr ViAttr VI_ATTR_SEND_END_EN = viAttr(0x3FFF0016u);
inline constexpr ViAttr VI_ATTR_TERMCHAR = viAttr(0x3FFF0018u);
// The I/O time-out in milliseconds, as a ViUInt32. Each session the driver opens starts at 5000.
inline constexpr ViAttr VI_ATTR_TMO_VALUE = viAttr(0x3FFF001Au);
inline constexpr ViAttr VI_ATTR_IO_PROT = viAttr(0x3FFF001Cu);
inline constexpr ViAttr VI_ATTR_RD_BUF_OPER_MODE = viAttr(0x3FFF002Au);
inline constexpr ViAttr VI_ATTR_RD_BUF_SIZE = viAttr(0x3FFF002Bu);
inline constexpr ViAttr VI_ATTR_WR_BUF_OPER_MODE = viAttr(0x3FFF002Du);
inline constexpr ViAttr VI_ATTR_WR_BUF_SIZE = viAttr(0x3FFF002Eu);
inline constexpr ViAttr VI_ATTR_SUPPRESS_END_EN = viAttr(0x3FFF0036u);
// The trace reader switches this off before binary data and back on afterwards, so a data byte
// equal to the termination character cannot cut a block short.
inline constexpr ViAttr VI_ATTR_TERMCHAR_EN = viAttr(0x3FFF0038u);
// The trace reader switches this serial input end mode together with VI_ATTR_TERMCHAR_EN.
inline constexpr ViAttr VI_ATTR_ASRL_END_IN = viAttr(0x3FFF00B3u);
inline constexpr ViAttr VI_ATTR_ASRL_END_OUT = viAttr(0x3FFF00B4u);
inline constexpr ViAttr VI_ATTR_RSRC_SPEC_VERSION = viAttr(0x3FFF0170u);
// Read into a ViUInt16, the width of the VI_INTF_ constants above.
inline constexpr ViAttr VI_ATTR_INTF_TYPE = viAttr(0x3FFF0171u);
inline constexpr ViAttr VI_ATTR_RSRC_MANF_NAME = viAttr(0xBFFF0174u);
inline constexpr ViAttr VI_ATTR_RSRC_MANF_ID = viAttr(0x3FFF0175u);
inline constexpr ViAttr VI_ATTR_INTF_NUM = viAttr(0x3FFF0176u);
// TCPIP resource attributes. Their value types follow the same split as the ids: the text ones and
// the numeric port and flags.
inline constexpr ViAttr VI_ATTR_TCPIP_ADDR = viAttr(0xBFFF0195u);
inline constexpr ViAttr VI_ATTR_TCPIP_HOSTNAME = viAttr(0xBFFF0196u);
inline constexpr ViAttr VI_ATTR_TCPIP_PORT = viAttr(0x3FFF0197u);
inline constexpr ViAttr VI_ATTR_TCPIP_DEVICE_NAME = viAttr(0xBFFF0199u);
inline constexpr ViAttr VI_ATTR_TCPIP_NODELAY = viAttr(0x3FFF019Au);
inline constexpr ViAttr VI_ATTR_TCPIP_KEEPALIVE = viAttr(0x3FFF019Bu);
inline constexpr ViAttr VI_ATTR_EVENT_TYPE = viAttr(0x3FFF4010u);

// ----------------------------------------------------------- operations
ViStatus viOpenDefaultRM(ViPSession sesn);
// After a failure, tivarelViLastOpenError gives the reason for the calling thread. On that path
// the driver closes the resource manager so that nothing stays open.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
// viClose accepts any object. The driver closes the instrument session before the resource manager
// it came from, and reports the first failure of the two.
ViStatus viClose(ViObject vi);
// attrValue is always a 64-bit ViAttrState, so a 16-bit flag or a 32-bit time-out is widened at
// the call.
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
// The value is written through an untyped pointer, so the caller must give storage of the
// attribute's own type: a ViUInt16 for VI_ATTR_INTF_TYPE, a ViUInt32 for VI_ATTR_TMO_VALUE, and a
// char array of VI_FIND_BUFLEN for VI_ATTR_RSRC_CLASS.
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
// desc is a caller buffer passed without a size.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
// mask takes the VI_READ_BUF / VI_WRITE_BUF bits above, and size is in bytes. The driver asks for
// 4000 and does not check the result.
ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
ViStatus viFlush(ViSession vi, ViUInt16 mask);
// retCount receives the number of bytes actually sent.
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 retCount);
// retCount receives the number of bytes actually read. The driver uses exactly that many from buf
// rather than looking for a terminating NUL.
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 count, ViPUInt32 retCount);
// The status byte arrives in a 16-bit value. The operation-complete wait tests 0x04 and 0x20 in
// it.
ViStatus viReadSTB(ViSession vi, ViPUInt16 status);
// The trace reader calls viClear after a refused trace answer and ignores its result, because the
// refusal is what the caller must see.
ViStatus viClear(ViSession vi);
// Formatted output and input. Each V form takes a va_list in place of the trailing arguments of
// its variadic twin.
ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, va_list params);
// The trace reader calls this with "%*[^\r\n]", which reads and drops characters up to a CR or LF
// without storing them.
ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
ViStatus viVScanf(ViSession vi, ViConstString readFmt, va_list params);
// Writes with writeFmt and then reads with readFmt, taking the arguments for both from one list.
ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, va_list params);
// Events: the built-in implementation queues service requests
// (VI_EVENT_SERVICE_REQ, mechanism VI_QUEUE) on HiSLIP and VXI-11
// resources; a raw socket has none.
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
// Pairs with viEnableEvent for the same event type and mechanism.
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
// Drops queued events. The operation-complete wait calls this before each status read, so a
// request that the read itself answers cannot end the next wait at once.
ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
// timeout is in milliseconds. The driver passes nullptr for both outputs, since it only needs to
// know whether a request came.
ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                       ViPEvent outContext);

// ------------------------------------------------- our own extensions
// Ends the I/O in progress on an instrument session from another thread: a
// read, write, status read or viWaitOnEvent blocked in the network returns VI_ERROR_ABORT
// at once, also with an infinite time-out. When no I/O is in progress the
// next one ends so. The session stays usable: its next command first brings
// it back in step (device clear, or a new connection on a raw socket).
// Thread-safe; VI_ERROR_NSUP_OPER when a system VISA library serves.
ViStatus tivarelViAbort(ViSession vi);
// Drops an abort that no I/O has taken yet (its worker ended without more
// I/O), so that the next I/O runs. Thread-safe.
ViStatus tivarelViClearAbort(ViSession vi);
// As tivarelViAbort, for good: every later I/O on the session ends with
// VI_ERROR_ABORT at once, so that a thread closing the session need not wait
// for one in progress. Only viClose is left to do.
ViStatus tivarelViShutdown(ViSession vi);
// Why the last viOpen of the calling thread failed: its status (VI_SUCCESS
// after a success) and the reason in words ("192.0.2.7 port 4880 refused the
// connection (nothing listens on that port)."), empty when none is known.
ViStatus tivarelViLastOpenError(ViChar description[], ViUInt32 size);
