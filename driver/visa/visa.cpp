// The VISA operations: session table, attributes, basic and formatted I/O
// over the transports of transport.cpp, or forwarded to a VISA library
// installed on the system (system_visa.cpp).
#include "visa.h"

#include "format.h"
#include "status_text.h"
#include "system_visa.h"
#include "transport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

using tivarel::net::Deadline;
using tivarel::visa::Resource;
using tivarel::visa::Transport;

namespace {

// Implementation version reported in VI_ATTR_RSRC_IMPL_VERSION: 2.0.0, the
// version of this layer (major in bits 20 and up, minor in 8 … 19, sub 0 … 7).
constexpr ViUInt32 kImplementationVersion = 0x00200000u;
constexpr const char* kManufacturerName = "Tivarel built-in VISA";
// Initial VI_ATTR_TMO_VALUE of every session, and also the shortest wait viOpen allows for opening
// a connection.
constexpr ViUInt32 kDefaultTimeoutMs = 2000;
// Initial size reported for both buffers until viSetBuf changes it.
constexpr ViUInt32 kDefaultBufferSize = 4096;
// Largest response a formatted read collects; the rest stays unread.
constexpr std::size_t kMaxFormattedResponse = 1 << 20;

// One entry of the handle table, used for three kinds of object: a resource manager
// (resourceManager set), an instrument session (transport set once open) or an event object
// (eventType non-zero). io serialises the transport calls, while attributeMutex guards the
// settings below it, so attributes can be read and set while an I/O waits.
struct Session {
    bool resourceManager = false;
    ViEventType eventType = 0;  // for event objects handed out by viWaitOnEvent: their type
    ViSession manager = 0;  // for instrument sessions: the owning resource manager
    // Handles of the instrument sessions and event objects opened under a resource manager, which
    // viClose of the manager closes. Guarded by g_tableMutex, not by the session's own mutexes.
    std::set<ViSession> children;

    std::mutex io;  // one I/O operation at a time
    // Null for resource managers and event objects, and after closeOne; each I/O checks it again
    // once it holds io.
    std::unique_ptr<Transport> transport;
    Resource resource;
    // Set once the session is being closed: every I/O ends at once.
    std::atomic<bool> closing{false};
    // An exchange was given up (time-out, abort, failure): answers may still
    // be due, so the next command first brings the session back in step.
    // Guarded by io.
    bool outOfStep = false;

    std::mutex attributeMutex;
    ViUInt32 timeoutMs = kDefaultTimeoutMs;
    ViUInt8 termChar = '\n';
    bool termCharEnabled = false;
    bool sendEnd = true;
    bool suppressEnd = false;
    ViAttrState userData = 0;
    ViUInt16 readBufferMode = VI_FLUSH_ON_ACCESS;
    ViUInt16 writeBufferMode = VI_FLUSH_WHEN_FULL;
    ViUInt32 readBufferSize = kDefaultBufferSize;
    ViUInt32 writeBufferSize = kDefaultBufferSize;
    ViUInt16 serialEndIn = VI_ASRL_END_TERMCHAR;
    bool serviceRequestQueue = false;  // VI_EVENT_SERVICE_REQ enabled for VI_QUEUE

