// The vkspecan operations: session opening and closing, identification,
// status and error handling, configuration and trace reading.
#include "vkspecan.h"

#include "vkspecan_internal.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every instrument session gets this VISA I/O time-out when it opens. vkspecan_SetIOTimeout can
// change it later.
constexpr ViUInt32 kDefaultIoTimeoutMs = 5000;
// This is the OPC time-out every setup stores. It is also the fallback value wherever reading
// VK_ATTR_OPC_TIMEOUT fails, since the reads go into a variable preset to it.
constexpr ViInt32 kDefaultOpcTimeoutMs = 5000;
// The size in bytes of both the read and write buffers set with viSetBuf at opening.
constexpr ViUInt32 kBufferSize = 4000;
// In simulation this text stands in for the *IDN? answer and is parsed the same way.
constexpr const char* kSimulatedIdentification = "Vektra,ZRV-3,123456/789,1.23";

// Holds the session lock for the length of a public operation.
using SessionLock = VkSessionHold;

// Only a negative status is stored as the session's error, with no secondary code and no
// elaboration. Warnings and successes pass through untouched. The status is returned unchanged, so
// callers can write return record(vi, st).
ViStatus record(ViSession vi, ViStatus status)
{
    if (status < 0)
        Vk_SetErrorInfo(vi, VI_FALSE, status, 0, nullptr);
    return status;
}

// Only windows 1 and 2 pass. Every public configuration, sweep and trace call checks this before
// it builds a repeated-capability name.
bool windowValid(ViInt32 window) { return window == 1 || window == 2; }
// For example, window 2 gives "Win2".
std::string windowName(ViInt32 window) { return "Win" + std::to_string(window); }

// The status of the read is not checked. The result is the buffer's text up to its first NUL,
// which is empty if nothing was written, and never longer than size minus one characters.
std::string textAttribute(ViSession vi, ViAttr id, ViInt32 size)
{
    std::vector<ViChar> buffer(static_cast<std::size_t>(size), '\0');
    Vk_GetAttribute(vi, "", id, 0, size, buffer.data());
    return buffer.data();
}

// rfind with position 0 tests for a prefix: a model "AB12" with family "AB" gives true, while
// "XAB" gives false.
bool modelIs(const std::string& model, const char* family) { return model.rfind(family, 0) == 0; }

// The engine receives the address of a pointer to the text, so the text must stay alive until the
// call returns.
ViStatus setText(ViSession vi, ViAttr id, const std::string& text)
{
    ViConstString value = text.c_str();
    return Vk_SetAttribute(vi, "", id, 0, &value);
}

// The engine receives the address of the local value.
ViStatus setInt(ViSession vi, ViAttr id, ViInt32 value) { return Vk_SetAttribute(vi, "", id, 0, &value); }

// One command and its one-line answer (without CR/LF). A failure is
// recorded in the session with what was asked.
ViStatus query(ViSession vi, ViSession io, const char* command, std::string& answer)
{
    // The byte count from viWrite is not checked; only the status is.
    ViUInt32 count = 0;
    // strlen leaves out the terminating NUL, so only the command and its newline are sent.
    ViStatus st = viWrite(io, reinterpret_cast<ViConstBuf>(command), static_cast<ViUInt32>(std::strlen(command)), &count);
    // The failure is recorded with the quoted command and the step that failed, so the elaboration
    // tells what was asked.
    if (st < 0)
        return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(command), VkIoStep::Sending));
    // An answer longer than VK_MAX_STRING_LENGTH is cut to that many bytes.
    char buffer[VK_MAX_STRING_LENGTH];
    st = viRead(io, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count);
    if (st < 0)
        return Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(command), VkIoStep::Answer));
    // viRead adds no NUL, so the view is bounded by the byte count.
    std::string_view text(buffer, count);
    // Keeps everything before the first CR or LF: "123\r\n" gives "123". If neither is present,
    // find_first_of returns npos and the whole answer is kept.
    answer.assign(text.substr(0, text.find_first_of("\r\n")));
    return VI_SUCCESS;
}

// Records the failure with the quoted text but returns the raw VISA status, so the caller decides
// whether to record it again.
ViStatus writeText(ViSession vi, ViSession io, const std::string& text)
{
    ViUInt32 count = 0;
    ViStatus st = viWrite(io, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()), &count);
    if (st < 0)
        Vk_RecordFailure(vi, st, Vk_DescribeIoFailure(io, st, Vk_QuoteText(text), VkIoStep::Sending));
    return st;
}

// The last failed vkspecan_InitWithOptions of this thread, for
// vkspecan_GetError(VI_NULL, ...): no session is left to hold it.
thread_local ViStatus t_initStatus = VI_SUCCESS;
// The reason in words, read by vkspecan_GetError(VI_NULL, ...) together with t_initStatus.
thread_local std::string t_initFailure;

// Fills the session's identification and driver attributes and installs the callbacks. Only the
// two queries, the stored identification and the final status-query setting can fail the call;
// every other set ignores its result.
ViStatus initAttributes(ViSession vi)
{
    ViSession io = Vk_IOSession(vi);
    // The simulated text is replaced by the *IDN? answer on a real instrument.
    std::string identification = kSimulatedIdentification;
    std::string options;
    ViStatus st = VI_SUCCESS;
    // In simulation no I/O takes place, so the options list stays empty.
    if (!Vk_Simulating(vi)) {
        if ((st = query(vi, io, "*IDN?\n", identification)) < 0)
            return st;
        if ((st = query(vi, io, "*OPT?\n", options)) < 0)
            return st;
    }
    // Stored before the idQuery check in vkspecan_InitWithOptions, which reads it back from this
    // attribute.
    if ((st = setText(vi, VKSPECAN_ATTR_ID_QUERY_RESPONSE, identification)) < 0)
        return st;
    setText(vi, VK_ATTR_SPECIFIC_DRIVER_PREFIX, "VKSPECAN");
    // 256 bytes is also the buffer size vkspecan_revision_query reads this text into.
    char revision[256];
#if defined(__clang__)
    const char* compiler = "Clang";
    // The version is major plus minor over 100: Clang 15.0 gives 15.00.
    double compilerVersion = __clang_major__ + __clang_minor__ / 100.0;
#elif defined(__GNUC__)
    const char* compiler = "GCC";
    // GCC 12.3 gives 12 + 3/100 = 12.03, printed by %3.2f as "12.03".
    double compilerVersion = __GNUC__ + __GNUC_MINOR__ / 100.0;
#else
    const char* compiler = "C++";
    double compilerVersion = 0;
#endif
    // The driver version written here (1.12.0) matches the three integer attributes set just
    // below.
    std::snprintf(revision, sizeof revision,
                  "Driver: %s %d.%d.%d, Compiler: %s %3.2f, Components: VKEngine %.2f, VISA-Spec %.2f", "VKSPECAN", 1,
                  12, 0, compiler, compilerVersion, 3.4, 4.0);
    setText(vi, VK_ATTR_SPECIFIC_DRIVER_REVISION, revision);
    setInt(vi, VK_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION, 1);
    setInt(vi, VK_ATTR_SPECIFIC_DRIVER_MINOR_VERSION, 12);
    setInt(vi, VK_ATTR_SPECIFIC_DRIVER_MINOR_MINOR_VERSION, 0);
    setInt(vi, VK_ATTR_CLASS_DRIVER_MAJOR_VERSION, 1);
    setInt(vi, VK_ATTR_CLASS_DRIVER_MINOR_VERSION, 0);
    setInt(vi, VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, 1);
    setInt(vi, VK_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, 0);
    setInt(vi, VK_ATTR_ENGINE_MAJOR_VERSION, 2);
    setInt(vi, VK_ATTR_ENGINE_MINOR_VERSION, 14);
    setText(vi, VK_ATTR_ENGINE_REVISION, "Rev 2.14, 06/2010");

    // The parse result is not checked, so a malformed identification leaves whatever the parser
    // puts in the fields.
    tivarel::vkspecan::Identification id;
    tivarel::vkspecan::parseIdentification(identification, id);
    setText(vi, VK_ATTR_INSTRUMENT_MANUFACTURER, id.manufacturer);
    setText(vi, VK_ATTR_INSTRUMENT_MODEL, id.model);
    setText(vi, VK_ATTR_INSTRUMENT_FIRMWARE_REVISION, id.firmware);
    setText(vi, VK_ATTR_OPTIONS_LIST, options);

    // The callbacks are stored as ViAddr attributes, so the function pointers are cast to plain
    // addresses.
    ViAddr opc = reinterpret_cast<ViAddr>(&vkspecan_WaitForOPCCallback);
    ViAddr check = reinterpret_cast<ViAddr>(&vkspecan_CheckStatusCallback);
    Vk_SetAttribute(vi, "", VK_ATTR_OPC_CALLBACK, 0, &opc);
    Vk_SetAttribute(vi, "", VK_ATTR_CHECK_STATUS_CALLBACK, 0, &check);
    // Each setup call, including reset, puts the OPC time-out back to 5000 ms and drops a value
    // set with vkspecan_SetOPCTimeout.
    setInt(vi, VK_ATTR_OPC_TIMEOUT, kDefaultOpcTimeoutMs);
    ViBoolean on = VI_TRUE;
    // Turns on the status check after operations. This set's status is the function's result.
    return Vk_SetAttribute(vi, "", VK_ATTR_QUERY_INSTRUMENT_STATUS, 0, &on);
}

// The VISA session a byte source for the trace reader reads from.
class VisaSource final : public tivarel::vkspecan::ByteSource {
public:
    // Wraps the session without owning it: nothing here closes io.
    explicit VisaSource(ViSession io) : io_(io) {}
    ViStatus read(char* buffer, ViUInt32 count, ViUInt32& received) override
    {
        return viRead(io_, reinterpret_cast<ViPBuf>(buffer), count, &received);
    }
    // Stops the termination character from ending reads, so a data byte equal to it cannot end a
    // binary block early. dataReadTrace turns it back on.
    void beginBinary() override { viSetAttribute(io_, VI_ATTR_TERMCHAR_EN, VI_FALSE); }
    // Reads and drops characters up to a CR or LF, storing nothing.
    ViStatus discardLine() override { return viScanf(io_, "%*[^\r\n]"); }
    // Returns false only when the resource class is read and equals "SOCKET". If the attribute
    // cannot be read, the session counts as delimiting its messages.
    bool delimitsMessages() const override
    {
        ViChar resourceClass[VI_FIND_BUFLEN] = {};
        return viGetAttribute(io_, VI_ATTR_RSRC_CLASS, resourceClass) < 0 || std::strcmp(resourceClass, "SOCKET") != 0;
    }

private:
    ViSession io_;
};

// Sends the trace query and reads the binary answer. It restores the termination and serial end
// settings on every path after the write.
ViStatus dataReadTrace(ViSession vi, ViInt32 window, const std::string& traceName, ViInt32 arrayLength,
                       ViInt32* actualPoints, ViReal64 values[])
{
    ViSession io = Vk_IOSession(vi);
    // Preset to TCPIP, so a failed attribute read takes the non-serial path.
    ViUInt16 interfaceType = VI_INTF_TCPIP;
    viGetAttribute(io, VI_ATTR_INTF_TYPE, &interfaceType);
    // For example, window 2 and "TRACE1" give ":FORM REAL,32;*CLS;:TRAC2? TRACE1\n". The command
    // asks for 32-bit real data and clears the status before the query.
    char command[128];
    if (window == 0)
        std::snprintf(command, sizeof command, ":FORM REAL,32;*CLS;:TRAC? %s\n", traceName.c_str());
    else
        std::snprintf(command, sizeof command, ":FORM REAL,32;*CLS;:TRAC%ld? %s\n", static_cast<long>(window),
                      traceName.c_str());
    ViStatus st = writeText(vi, io, command);
    if (st < 0)
        return st;
    // On a serial link, input must not end at the termination character while binary data arrives.
    if (interfaceType == VI_INTF_ASRL)
        viSetAttribute(io, VI_ATTR_ASRL_END_IN, VI_ASRL_END_NONE);
    VisaSource source(io);
    std::string failure;
    // readTraceData fills values and actualPoints. When it can say what was wrong with the data,
    // it puts that in failure.
    st = tivarel::vkspecan::readTraceData(source, arrayLength, actualPoints, values, &failure);
    // The elaboration is the parser's own account if it gave one, otherwise a general I/O
    // description of the answer step.
    if (st < 0) {
        std::string asked = Vk_QuoteText(command);
        Vk_RecordFailure(vi, st,
                         failure.empty() ? Vk_DescribeIoFailure(io, st, asked, VkIoStep::Answer)
                                         : "The trace answer to " + asked + ": " + failure);
    }
    // A refused answer may not have been read to its end: a device clear
    // drops the rest, so the next command and answer are in step again.
    // The refusal is what the caller hears about, whatever the clear returns.
    if (st == VK_ERROR_UNEXPECTED_RESPONSE)
        viClear(io);
    // This is set on unconditionally, so a session that had it off before the call ends with it
    // on.
    viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    if (interfaceType == VI_INTF_ASRL)
        viSetAttribute(io, VI_ATTR_ASRL_END_IN, VI_ASRL_END_TERMCHAR);
    return st;
}

}  // namespace

// ------------------------------------------------------------- opening

ViStatus vkspecan_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* instrumentHandle)
{
    // The handle pointer is checked here and again in vkspecan_InitWithOptions, which receives an
    // empty option string.
    if (!instrumentHandle)
        return VK_ERROR_INVALID_PARAMETER;
    return vkspecan_InitWithOptions(resourceName, idQuery, reset, "", instrumentHandle);
}