    struct IoSettings {
        ViUInt32 timeoutMs;
        int termChar;  // -1: reads do not stop at a character
        bool sendEnd;
    };
    // Takes one consistent snapshot of the settings for an operation. Formatted reads on a
    // stream-only transport stop at termChar even when VI_ATTR_TERMCHAR_EN is off, since such a
    // read otherwise ends only at its count: on a raw socket with termination disabled by the
    // user, viScanf still stops at '\n', while viRead gets -1 and reads until its count.
    IoSettings ioSettings(bool formatted)
    {
        std::lock_guard lock(attributeMutex);
        bool stopAtTermChar = termCharEnabled || (formatted && transport && transport->streamOnly());
        return {timeoutMs, stopAtTermChar ? termChar : -1, sendEnd};
    }
};

// Guards g_sessions, g_nextHandle and every Session::children set; each holder releases it before
// any I/O or wait on io.
std::mutex g_tableMutex;
std::map<ViSession, std::shared_ptr<Session>> g_sessions;
ViSession g_nextHandle = 0x1001;

// Why the last viOpen of this thread failed, for tivarelViLastOpenError.
thread_local ViStatus t_openStatus = VI_SUCCESS;
// Thread-local so that concurrent viOpen calls on different threads each keep their own reason.
thread_local std::string t_openFailure;

// Returns a shared owner, so the session stays alive through a concurrent viClose for as long as
// the caller holds it.
std::shared_ptr<Session> findSession(ViObject vi)
{
    std::lock_guard lock(g_tableMutex);
    auto it = g_sessions.find(vi);
    return it == g_sessions.end() ? nullptr : it->second;
}

ViSession addSession(std::shared_ptr<Session> s)
{
    std::lock_guard lock(g_tableMutex);
    // Handles count up from 0x1001; when the counter wraps to 0 it starts over there, so VI_NULL
    // is never handed out.
    ViSession handle = g_nextHandle++;
    if (g_nextHandle == 0)
        g_nextHandle = 0x1001;
    // Instrument sessions and event objects are recorded under their manager, so closing the
    // manager closes them too.
    if (!s->resourceManager && s->manager) {
        auto m = g_sessions.find(s->manager);
        if (m != g_sessions.end())
            m->second->children.insert(handle);
    }
    g_sessions[handle] = std::move(s);
    return handle;
}

// Accepts only instrument sessions: resource managers and event objects give VI_ERROR_INV_OBJECT.
// status is set on every path.
std::shared_ptr<Session> instrument(ViSession vi, ViStatus& status)
{
    auto s = findSession(vi);
    status = (!s || s->resourceManager || s->eventType) ? VI_ERROR_INV_OBJECT : VI_SUCCESS;
    return status == VI_SUCCESS ? s : nullptr;
}

// The deadline carries the transport's interrupter, so tivarelViAbort and closing end the wait;
// the caller must have checked that transport is non-null.
Deadline deadlineAfter(Session& s, ViUInt32 timeoutMs)
{
    return Deadline::afterMs(timeoutMs, &s.transport->interrupter());
}

// The result of a transport call: a failure leaves the session out of step,
// and an abort is used up by the call it ended (unless the session closes).
ViStatus finish(Session& s, ViStatus status)
{
    // While closing, every failure is reported as VI_ERROR_ABORT and the interrupter is left
    // triggered, so any later wait ends at once too; successes and warnings pass through.
    if (s.closing)
        return status < 0 ? VI_ERROR_ABORT : status;
    // Any failure, a time-out included, may leave an answer in flight, so the next command resyncs
    // first.
    if (status < 0)
        s.outOfStep = true;
    // Resetting here lets the next operation run normally after one abort; without it every later
    // wait would end at once.
    if (status == VI_ERROR_ABORT)
        s.transport->interrupter().reset();
    return status;
}

// The result of a service-request call. A refusal (no such event on this
// link) leaves the session as it was, and so does a wait that times out
// (exchange false): nothing was given up. An aborted wait gives up what
// the instrument was asked to do (a sweep still running behind "*WAI"):
// like any abort it leaves the session to be brought back in step.
ViStatus finishEvent(Session& s, ViStatus status, bool exchange)
{
    // Only failures that broke or gave up an exchange go through finish; a time-out counts only
    // when exchange is true. Example: a viWaitOnEvent time-out (exchange false) returns
    // VI_ERROR_TMO with outOfStep unchanged, and VI_ERROR_INV_EVENT from a transport without
    // service requests returns as it is.
    if (status >= 0 || status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO || status == VI_ERROR_ABORT ||
        (exchange && status == VI_ERROR_TMO))
        return finish(s, status);
    // Other refusals pass through unchanged, except while closing, where every failure reads as an
    // abort, as in finish.
    return s.closing ? VI_ERROR_ABORT : status;
}

// Before a command (or a status read): an exchange given up earlier, or an
// answer not read to its end, would put a stale answer before the next one.
ViStatus bringInStep(Session& s, bool command, const Deadline& deadline)
{
    // For a command, an answer left half read also counts as stale; for a status read (command
    // false) only outOfStep matters, so a partly read answer causes no resync.
    bool stale = s.outOfStep || (command && s.transport->midMessage());
    // Only for commands and only on framed transports; a stream-only transport keeps what it has
    // buffered.
    if (command && s.transport->bufferedBytes() && !s.transport->streamOnly())
        s.transport->discardInput();  // flush on access: the rest of an earlier reply is stale now
    if (!stale)
        return VI_SUCCESS;
    // A failed resync goes through finish, so outOfStep stays set and the next command tries
    // again.
    ViStatus st = finish(s, s.transport->resync(deadline));
    if (st >= 0)
        s.outOfStep = false;
    return st;
}

// Reads one response for formatted input: up to END, or the termination
// character when enabled (always on a raw socket, which has no END).
ViStatus readResponse(Session& s, std::string& response)
{
    auto settings = s.ioSettings(true);
    // One deadline for the whole response, not one per piece, so a long answer must arrive
    // entirely within the time-out.
    Deadline deadline = deadlineAfter(s, settings.timeoutMs);
    response.clear();
    // Reads in 4096-byte pieces; VI_SUCCESS_MAX_CNT means the piece filled before the message
    // ended, so the loop goes on. Example: a 10000-byte answer arrives as 4096 + 4096 + 1808
    // bytes, and only the last read returns VI_SUCCESS or VI_SUCCESS_TERM_CHAR.
    char chunk[4096];
    for (;;) {
        std::size_t got = 0;
        ViStatus st = s.transport->read(chunk, sizeof chunk, settings.termChar, got, deadline);
        if (st < 0)
            return finish(s, st);
        response.append(chunk, got);
        // Stops once at least kMaxFormattedResponse bytes are collected: with full 4096-byte
        // pieces that is exactly 1 MiB after 256 reads. The rest stays with the instrument, and
        // midMessage makes the next command resync.
        if (st != VI_SUCCESS_MAX_CNT || response.size() >= kMaxFormattedResponse)
            return VI_SUCCESS;
    }
}

// Writes one command, after bringing the session back in step if needed.
ViStatus writeAll(Session& s, const char* data, std::size_t size)
{
    // Unformatted settings: a write uses only sendEnd and the time-out, not termChar.
    auto settings = s.ioSettings(false);
    // The same deadline bounds both the resync and the write.
    Deadline deadline = deadlineAfter(s, settings.timeoutMs);
    // Any stale answer is dropped before the command goes out, so the reply read next belongs to
    // it.
    ViStatus st = bringInStep(s, true, deadline);
    if (st < 0)
        return st;
    return finish(s, s.transport->write(data, size, settings.sendEnd, deadline));
}

// Removes the handle first, so no new call can find the session, then ends the I/O in progress
// before dropping the transport. The table lock is released before waiting on io, which can last
// until the transport's current wait ends.
ViStatus closeOne(ViSession vi)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(g_tableMutex);
        auto it = g_sessions.find(vi);
        if (it == g_sessions.end())
            return VI_ERROR_INV_OBJECT;
        s = it->second;
        g_sessions.erase(it);
        if (s->manager) {
            auto m = g_sessions.find(s->manager);
            if (m != g_sessions.end())
                m->second->children.erase(vi);
        }
    }
    if (s->transport) {
        // closing makes finish report every failure as an abort and keep the interrupter
        // triggered, so the waiting operation cannot reset it and carry on.
        s->closing = true;
        s->transport->interrupter().trigger();
        std::lock_guard io(s->io);  // wait for an operation in progress to give up
        // Destroyed under io: operations that lock io afterwards see the null transport and return
        // VI_ERROR_INV_OBJECT.
        s->transport.reset();
    }
    return VI_SUCCESS;
}

}  // namespace