ViStatus vkspecan_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                  ViConstString optionString, ViSession* instrumentHandle)
{
    // Returns before *instrumentHandle can be written.
    if (!instrumentHandle)
        return VK_ERROR_INVALID_PARAMETER;
    *instrumentHandle = VI_NULL;
    // The handle is already VI_NULL here, so the caller sees no session after this refusal.
    if (!resourceName)
        return VK_ERROR_INVALID_PARAMETER;
    // The thread's record is reset on each attempt that gets this far. The early returns for null
    // arguments above leave the previous record in place.
    t_initStatus = VI_SUCCESS;
    t_initFailure.clear();
    ViSession rm = VI_NULL;
    ViSession io = VI_NULL;
    // Without a resource manager nothing else is open, so only the thread's record is set.
    ViStatus st = viOpenDefaultRM(&rm);
    if (st < 0) {
        t_initStatus = st;
        t_initFailure = "No VISA resource manager.";
        return st;
    }
    // Mode VI_NULL is VI_NO_LOCK and time-out VI_NULL is VI_TMO_IMMEDIATE, since both are 0.
    if ((st = viOpen(rm, resourceName, VI_NULL, VI_NULL, &io)) < 0) {
        std::vector<ViChar> reason(1024, '\0');
        // The reason is limited to 1023 characters plus the NUL.
        tivarelViLastOpenError(reason.data(), static_cast<ViUInt32>(reason.size()));
        t_initStatus = st;
        t_initFailure = reason.data();
        viClose(rm);  // nothing stays open after a failed opening
        return st;
    }
    // Tells fail whether an engine session exists to read error details from and to dispose.
    bool sessionCreated = false;
    // Every failure after viOpen goes through this. It saves the reason for the thread, disposes
    // the engine session if one exists, closes the instrument session and the resource manager,
    // and returns the status.
    auto fail = [&](ViStatus status, std::string reason = {}) {
        // The session's own account of the failure goes with the status to
        // the thread's record before the session is gone.
        if (sessionCreated) {
            // The session's elaboration is used only when no reason was given and the recorded
            // primary error is this very status, so an older, unrelated error is not reported.
            ViStatus primary = 0, secondary = 0;
            std::vector<ViChar> elaboration(VK_MAX_STRING_LENGTH, '\0');
            Vk_GetErrorInfo(io, &primary, &secondary, elaboration.data());
            if (reason.empty() && primary == status)
                reason = elaboration.data();
            // The engine session is disposed before viClose releases the VISA session it is keyed
            // by.
            Vk_Dispose(io);
        }
        t_initStatus = status;
        t_initFailure = reason;
        viClose(io);
        viClose(rm);
        return status;
    };
    // The time-out, buffer size and flush modes are set without checking their results.
    viSetAttribute(io, VI_ATTR_TMO_VALUE, kDefaultIoTimeoutMs);
    viSetBuf(io, VI_READ_BUF | VI_WRITE_BUF, kBufferSize);
    viSetAttribute(io, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    viSetAttribute(io, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);

    // The engine session is created under the VISA instrument session number, so the public handle
    // and the I/O session are the same value.
    if ((st = Vk_SpecificDriverNew(io, VKSPECAN_DRIVER_PREFIX, optionString, VkAttrPropertiesList)) < 0)
        return fail(st);
    sessionCreated = true;
    // The engine builds its repeated-capability table before any attribute is set.
    if ((st = Vk_BuildRepCapTable(io, VkRepCapTable)) < 0)
        return fail(st);
    // Both sessions are stored so that vkspecan_close can find and close them.
    if ((st = Vk_SetAttribute(io, "", VK_ATTR_VISA_RM_SESSION, 0, &rm)) < 0 ||
        (st = Vk_SetAttribute(io, "", VK_ATTR_IO_SESSION, 0, &io)) < 0)
        return fail(st);

    // vkspecan_AbortIO and vkspecan_close use this value directly, with no engine lookup.
    ViSession vi = io;
    {
        // The lock status is not checked here. The hold lasts for the rest of the setup.
        SessionLock lock(vi);
        // Sent only to a real instrument, before the reset or setup.
        if (!Vk_Simulating(vi) && (st = writeText(vi, io, "&GTR\n")) < 0)
            return fail(st);
        // Both paths run initAttributes, so the identification is in place before the check below.
        st = reset ? vkspecan_reset(vi) : vkspecan_DefaultInstrSetup(vi);
        if (st < 0)
            return fail(st);
        if (idQuery) {
            std::string answer = textAttribute(vi, VKSPECAN_ATTR_ID_QUERY_RESPONSE, VK_MAX_STRING_LENGTH);
            // Compares only the leading characters of the answer with the manufacturer name. In
            // simulation the answer is the built-in identification.
            if (answer.compare(0, std::strlen(VKSPECAN_MANUFACTURER), VKSPECAN_MANUFACTURER) != 0)
                return fail(VK_ERROR_FUNCTION_NOT_SUPPORTED,  // 0xBFFC0011: the ID query failed
                            "The instrument identifies itself as " + Vk_QuoteText(answer) + ": not a " +
                                VKSPECAN_MANUFACTURER + " instrument.");
        }
        // The resource descriptor is made visible but read-only for users, then filled with the
        // name the session was opened with.
        ViInt32 flags = 0;
        Vk_GetAttributeFlags(vi, VK_ATTR_IO_RESOURCE_DESCRIPTOR, &flags);
        Vk_SetAttributeFlags(vi, VK_ATTR_IO_RESOURCE_DESCRIPTOR, (flags & ~VK_VAL_HIDDEN) | VK_VAL_NOT_USER_WRITABLE);
        setText(vi, VK_ATTR_IO_RESOURCE_DESCRIPTOR, resourceName);
        // The status check ends the setup. A warning it returns becomes the function's result.
        if ((st = vkspecan_CheckStatus(vi)) < 0)
            return fail(st);
    }
    *instrumentHandle = vi;
    return st;
}

ViStatus vkspecan_reset(ViSession vi)
{
    // Both vkspecan_DefaultInstrSetup and vkspecan_CheckStatus below take the same session lock
    // again while this one is held.
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    ViStatus st = VI_SUCCESS;
    // *RST is sent only to a real instrument. The setup then runs in simulation too.
    if (!Vk_Simulating(vi) && (st = writeText(vi, Vk_IOSession(vi), "*RST\n")) < 0)
        return record(vi, st);
    if ((st = vkspecan_DefaultInstrSetup(vi)) < 0)
        return record(vi, st);
    return vkspecan_CheckStatus(vi);
}

ViStatus vkspecan_DefaultInstrSetup(ViSession vi)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Defaults first, so the identification and driver attributes that initAttributes sets
    // afterwards take their place.
    Vk_ApplyAttributeDefaults(vi, VI_FALSE);
    ViStatus st = initAttributes(vi);
    if (st < 0)
        return record(vi, st);
    if (!Vk_Simulating(vi)) {
        char command[64];
        // %hu with 61 writes "*ESE 61". *CLS clears the status before the new enable masks apply.
        std::snprintf(command, sizeof command, "*CLS;*ESE %hu;*SRE 40\n", static_cast<unsigned short>(61));
        if ((st = writeText(vi, Vk_IOSession(vi), command)) < 0)
            return record(vi, st);
    }
    return VI_SUCCESS;
}