ViStatus viOpenDefaultRM(ViPSession sesn)
{
    // When a system VISA library is present, each operation is forwarded to it and works on that
    // library's handles.
    if (auto sys = tivarel::visa::systemVisa())
        return sys->openDefaultRM(sesn);
    if (!sesn)
        return VI_ERROR_INV_PARAMETER;
    auto s = std::make_shared<Session>();
    s->resourceManager = true;
    *sesn = addSession(std::move(s));
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    if (auto sys = tivarel::visa::systemVisa()) {
        // The forwarded open records its status for tivarelViLastOpenError too, but with no reason
        // text.
        ViStatus st = sys->open(sesn, name, mode, timeout, vi);
        t_openStatus = st < 0 ? st : VI_SUCCESS;
        t_openFailure.clear();
        return st;
    }
    // Cleared first, so every failure leaves the caller's handle null.
    if (vi)
        *vi = VI_NULL;
    auto rm = findSession(sesn);
    if (!rm || !rm->resourceManager)
        return VI_ERROR_INV_OBJECT;
    if (!name || !vi)
        return VI_ERROR_INV_PARAMETER;
    // Only the three known mode bits may be set.
    if (mode & ~(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG))
        return VI_ERROR_INV_ACC_MODE;
    Resource resource;
    ViStatus st = tivarel::visa::parseResource(name, resource);
    // The open status is recorded from here on, so tivarelViLastOpenError reports the most recent
    // attempt of this thread.
    t_openStatus = st;
    t_openFailure.clear();
    if (st < 0) {
        t_openFailure = std::string("\"") + name + "\" is no VISA resource descriptor.";
        return st;
    }
    if (resource.kind != Resource::Kind::Instr && resource.kind != Resource::Kind::Socket) {
        // GPIB, VKIB and serial need a system VISA library.
        t_openStatus = VI_ERROR_RSRC_NFOUND;
        t_openFailure = std::string(resource.kind == Resource::Kind::Vkib   ? "VKIB"
                                    : resource.kind == Resource::Kind::Gpib ? "GPIB"
                                                                            : "Serial") +
                        " resources need a VISA library installed on the system; none was found.";
        return VI_ERROR_RSRC_NFOUND;
    }
    auto s = std::make_shared<Session>();
    // Recorded so that addSession lists the session as the manager's child.
    s->manager = sesn;
    s->resource = resource;
    // Opening waits at most the default I/O time-out (or longer when asked).
    ViUInt32 openTimeout = std::max<ViUInt32>(timeout, kDefaultTimeoutMs);
    // No interrupter yet, since the transport that owns one does not exist; on failure
    // openTransport writes its reason into t_openFailure. Example: a timeout of 0 waits 2000 ms,
    // one of 5000 waits 5000 ms.
    st = tivarel::visa::openTransport(resource, Deadline::afterMs(openTimeout), s->transport, t_openFailure);
    t_openStatus = st < 0 ? st : VI_SUCCESS;
    if (st < 0)
        return st;
    // A success leaves no reason text behind.
    t_openFailure.clear();
    // A raw socket has no END indication: replies end at the line feed.
    s->termCharEnabled = resource.kind == Resource::Kind::Socket;
    *vi = addSession(std::move(s));
    return VI_SUCCESS;
}

ViStatus viClose(ViObject vi)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->close(vi);
    auto s = findSession(vi);
    if (!s)
        return vi == VI_NULL ? VI_WARN_NULL_OBJECT : VI_ERROR_INV_OBJECT;
    // Children are copied under the table lock and closed after it is released, since closeOne
    // takes that lock itself and may wait for an I/O to end.
    if (s->resourceManager) {
        std::set<ViSession> children;
        {
            std::lock_guard lock(g_tableMutex);
            children = s->children;
        }
        for (ViSession child : children)
            closeOne(child);
    }
    return closeOne(vi);
}

ViStatus tivarelViAbort(ViSession vi)
{
    if (tivarel::visa::systemVisa())
        return VI_ERROR_NSUP_OPER;  // a system library has no such operation; viClose ends its I/O
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    // Only the trigger, which is thread-safe: the thread in the I/O puts
    // the session back in step before its next command.
    if (s->transport)
        s->transport->interrupter().trigger();
    return VI_SUCCESS;
}

ViStatus tivarelViClearAbort(ViSession vi)
{
    if (tivarel::visa::systemVisa())
        return VI_ERROR_NSUP_OPER;
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    // A closing session keeps its trigger, so its I/O goes on ending at once.
    if (s->transport && !s->closing)
        s->transport->interrupter().reset();
    return VI_SUCCESS;
}

ViStatus tivarelViShutdown(ViSession vi)
{
    if (tivarel::visa::systemVisa())
        return VI_SUCCESS;  // viClose of a system library ends its I/O
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    // Unlike closeOne the session stays in the table: each I/O from now on ends with
    // VI_ERROR_ABORT, and finish never resets the trigger, until viClose removes it.
    s->closing = true;
    if (s->transport)
        s->transport->interrupter().trigger();
    return VI_SUCCESS;
}

ViStatus tivarelViLastOpenError(ViChar description[], ViUInt32 size)
{
    // snprintf truncates to size, terminator included; the status is returned even when no text is
    // wanted.
    if (description && size > 0)
        std::snprintf(description, size, "%s", t_openFailure.c_str());
    return t_openStatus;
}