ViStatus vkspecan_SetSANMode(ViSession vi)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // A user-call set with no value, so setting the attribute itself is the action.
    return Vk_SetAttribute(vi, "", VKSPECAN_ATTR_SAN_MODE, VK_VAL_USER_CALL, nullptr);
}

ViStatus vkspecan_setCheckStatus(ViSession vi, ViBoolean checkStatus)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Any nonzero input is stored as VI_TRUE.
    ViBoolean value = checkStatus ? VI_TRUE : VI_FALSE;
    return Vk_SetAttribute(vi, "", VK_ATTR_QUERY_INSTRUMENT_STATUS, 0, &value);
}

ViStatus vkspecan_setCheckOption(ViSession vi, ViBoolean checkOption)
{
    // Takes no lock and returns VI_SUCCESS whatever Vk_SetCheckOption does.
    Vk_SetCheckOption(vi, checkOption);
    return VI_SUCCESS;
}

ViStatus vkspecan_revision_query(ViSession vi, ViChar driverRevision[], ViChar instrumentRevision[])
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Each buffer must hold 256 characters, the size passed to both reads.
    if (!driverRevision || !instrumentRevision)
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // If the driver revision cannot be read, the instrument revision is left untouched.
    ViStatus st = Vk_GetAttribute(vi, "", VK_ATTR_SPECIFIC_DRIVER_REVISION, 0, 256, driverRevision);
    if (st < 0)
        return st;
    return Vk_GetAttribute(vi, "", VK_ATTR_INSTRUMENT_FIRMWARE_REVISION, 0, 256, instrumentRevision);
}

// ---------------------------------------------------------------- errors

ViStatus vkspecan_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[])
{
    // The pointers are checked before the lock, so a bad argument records nothing in the session.
    if (!errorCode || !errorMessage)
        return VK_ERROR_INVALID_PARAMETER;
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // The simulated answer is code 0 with "No error.".
    if (Vk_Simulating(vi)) {
        *errorCode = 0;
        std::strcpy(errorMessage, "No error.");
        return VI_SUCCESS;
    }
    // The buffer is zeroed, so a short answer is always terminated.
    ViChar answer[1024] = {};
    // Read without the status check after it: with a second error queued
    // that check would fail the call and the error just read would be lost.
    ViStatus st = Vk_GetAttribute(vi, "", VKSPECAN_ATTR_SYST_ERR, VK_VAL_INTERNAL_CALL, sizeof answer, answer);
    if (st < 0)
        return st;
    ViInt32 code = 0;
    std::string message;
    // An answer that is not <code>,"<message>" is recorded together with its quoted text.
    if (!tivarel::vkspecan::parseErrorResponse(answer, code, message))
        return Vk_RecordFailure(vi, VK_ERROR_UNEXPECTED_RESPONSE,
                                "The answer " + Vk_QuoteText(answer) + " to \"SYST:ERR?\" is no error entry "
                                "(<code>,\"<message>\").");
    *errorCode = code;
    // At most 256 characters plus the NUL are written, so errorMessage needs 257 bytes. A
    // 300-character message keeps its first 256.
    std::snprintf(errorMessage, 257, "%s", message.c_str());
    return st;
}

ViStatus vkspecan_error_message(ViSession vi, ViStatus statusCode, ViChar message[])
{
    if (!message)
        return VK_ERROR_INVALID_PARAMETER;
    // The code is looked up through the driver's error table, with 256 as the message size.
    return Vk_GetSpecificDriverStatusDesc(vi, statusCode, 256, message, vkspecan_errorTable);
}

ViStatus vkspecan_GetError(ViSession vi, ViStatus* code, ViInt32 bufferSize, ViChar description[])
{
    // A size query (bufferSize 0) may pass no description buffer.
    if (!code || (bufferSize != 0 && !description))
        return VK_ERROR_INVALID_PARAMETER;
    // Stays the reported code when a session handle cannot be locked.
    ViStatus primary = VI_ERROR_RSRC_NFOUND;
    ViStatus secondary = 0;
    std::vector<ViChar> elaboration(VK_MAX_STRING_LENGTH, '\0');
    bool known = false;
    // Optional, so the VI_NULL path takes no lock at all.
    std::optional<SessionLock> lock;
    if (vi == VI_NULL) {
        // No session: the last failed opening of this thread.
        primary = t_initStatus;
        // The thread's saved reason is copied, cut to the buffer size if it is longer.
        std::snprintf(elaboration.data(), elaboration.size(), "%s", t_initFailure.c_str());
    } else {
        lock.emplace(vi);
        // The error information is read only when the lock was taken, and is written back only
        // then.
        known = lock->status() >= 0;
        if (known)
            Vk_GetErrorInfo(vi, &primary, &secondary, elaboration.data());
    }
    // 300 bytes holds the 256 characters vkspecan_error_message writes.
    char text[300];
    vkspecan_error_message(vi, primary, text);
    char line[512];
    // The cast prints the bits of a negative status: VI_ERROR_TMO gives "Hex 0xBFFF0015".
    std::snprintf(line, sizeof line, "Primary Error: (Hex 0x%08X) %s\n", static_cast<unsigned>(primary), text);
    std::string full = line;
    // A Secondary line appears only for a nonzero secondary code.
    if (secondary != 0) {
        vkspecan_error_message(vi, secondary, text);
        std::snprintf(line, sizeof line, "Secondary Error: (Hex 0x%08X) %s\n", static_cast<unsigned>(secondary), text);
        full += line;
    }
    // The elaboration is appended without a trailing newline.
    if (elaboration[0])
        full += std::string("Elaboration: ") + elaboration.data();
    *code = primary;
    // The length including the NUL: 80 characters of text need 81.
    ViInt32 needed = static_cast<ViInt32>(full.size() + 1);
    // A call with size 0 returns the needed length rather than a status. It puts the error
    // information back, so a second call with a buffer of that size gets the same text.
    if (bufferSize == 0) {
        if (known)
            Vk_SetErrorInfo(vi, VI_TRUE, primary, secondary, elaboration.data());  // asking for the size keeps it
        return needed;
    }
    if (bufferSize < 0)
        return VK_ERROR_INVALID_PARAMETER;
    // Copies at most bufferSize - 1 characters. With 80 characters of text and bufferSize 50, 49
    // are copied and 81 is returned, so a positive result tells the caller the text was cut.
    std::size_t n = std::min<std::size_t>(full.size(), static_cast<std::size_t>(bufferSize) - 1);
    std::memcpy(description, full.data(), n);
    description[n] = '\0';
    return n < full.size() ? needed : VI_SUCCESS;
}