ViStatus viSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->setAttribute(vi, attribute, value);
    auto s = findSession(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    // Every setting changes under attributeMutex, so ioSettings never sees half an update.
    std::lock_guard lock(s->attributeMutex);
    switch (attribute) {
    case VI_ATTR_USER_DATA:
        s->userData = value;
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE:
        // Resource managers take only VI_ATTR_USER_DATA; their other cases break to
        // VI_ERROR_NSUP_ATTR.
        if (s->resourceManager)
            break;
        // Taken as milliseconds; deadlineAfter reads it when an operation starts, so a wait
        // already in progress keeps its old deadline.
        s->timeoutMs = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        if (s->resourceManager)
            break;
        // Only 0..255, the range Transport::read takes as a character; ioSettings uses -1 for no
        // character.
        if (value > 0xFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        s->termChar = static_cast<ViUInt8>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_SUPPRESS_END_EN:
        if (s->resourceManager)
            break;
        // Boolean values only: 0 or 1.
        if (value > 1)
            return VI_ERROR_NSUP_ATTR_STATE;
        (attribute == VI_ATTR_TERMCHAR_EN ? s->termCharEnabled
         : attribute == VI_ATTR_SEND_END_EN ? s->sendEnd
                                            : s->suppressEnd) = value != 0;
        return VI_SUCCESS;
    case VI_ATTR_RD_BUF_OPER_MODE:
    case VI_ATTR_WR_BUF_OPER_MODE:
        if (s->resourceManager)
            break;
        if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_WHEN_FULL)
            return VI_ERROR_NSUP_ATTR_STATE;
        (attribute == VI_ATTR_RD_BUF_OPER_MODE ? s->readBufferMode : s->writeBufferMode) =
            static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    case VI_ATTR_ASRL_END_IN:
        // viOpen refuses serial resources, so no session here takes this attribute.
        break;  // serial resources only
    case VI_ATTR_TCPIP_NODELAY:
    case VI_ATTR_TCPIP_KEEPALIVE:
        if (s->resourceManager)
            break;
        // Boolean values only.
        return value > 1 ? VI_ERROR_NSUP_ATTR_STATE : VI_SUCCESS;
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_MANF_ID:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_PORT:
    case VI_ATTR_TCPIP_DEVICE_NAME:
    case VI_ATTR_RD_BUF_SIZE:
    case VI_ATTR_WR_BUF_SIZE:
        // Fixed by the resource or set through viSetBuf.
        return VI_ERROR_ATTR_READONLY;
    default:
        break;
    }
    return VI_ERROR_NSUP_ATTR;
}

ViStatus viGetAttribute(ViObject vi, ViAttr attribute, void* out)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->getAttribute(vi, attribute, out);
    auto s = findSession(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (!out)
        return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(s->attributeMutex);
    // Copies exactly sizeof the value's type, so each case picks its type on purpose:
    // VI_ATTR_TERMCHAR writes one byte, VI_ATTR_INTF_NUM two.
    auto put = [out](auto value) {
        std::memcpy(out, &value, sizeof value);
        return VI_SUCCESS;
    };
    auto putText = [out](const std::string& text) {
        // The caller's buffer must hold VI_FIND_BUFLEN characters; longer text is cut there.
        std::snprintf(static_cast<char*>(out), VI_FIND_BUFLEN, "%s", text.c_str());
        return VI_SUCCESS;
    };
    // Attributes every object answers, resource managers and event objects included.
    switch (attribute) {
    case VI_ATTR_USER_DATA:
        return put(s->userData);
    case VI_ATTR_RSRC_IMPL_VERSION:
        return put(kImplementationVersion);
    case VI_ATTR_RSRC_SPEC_VERSION:
        return put(VI_SPEC_VERSION);
    case VI_ATTR_RSRC_MANF_NAME:
        return putText(kManufacturerName);
    case VI_ATTR_RSRC_MANF_ID:
        return put(ViUInt16{0x3FFF});
    default:
        break;
    }
    // Beyond the shared attributes, event objects answer only their type.
    if (s->eventType)
        return attribute == VI_ATTR_EVENT_TYPE ? put(s->eventType) : VI_ERROR_NSUP_ATTR;
    if (s->resourceManager)
        return VI_ERROR_NSUP_ATTR;
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        return put(s->timeoutMs);
    case VI_ATTR_TERMCHAR:
        return put(s->termChar);
    case VI_ATTR_TERMCHAR_EN:
        return put(ViBoolean(s->termCharEnabled));
    case VI_ATTR_SEND_END_EN:
        return put(ViBoolean(s->sendEnd));
    case VI_ATTR_SUPPRESS_END_EN:
        return put(ViBoolean(s->suppressEnd));
    case VI_ATTR_RD_BUF_OPER_MODE:
        return put(s->readBufferMode);
    case VI_ATTR_WR_BUF_OPER_MODE:
        return put(s->writeBufferMode);
    case VI_ATTR_RD_BUF_SIZE:
        return put(s->readBufferSize);
    case VI_ATTR_WR_BUF_SIZE:
        return put(s->writeBufferSize);
    case VI_ATTR_INTF_TYPE:
        // Only TCPIP resources reach a built-in session, since viOpen refuses the others.
        return put(VI_INTF_TCPIP);
    case VI_ATTR_INTF_NUM:
        return put(static_cast<ViUInt16>(s->resource.boardNumber));
    case VI_ATTR_RSRC_NAME:
        return putText(s->resource.canonical);
    case VI_ATTR_RSRC_CLASS:
        return putText(s->resource.kind == Resource::Kind::Socket ? "SOCKET" : "INSTR");
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
        return putText(s->resource.host);
    case VI_ATTR_TCPIP_DEVICE_NAME:
        // The device name belongs to INSTR resources and the port to SOCKET ones; the other kind
        // falls through to VI_ERROR_NSUP_ATTR.
        if (s->resource.kind != Resource::Kind::Instr)
            break;
        return putText(s->resource.deviceName);
    case VI_ATTR_TCPIP_PORT:
        if (s->resource.kind != Resource::Kind::Socket)
            break;
        return put(static_cast<ViUInt16>(s->resource.port));
    default:
        break;
    }
    return VI_ERROR_NSUP_ATTR;
}

ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->statusDesc(vi, status, desc);
    if (!desc)
        return VI_ERROR_INV_PARAMETER;
    if (const char* text = tivarel::visa::standardStatusText(status)) {
        std::snprintf(desc, VI_FIND_BUFLEN, "%s", text);
        return VI_SUCCESS;
    }
    // Example: a status of -1 prints as 0xFFFFFFFF, its bits read as an unsigned 32-bit value.
    std::snprintf(desc, VI_FIND_BUFLEN, "Unknown status value 0x%08lX",
                  static_cast<unsigned long>(static_cast<ViUInt32>(status)));
    return VI_WARN_UNKNOWN_STATUS;
}

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->setBuf(vi, mask, size);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    // Only buffer bits are accepted; the sizes are stored and reported through VI_ATTR_RD_BUF_SIZE
    // and VI_ATTR_WR_BUF_SIZE.
    if (mask & ~(VI_READ_BUF | VI_WRITE_BUF | VI_IO_IN_BUF | VI_IO_OUT_BUF))
        return VI_ERROR_INV_MASK;
    std::lock_guard lock(s->attributeMutex);
    if (mask & VI_READ_BUF)
        s->readBufferSize = size;
    if (mask & VI_WRITE_BUF)
        s->writeBufferSize = size;
    return VI_SUCCESS;
}

ViStatus viFlush(ViSession vi, ViUInt16 mask)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->flush(vi, mask);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    // Any read-side bit drops the transport's buffered input; writeAll hands each command to the
    // transport at once, so the write-side bits have nothing to flush.
    if (mask & (VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD | VI_READ_BUF | VI_IO_IN_BUF))
        s->transport->discardInput();
    return VI_SUCCESS;
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 retCount)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->write(vi, buf, count, retCount);
    // Zero on every failure path, even after part of the data was sent.
    if (retCount)
        *retCount = 0;
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    // A null buffer is allowed only with a count of 0.
    if (!buf && count)
        return VI_ERROR_USER_BUF;
    // Taken after the argument checks; the transport check under it catches a close that finished
    // in between.
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    st = writeAll(*s, reinterpret_cast<const char*>(buf), count);
    if (st >= 0 && retCount)
        *retCount = count;
    return st;
}

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 count, ViPUInt32 retCount)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->read(vi, buf, count, retCount);
    if (retCount)
        *retCount = 0;
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    if (!buf && count)
        return VI_ERROR_USER_BUF;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    auto settings = s->ioSettings(false);
    std::size_t got = 0;
    // No resync before a read: it continues where the last read stopped, since the answer to the
    // last command may still be due.
    st = s->transport->read(reinterpret_cast<char*>(buf), count, settings.termChar, got,
                            deadlineAfter(*s, settings.timeoutMs));
    // Set even on failure, so a time-out reports the bytes that did arrive.
    if (retCount)
        *retCount = static_cast<ViUInt32>(got);
    return finish(*s, st);
}