ViStatus vkspecan_ClearError(ViSession vi) { return Vk_ClearErrorInfo(vi); }

ViStatus vkspecan_CheckStatusCallback(ViSession vi, ViSession io)
{
    std::string answer;
    // The status byte is asked for as text with *STB? on the engine's I/O session.
    ViStatus st = query(vi, io, "*STB?\n", answer);
    if (st < 0)
        return st;
    short stb = 0;
    // An answer that does not start with a number is reported with its quoted text.
    if (std::sscanf(answer.c_str(), "%hd", &stb) != 1)
        return Vk_RecordFailure(vi, VK_ERROR_UNEXPECTED_RESPONSE,
                                "The answer " + Vk_QuoteText(answer) + " to \"*STB?\" is no status byte.");
    // Only bit 0x04 counts: "4" or "36" fail with VK_ERROR_INSTRUMENT_STATUS, while "32" passes.
    if (stb & 0x04)
        return record(vi, VK_ERROR_INSTRUMENT_STATUS);
    return VI_SUCCESS;
}

ViStatus vkspecan_CheckStatus(ViSession vi)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // The check is skipped when status queries are off or in simulation.
    if (!Vk_QueryInstrStatus(vi) || Vk_Simulating(vi))
        return VI_SUCCESS;
    // The callback records its own detailed failures. record stores its negative result as the
    // session error again, this time without secondary code or elaboration.
    return record(vi, vkspecan_CheckStatusCallback(vi, Vk_IOSession(vi)));
}

ViStatus vkspecan_ClearBeforeRead(ViSession vi)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Wraps the engine call in the session lock and records a failure.
    return record(vi, Vk_ClearBeforeRead(vi));
}

// ----------------------------------------------------- OPC and time-outs

// The operation-complete wait reads the status byte until the *OPC event
// (bit 5) or an error (bit 2) shows. It reads at once, then waits between
// reads: for the instrument's service request where the link delivers one
// (*SRE 40 makes the *OPC event request service), with a status read at
// least every kServiceRequestFallback in case a request is lost; otherwise
// for a pause that starts at kFirstPause and doubles up to kLongestPause.
// Every wait ends at the OPC time-out.
namespace {
using OpcClock = std::chrono::steady_clock;
// The first polling pause, in microseconds.
constexpr auto kFirstPause = std::chrono::microseconds(20);
// The cap the doubling pause stops at.
constexpr auto kLongestPause = std::chrono::milliseconds(1);
// The longest wait for a service request before the status byte is read again.
constexpr auto kServiceRequestFallback = std::chrono::milliseconds(20);

// Milliseconds left before the OPC time-out, as a VISA time-out (at least 1).
ViUInt32 millisecondsUntil(OpcClock::time_point end, std::chrono::microseconds most)
{
    // The remaining time, capped, rounded up to whole milliseconds and at least 1. With 2.3 ms
    // left and a 20 ms cap this gives 3; with 0.4 ms left, or the end already passed, it gives 1.
    auto left = std::min<OpcClock::duration>(end - OpcClock::now(), most);
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<ViUInt32>(std::max<decltype(ms)>(ms, 1));
}
}  // namespace

ViStatus vkspecan_WaitForOPCCallback(ViSession vi, ViSession io)
{
    // If the attribute read fails, the default stays.
    ViInt32 timeoutMs = kDefaultOpcTimeoutMs;
    Vk_GetAttribute(vi, "", VK_ATTR_OPC_TIMEOUT, 0, 0, &timeoutMs);
    ViUInt16 interfaceType = VI_INTF_TCPIP;
    viGetAttribute(io, VI_ATTR_INTF_TYPE, &interfaceType);
    // On a serial link the wait ends at once with success, without reading the status byte.
    if (interfaceType == VI_INTF_ASRL)
        return VI_SUCCESS;
    auto start = OpcClock::now();
    // A negative time-out means no limit, and end is then never used.
    bool limited = timeoutMs >= 0;
    auto end = start + std::chrono::milliseconds(limited ? timeoutMs : 0);
    // Enabling again is a no-op; it fails on links without service requests.
    // An abort it took ends the wait here (the status read would not see it).
    ViStatus enabled = viEnableEvent(io, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL);
    // Any other failure here only means the link has no service requests, so polling takes over.
    if (enabled == VI_ERROR_ABORT)
        return Vk_RecordFailure(vi, enabled, "Waiting for the operation to complete was aborted.");
    bool serviceRequests = enabled >= 0;
    // The starting pause for the polling branch, doubled after each poll.
    std::chrono::microseconds pause = kFirstPause;
    for (;;) {
        // A request that came before this read is answered by the read itself.
        if (serviceRequests)
            viDiscardEvents(io, VI_EVENT_SERVICE_REQ, VI_QUEUE);
        ViUInt16 stb = 0;
        // A failed read ends the wait. A lost link shows up here in both branches.
        ViStatus st = viReadSTB(io, &stb);
        if (st < 0)
            return Vk_RecordFailure(vi, st,
                                    "While waiting for the operation to complete: " +
                                        Vk_DescribeIoFailure(io, st, "the status byte query", VkIoStep::Answer));
        // The time-out test comes before the bit test, and a time-out of
        // 1 ms or less always expires, as it always has.
        if (limited && (timeoutMs <= 1 || OpcClock::now() >= end))
            return Vk_RecordFailure(vi, VI_ERROR_TMO,
                                    "The operation did not complete within the operation-complete time-out of " +
                                        std::to_string(timeoutMs) + " ms (no *OPC event in the status byte).");
        // Tested before bit 0x20, so an error wins even when the operation also completed.
        if (stb & 0x04)
            return Vk_RecordFailure(vi, VK_ERROR_INSTRUMENT_STATUS,
                                    "The analyzer reported an error while the operation ran (error queue bit of the "
                                    "status byte).");
        // Returns viReadSTB's own status, which may be a positive warning.
        if (stb & 0x20)
            return st;
        if (serviceRequests) {
            // With a limit, the wait lasts until the end but at most 20 ms. Without one, each wait
            // is 20 ms.
            ViUInt32 waitMs = limited ? millisecondsUntil(end, kServiceRequestFallback)
                                      : static_cast<ViUInt32>(kServiceRequestFallback.count());
            ViStatus waited = viWaitOnEvent(io, VI_EVENT_SERVICE_REQ, waitMs, nullptr, nullptr);
            // An abort ends the wait at once with its own elaboration.
            if (waited == VI_ERROR_ABORT)
                return Vk_RecordFailure(vi, waited, "Waiting for the operation to complete was aborted.");
            // VI_ERROR_TMO means no request came in time and the loop reads the status byte again.
            if (waited < 0 && waited != VI_ERROR_TMO)
                serviceRequests = false;  // the link lost its requests: poll (the status read tells a lost link)
        } else {
            // The pause runs 20, 40, 80, 160, 320, 640 microseconds, then 1000 from then on, since
            // 1280 is capped. It is also cut to the time left.
            auto wait =
                limited ? std::min<OpcClock::duration>(pause, end - OpcClock::now()) : OpcClock::duration(pause);
            if (wait > OpcClock::duration::zero())
                Vk_Delay(std::chrono::duration<double>(wait).count());
            pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
        }
    }
}

// Runs the wait with a time-out for this one call. A negative timeoutMs is stored as it is, and
// the callback treats it as no limit.
ViStatus vkspecan_WaitForOPC(ViSession vi, ViInt32 timeoutMs)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (Vk_Simulating(vi))
        return VI_SUCCESS;
    // The default stays if the attribute cannot be read.
    ViInt32 saved = kDefaultOpcTimeoutMs;
    Vk_GetAttribute(vi, "", VK_ATTR_OPC_TIMEOUT, 0, 0, &saved);
    setInt(vi, VK_ATTR_OPC_TIMEOUT, timeoutMs);
    ViStatus st = vkspecan_WaitForOPCCallback(vi, Vk_IOSession(vi));
    // Restored whatever the wait returned.
    setInt(vi, VK_ATTR_OPC_TIMEOUT, saved);
    return record(vi, st);
}

ViStatus vkspecan_SetOPCTimeout(ViSession vi, ViInt32 timeoutMs)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Any negative value is stored as VKSPECAN_TIMEOUT_INFINITE.
    return setInt(vi, VK_ATTR_OPC_TIMEOUT, timeoutMs < 0 ? VKSPECAN_TIMEOUT_INFINITE : timeoutMs);
}

ViStatus vkspecan_GetOPCTimeout(ViSession vi, ViInt32* timeoutMs)
{
    if (!timeoutMs)
        return VK_ERROR_INVALID_PARAMETER;
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    return Vk_GetAttribute(vi, "", VK_ATTR_OPC_TIMEOUT, 0, 0, timeoutMs);
}

ViStatus vkspecan_SetIOTimeout(ViSession vi, ViInt32 timeoutMs)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Any negative value becomes VI_TMO_INFINITE.
    ViUInt32 value = timeoutMs < 0 ? VI_TMO_INFINITE : static_cast<ViUInt32>(timeoutMs);
    return record(vi, viSetAttribute(Vk_IOSession(vi), VI_ATTR_TMO_VALUE, value));
}

ViStatus vkspecan_GetIOTimeout(ViSession vi, ViInt32* timeoutMs)
{
    if (!timeoutMs)
        return VK_ERROR_INVALID_PARAMETER;
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    ViUInt32 value = 0;
    ViStatus st = viGetAttribute(Vk_IOSession(vi), VI_ATTR_TMO_VALUE, &value);
    // Values above INT_MAX are clamped, so 3000000000 reports INT_MAX rather than wrapping to a
    // negative number that would read as infinite.
    if (st >= 0)
        *timeoutMs = value == VI_TMO_INFINITE ? VKSPECAN_TIMEOUT_INFINITE : static_cast<ViInt32>(std::min<ViUInt32>(value, INT_MAX));
    return record(vi, st);
}

// ------------------------------------------------------------ raw data

ViStatus vkspecan_WriteInstrData(ViSession vi, ViConstString writeBuffer)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // The engine writes the text. The lock keeps other calls from interleaving with it.
    return record(vi, Vk_WriteInstrData(vi, writeBuffer));
}

ViStatus vkspecan_ReadInstrData(ViSession vi, ViInt32 numberBytesToRead, ViChar readBuffer[], ViUInt32* numBytesRead)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // The number of bytes read goes to numBytesRead through the engine.
    return record(vi, Vk_ReadInstrData(vi, numberBytesToRead, readBuffer, numBytesRead));
}

// ------------------------------------------------------------- closing

ViStatus vkspecan_AbortIO(ViSession vi)
{
    // Without the session lock, which the blocked operation holds. The
    // handle is the VISA instrument session, so this needs no engine lookup.
    return tivarelViAbort(vi);
}

// Takes no lock, like vkspecan_AbortIO.
ViStatus vkspecan_ClearAbortIO(ViSession vi) { return tivarelViClearAbort(vi); }

ViStatus vkspecan_close(ViSession vi)
{
    // End any I/O another thread waits on, and all it would start, so that
    // the session lock comes free at once. The handle is the VISA instrument
    // session, so this needs no engine lookup (which would wait for that lock).
    tivarelViShutdown(vi);
    // Stays VI_SUCCESS when the engine session has no I/O session left to close.
    ViStatus st = VI_SUCCESS;
    {
        SessionLock lock(vi);
        if (lock.status() < 0)
            return lock.status();
        ViSession instrument = VI_NULL;
        // The stored session is cleared before closing, so only this pass closes the VISA
        // sessions.
        st = Vk_GetAttribute(vi, "", VK_ATTR_IO_SESSION, 0, 0, &instrument);
        if (st >= 0) {
            ViSession none = VI_NULL;
            Vk_SetAttribute(vi, "", VK_ATTR_IO_SESSION, 0, &none);
            if (instrument != VI_NULL) {
                ViSession rm = VI_NULL;
                st = Vk_GetAttribute(vi, "", VK_ATTR_VISA_RM_SESSION, 0, 0, &rm);
                if (st >= 0) {
                    // The instrument session closes before the resource manager. An instrument
                    // failure is kept; otherwise the resource manager's status is returned.
                    st = viClose(instrument);
                    ViStatus rmStatus = viClose(rm);
                    if (st >= 0)
                        st = rmStatus;
                }
            }
        }
        // The engine session is disposed whatever the close statuses were.
        Vk_Dispose(vi);
    }
    return st;
}

// ---------------------------------------------------- typed attributes

ViStatus vkspecan_SetAttributeViInt32(ViSession vi, ViConstString repCap, ViAttr attributeId, ViInt32 value)
{
    // Each typed accessor locks, checks the lock status once and passes VK_VAL_USER_CALL with the
    // value's address.
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_SetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, &value);
}

ViStatus vkspecan_SetAttributeViReal64(ViSession vi, ViConstString repCap, ViAttr attributeId, ViReal64 value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_SetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, &value);
}

ViStatus vkspecan_SetAttributeViString(ViSession vi, ViConstString repCap, ViAttr attributeId, ViConstString value)
{
    SessionLock lock(vi);
    // A null string is sent as "".
    ViConstString text = value ? value : "";
    return lock.status() < 0 ? lock.status() : Vk_SetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, &text);
}

ViStatus vkspecan_SetAttributeViBoolean(ViSession vi, ViConstString repCap, ViAttr attributeId, ViBoolean value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_SetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, &value);
}