ViStatus viReadSTB(ViSession vi, ViPUInt16 status)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->readSTB(vi, status);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    if (!status)
        return VI_ERROR_INV_PARAMETER;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    auto settings = s->ioSettings(false);
    Deadline deadline = deadlineAfter(*s, settings.timeoutMs);
    // On a raw socket the status byte is a query like any other.
    if ((st = bringInStep(*s, s->transport->streamOnly(), deadline)) < 0)
        return st;
    return finish(*s, s->transport->readStatusByte(*status, deadline));
}

ViStatus viClear(ViSession vi)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->clear(vi);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    auto settings = s->ioSettings(false);
    // Whatever state the session was in: resync is device clear and what the
    // transport needs beyond it to be in step again.
    st = finish(*s, s->transport->resync(deadlineAfter(*s, settings.timeoutMs)));
    // A successful clear puts the session back in step, whatever outOfStep was.
    if (st >= 0)
        s->outOfStep = false;
    return st;
}

ViStatus viVPrintf(ViSession vi, ViConstString format, va_list params)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->vPrintf(vi, format, params);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    if (!format)
        return VI_ERROR_INV_FMT;
    // Formats from a copy so params stay untouched for the caller; formatting happens before io is
    // taken, so a format error returns without waiting for io.
    va_list copy;
    va_copy(copy, params);
    std::string text;
    bool ok = tivarel::visa::formatConsuming(format, &copy, text);
    va_end(copy);
    if (!ok)
        return VI_ERROR_NSUP_FMT;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    return writeAll(*s, text.data(), text.size());
}

ViStatus viPrintf(ViSession vi, ViConstString format, ...)
{
    va_list args;
    va_start(args, format);
    ViStatus st = viVPrintf(vi, format, args);
    va_end(args);
    return st;
}

ViStatus viVScanf(ViSession vi, ViConstString format, va_list params)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->vScanf(vi, format, params);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    if (!format)
        return VI_ERROR_INV_FMT;
    std::string response;
    {
        std::lock_guard io(s->io);
        if (!s->transport)
            return VI_ERROR_INV_OBJECT;
        st = readResponse(*s, response);
    }
    if (st < 0)
        return st;
    std::vsscanf(response.c_str(), format, params);
    return VI_SUCCESS;
}

ViStatus viScanf(ViSession vi, ViConstString format, ...)
{
    va_list args;
    va_start(args, format);
    ViStatus st = viVScanf(vi, format, args);
    va_end(args);
    return st;
}

ViStatus viVQueryf(ViSession vi, ViConstString writeFormat, ViConstString readFormat, va_list params)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->vQueryf(vi, writeFormat, readFormat, params);
    ViStatus st;
    auto s = instrument(vi, st);
    if (!s)
        return st;
    if (!writeFormat || !readFormat)
        return VI_ERROR_INV_FMT;
    // One copy serves both formats: formatConsuming moves it past the write arguments, so vsscanf
    // takes its destinations from the arguments after them. Example: viQueryf(vi, "CH%d?", "%lf",
    // 2, &volts) formats 2 into the command and stores the answer into volts.
    va_list args;
    va_copy(args, params);
    std::string text;
    if (!tivarel::visa::formatConsuming(writeFormat, &args, text)) {
        va_end(args);
        return VI_ERROR_NSUP_FMT;
    }
    std::string response;
    {
        std::lock_guard io(s->io);
        if (!s->transport) {
            va_end(args);
            return VI_ERROR_INV_OBJECT;
        }
        st = writeAll(*s, text.data(), text.size());
        // A failed write skips the read; finish has already marked the session out of step.
        if (st >= 0)
            st = readResponse(*s, response);
    }
    if (st >= 0) {
        std::vsscanf(response.c_str(), readFormat, args);
        st = VI_SUCCESS;
    }
    // va_end runs on every path that got past va_copy.
    va_end(args);
    return st;
}

ViStatus viQueryf(ViSession vi, ViConstString writeFormat, ViConstString readFormat, ...)
{
    va_list args;
    va_start(args, readFormat);
    ViStatus st = viVQueryf(vi, writeFormat, readFormat, args);
    va_end(args);
    return st;
}