ViStatus vkspecan_SetAttributeViSession(ViSession vi, ViConstString repCap, ViAttr attributeId, ViSession value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_SetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, &value);
}

ViStatus vkspecan_GetAttributeViInt32(ViSession vi, ViConstString repCap, ViAttr attributeId, ViInt32* value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_GetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, 0, value);
}

ViStatus vkspecan_GetAttributeViReal64(ViSession vi, ViConstString repCap, ViAttr attributeId, ViReal64* value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_GetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, 0, value);
}

ViStatus vkspecan_GetAttributeViString(ViSession vi, ViConstString repCap, ViAttr attributeId, ViInt32 bufferSize,
                                       ViChar value[])
{
    SessionLock lock(vi);
    // bufferSize goes to the engine unchanged.
    return lock.status() < 0 ? lock.status()
                             : Vk_GetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, bufferSize, value);
}

ViStatus vkspecan_GetAttributeViBoolean(ViSession vi, ViConstString repCap, ViAttr attributeId, ViBoolean* value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_GetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, 0, value);
}

ViStatus vkspecan_GetAttributeViSession(ViSession vi, ViConstString repCap, ViAttr attributeId, ViSession* value)
{
    SessionLock lock(vi);
    return lock.status() < 0 ? lock.status() : Vk_GetAttribute(vi, repCap, attributeId, VK_VAL_USER_CALL, 0, value);
}

// -------------------------------------------------------- configuration

namespace {
// Sets up to two attributes on a window and ends with the status check.
template <typename A, typename B>
ViStatus configureWindow(ViSession vi, ViInt32 window, ViAttr firstId, A first, ViAttr secondId, B second, bool two)
{
    // Sets one or two attributes on a window and then runs the status check, all under one lock.
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!windowValid(window))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    std::string repCap = windowName(window);
    // A failure of the first set skips the second set and the status check.
    ViStatus st = Vk_SetAttribute(vi, repCap.c_str(), firstId, 0, &first);
    if (st < 0)
        return st;
    // With two false the second value is never sent. It only fixes the template type.
    if (two && (st = Vk_SetAttribute(vi, repCap.c_str(), secondId, 0, &second)) < 0)
        return st;
    return vkspecan_CheckStatus(vi);
}
}  // namespace

ViStatus vkspecan_ConfigureFrequencyStartStop(ViSession vi, ViInt32 window, ViReal64 startFrequency,
                                              ViReal64 stopFrequency)
{
    return configureWindow(vi, window, VKSPECAN_ATTR_FREQUENCY_START, startFrequency, VKSPECAN_ATTR_FREQUENCY_STOP,
                           stopFrequency, true);
}

ViStatus vkspecan_ConfigureFrequencyCenterSpan(ViSession vi, ViInt32 window, ViReal64 centerFrequency, ViReal64 span)
{
    return configureWindow(vi, window, VKSPECAN_ATTR_FREQUENCY_CENTER, centerFrequency, VKSPECAN_ATTR_FREQUENCY_SPAN,
                           span, true);
}

ViStatus vkspecan_ConfigureFrequencyOffset(ViSession vi, ViInt32 window, ViReal64 frequencyOffset)
{
    // The 0 and 0.0 fill the unused second slot.
    return configureWindow(vi, window, VKSPECAN_ATTR_FREQUENCY_OFFSET, frequencyOffset, 0, 0.0, false);
}

ViStatus vkspecan_ConfigureSweepPoints(ViSession vi, ViInt32 window, ViInt32 points)
{
    return configureWindow(vi, window, VKSPECAN_ATTR_SWEEP_POINTS, points, 0, 0, false);
}

ViStatus vkspecan_ConfigureSweepCoupling(ViSession vi, ViInt32 window, ViBoolean resolutionBandwidthAuto,
                                         ViReal64 resolutionBandwidth, ViBoolean videoBandwidthAuto,
                                         ViReal64 videoBandwidth, ViBoolean sweepTimeAuto, ViReal64 sweepTime)
{
    // Each manual value is sent only when its auto flag is off. The chain stops at the first
    // failure, and the status check runs only when every set succeeded.
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!windowValid(window))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    std::string repCap = windowName(window);
    const char* rc = repCap.c_str();
    ViStatus st = Vk_SetAttribute(vi, rc, VKSPECAN_ATTR_RESOLUTION_BANDWIDTH_AUTO, 0, &resolutionBandwidthAuto);
    if (st >= 0 && !resolutionBandwidthAuto)
        st = Vk_SetAttribute(vi, rc, VKSPECAN_ATTR_RESOLUTION_BANDWIDTH, 0, &resolutionBandwidth);
    if (st >= 0)
        st = Vk_SetAttribute(vi, rc, VKSPECAN_ATTR_VIDEO_BANDWIDTH_AUTO, 0, &videoBandwidthAuto);
    if (st >= 0 && !videoBandwidthAuto)
        st = Vk_SetAttribute(vi, rc, VKSPECAN_ATTR_VIDEO_BANDWIDTH, 0, &videoBandwidth);
    if (st >= 0)
        st = Vk_SetAttribute(vi, rc, VKSPECAN_ATTR_SWEEP_TIME_AUTO, 0, &sweepTimeAuto);
    if (st >= 0 && !sweepTimeAuto)
        st = Vk_SetAttribute(vi, rc, VKSPECAN_ATTR_SWEEP_TIME, 0, &sweepTime);
    return st < 0 ? st : vkspecan_CheckStatus(vi);
}

ViStatus vkspecan_ConfigureAcquisition(ViSession vi, ViInt32 window, ViBoolean sweepModeContinuous,
                                       ViInt32 numberOfSweeps)
{
    return configureWindow(vi, window, VKSPECAN_ATTR_SWEEP_MODE_CONTINUOUS, sweepModeContinuous,
                           VKSPECAN_ATTR_NUMBER_OF_SWEEPS, numberOfSweeps, true);
}

ViStatus vkspecan_ConfigureReferenceLevel(ViSession vi, ViInt32 window, ViReal64 referenceLevel)
{
    return configureWindow(vi, window, VKSPECAN_ATTR_REFERENCE_LEVEL, referenceLevel, 0, 0.0, false);
}

ViStatus vkspecan_ConfigureReferenceLevelOffset(ViSession vi, ViInt32 window, ViReal64 referenceLevelOffset)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!windowValid(window))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    std::string repCap = windowName(window);
    // A user-call set: its own status check runs after the write.
    return Vk_SetAttribute(vi, repCap.c_str(), VKSPECAN_ATTR_REFERENCE_LEVEL_OFFSET, VK_VAL_USER_CALL,
                           &referenceLevelOffset);
}

// The unit is validated against the instrument model before anything is sent.
ViStatus vkspecan_ConfigureUnitPower(ViSession vi, ViInt32 calculationBlock, ViInt32 unit)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    // Only the first 9 characters of the model are read, enough for the prefix tests.
    std::string model = textAttribute(vi, VK_ATTR_INSTRUMENT_MODEL, 10);
    bool unitValid = true;
    // The first family listed allows units 0 to 7, the second adds 15, 20 and 23, and the third
    // allows 0 to 14. Any other model accepts every unit number.
    if (modelIs(model, "ZRY"))
        unitValid = unit >= 0 && unit <= 7;
    else if (modelIs(model, "ZRB"))
        unitValid = (unit >= 0 && unit <= 7) || unit == 15 || unit == 20 || unit == 23;
    else if (modelIs(model, "ZRD"))
        unitValid = unit >= 0 && unit <= 14;
    if (!unitValid || (calculationBlock != 1 && calculationBlock != 2))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // calculationBlock 1 gives "C1".
    std::string repCap = "C" + std::to_string(calculationBlock);
    ViStatus st = Vk_SetAttribute(vi, repCap.c_str(), VKSPECAN_ATTR_UNIT_POWER, 0, &unit);
    return st < 0 ? st : vkspecan_CheckStatus(vi);
}

ViStatus vkspecan_ConfigureTraceDetector(ViSession vi, ViInt32 window, ViInt32 trace, ViBoolean detectorAuto,
                                         ViInt32 detector)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    std::string model = textAttribute(vi, VK_ATTR_INSTRUMENT_MODEL, 1024);
    // The first family named here has four traces, the second six, and every other model three.
    ViInt32 lastTrace = modelIs(model, "ZRJ") ? 4 : modelIs(model, "TOXM") ? 6 : 3;
    if (!windowValid(window) || trace < 1 || trace > lastTrace)
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // For the model family named here, a manual detector must be 0 or 2 to 5, so 1 and 6 are
    // refused.
    if (!detectorAuto && modelIs(model, "ZRN") && detector != 0 && (detector < 2 || detector > 5))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // For example, window 1 and trace 3 give "Win1,TR3".
    std::string repCap = windowName(window) + ",TR" + std::to_string(trace);
    ViBoolean automatic = detectorAuto ? VI_TRUE : VI_FALSE;
    ViStatus st = Vk_SetAttribute(vi, repCap.c_str(), VKSPECAN_ATTR_DETECTOR_TYPE_AUTO, 0, &automatic);
    if (st >= 0 && !detectorAuto)
        st = Vk_SetAttribute(vi, repCap.c_str(), VKSPECAN_ATTR_DETECTOR_TYPE, 0, &detector);
    return st < 0 ? st : vkspecan_CheckStatus(vi);
}

// ------------------------------------------------------ sweeps and traces

ViStatus vkspecan_Initiate(ViSession vi, ViInt32 window, ViUInt32 timeoutMs)
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!windowValid(window))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // The default stays if the attribute cannot be read.
    ViInt32 saved = kDefaultOpcTimeoutMs;
    Vk_GetAttribute(vi, "", VK_ATTR_OPC_TIMEOUT, 0, 0, &saved);
    // The sweep may take as long as the caller allows, or as long as the
    // session's OPC time-out (set for long sweeps) allows, whichever is longer.
    ViInt32 effective = timeoutMs > static_cast<ViUInt32>(INT_MAX) ? VKSPECAN_TIMEOUT_INFINITE
                                                                    : static_cast<ViInt32>(timeoutMs);
    // An infinite value on either side wins. Otherwise the longer one does: with a stored 5000 ms,
    // a caller's 2000 gives 5000 and 60000 gives 60000, while 0xFFFFFFFF gives infinite.
    if (saved < 0 || effective < 0)
        effective = VKSPECAN_TIMEOUT_INFINITE;
    else
        effective = std::max(effective, saved);
    setInt(vi, VK_ATTR_OPC_TIMEOUT, effective);
    // The read state is cleared before the sweep starts.
    ViStatus st = vkspecan_ClearBeforeRead(vi);
    if (st >= 0) {
        std::string repCap = windowName(window);
        // The sweep is started by setting this attribute with no value.
        st = Vk_SetAttribute(vi, repCap.c_str(), VKSPECAN_ATTR_INIT, 0, nullptr);
    }
    if (st >= 0)
        st = vkspecan_CheckStatus(vi);
    // The stored OPC time-out is put back on every path.
    setInt(vi, VK_ATTR_OPC_TIMEOUT, saved);
    return st;
}

namespace {
// Window 1 or 2; trace 1 to 3, or to 6 on models with extra traces; somewhere to put the values.
bool traceArgumentsValid(ViSession vi, ViInt32 window, ViInt32 trace, ViInt32 arrayLength, const ViInt32* actualPoints,
                         const ViReal64* amplitude)
{
    // Three model families get six traces and the others three. arrayLength 0 lets amplitude be
    // null.
    std::string model = textAttribute(vi, VK_ATTR_INSTRUMENT_MODEL, 1024);
    bool extraTraces = modelIs(model, "ZRJ") || modelIs(model, "TOXM") || modelIs(model, "ZRY");
    return windowValid(window) && trace >= 1 && trace <= (extraTraces ? 6 : 3) && actualPoints && arrayLength >= 0 &&
           (arrayLength == 0 || amplitude);
}
}  // namespace

ViStatus vkspecan_FetchYTrace(ViSession vi, ViInt32 window, ViInt32 trace, ViInt32 arrayLength, ViInt32* actualPoints,
                              ViReal64 amplitude[])
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!traceArgumentsValid(vi, window, trace, arrayLength, actualPoints, amplitude))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // Simulation reports zero points and fills nothing.
    if (Vk_Simulating(vi)) {
        *actualPoints = 0;
        return VI_SUCCESS;
    }
    // Trace 2 is read as "TRACE2".
    ViStatus st = dataReadTrace(vi, window, "TRACE" + std::to_string(trace), arrayLength, actualPoints, amplitude);
    if (st < 0)
        return record(vi, st);
    // A failing status check overrides the read. Otherwise the read's own status, possibly a
    // warning, is returned.
    ViStatus check = vkspecan_CheckStatus(vi);
    return check < 0 ? check : st;
}

ViStatus vkspecan_ReadYTrace(ViSession vi, ViInt32 window, ViInt32 trace, ViUInt32 maximumTimeMs, ViInt32 arrayLength,
                             ViInt32* actualPoints, ViReal64 amplitude[])
{
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!traceArgumentsValid(vi, window, trace, arrayLength, actualPoints, amplitude))
        return record(vi, VK_ERROR_INVALID_PARAMETER);
    // The sweep waits up to maximumTimeMs, or the session's longer OPC time-out, before the fetch.
    ViStatus st = vkspecan_Initiate(vi, window, maximumTimeMs);
    if (st < 0)
        return st;
    // The fetch checks the arguments again and takes the same lock once more.
    return vkspecan_FetchYTrace(vi, window, trace, arrayLength, actualPoints, amplitude);
}