namespace {
// The instrument session an event call names, when it asks for service
// requests (or, where allAllowed, all enabled events) by a mechanism this
// layer offers; otherwise nullptr with st set (the session checked first,
// then the event type, then the mechanism).
std::shared_ptr<Session> serviceRequestSession(ViSession vi, ViEventType type, bool allAllowed, bool mechanismValid,
                                               ViStatus& st)
{
    auto s = instrument(vi, st);
    if (!s)
        return nullptr;
    if (type != VI_EVENT_SERVICE_REQ && !(allAllowed && type == VI_ALL_ENABLED_EVENTS)) {
        st = VI_ERROR_INV_EVENT;
        return nullptr;
    }
    if (!mechanismValid) {
        st = VI_ERROR_INV_MECH;
        return nullptr;
    }
    return s;
}
}  // namespace

ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->enableEvent ? sys->enableEvent(vi, eventType, mechanism, context) : VI_ERROR_NIMPL_OPER;
    ViStatus st;
    // No handlers: only the queue.
    auto s = serviceRequestSession(vi, eventType, false, mechanism == VI_QUEUE, st);
    if (!s)
        return st;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    // Enabling twice does not ask the instrument again.
    if (s->serviceRequestQueue)
        return VI_SUCCESS_EVENT_EN;
    auto settings = s->ioSettings(false);
    Deadline deadline = deadlineAfter(*s, settings.timeoutMs);
    // Over VXI-11 enabling is a call on the core channel, like a status read.
    if ((st = bringInStep(*s, false, deadline)) < 0)
        return st;
    // exchange true: a time-out here gave up a call on the instrument, so the session is marked
    // out of step.
    st = finishEvent(*s, s->transport->enableServiceRequests(deadline), true);
    if (st < 0)
        return st;
    // Set only after the transport agreed, so a failed enable leaves the queue off.
    s->serviceRequestQueue = true;
    return VI_SUCCESS;
}

ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->disableEvent ? sys->disableEvent(vi, eventType, mechanism) : VI_ERROR_NIMPL_OPER;
    ViStatus st;
    // Disabling and discarding also accept VI_ALL_ENABLED_EVENTS and any mechanism mask that
    // includes VI_QUEUE.
    auto s = serviceRequestSession(vi, eventType, true, (mechanism & VI_QUEUE) != 0, st);
    if (!s)
        return st;
    std::lock_guard io(s->io);
    // Disabling what is not enabled gives a warning, not an error.
    if (!s->serviceRequestQueue)
        return VI_SUCCESS_EVENT_DIS;
    s->serviceRequestQueue = false;
    // The transport can be gone after a concurrent close; the flag is cleared either way.
    if (s->transport)
        s->transport->discardServiceRequests();
    return VI_SUCCESS;
}

ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->discardEvents ? sys->discardEvents(vi, eventType, mechanism) : VI_ERROR_NIMPL_OPER;
    ViStatus st;
    auto s = serviceRequestSession(vi, eventType, true, (mechanism & VI_QUEUE) != 0, st);
    if (!s)
        return st;
    std::lock_guard io(s->io);
    if (!s->transport)
        return VI_ERROR_INV_OBJECT;
    // With the queue off, no service request has been kept, so the queue is reported empty.
    if (!s->serviceRequestQueue)
        return VI_SUCCESS_QUEUE_EMPTY;
    s->transport->discardServiceRequests();
    return VI_SUCCESS;
}

ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                       ViPEvent outContext)
{
    if (auto sys = tivarel::visa::systemVisa())
        return sys->waitOnEvent ? sys->waitOnEvent(vi, inEventType, timeout, outEventType, outContext)
                                : VI_ERROR_NIMPL_OPER;
    if (outEventType)
        *outEventType = 0;
    if (outContext)
        *outContext = VI_NULL;
    ViStatus st;
    // Any mechanism is accepted: the wait always uses the queue.
    auto s = serviceRequestSession(vi, inEventType, true, true, st);
    if (!s)
        return st;
    {
        std::lock_guard io(s->io);
        if (!s->transport)
            return VI_ERROR_INV_OBJECT;
        if (!s->serviceRequestQueue)
            return VI_ERROR_NENABLED;
        // The wait uses the call's own timeout, not VI_ATTR_TMO_VALUE; exchange false keeps a
        // plain time-out from marking the session out of step.
        st = finishEvent(*s, s->transport->waitForServiceRequest(deadlineAfter(*s, timeout)), false);
    }
    if (st < 0)
        return st;
    if (outEventType)
        *outEventType = VI_EVENT_SERVICE_REQ;
    // The event object is a Session with only eventType and manager set: instrument() refuses it,
    // viGetAttribute answers its VI_ATTR_EVENT_TYPE, and the caller closes it with viClose.
    if (outContext) {
        auto event = std::make_shared<Session>();
        event->eventType = VI_EVENT_SERVICE_REQ;
        event->manager = s->manager;  // closed with the resource manager when not before
        *outContext = addSession(std::move(event));
    }
    return VI_SUCCESS;
}
