/*
 * Opens and identifies the analyzer session, and turns the driver's statuses into reports. Open
 * builds a VISA descriptor from the connection settings, and OpenResource checks the VISA version,
 * opens the session and sets up the DriverCheck with it. It then reads the model and
 * identification, settles the trace points and sets the analyzer mode. DriverCheck passes
 * non-negative statuses through. For failures it prefers the analyzer's own error queue over the
 * driver's text, and reports a lost connection only once. A DriverCheck with no session or a quiet
 * one reports nothing.
 */
#include "core/analyzer_connection.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace core {

namespace {

constexpr ViUInt32 kMinimumVisaVersion = 0x200000;
constexpr int kPointsZRN = 631;
constexpr int kPointsZRGO = 500;
constexpr std::size_t kHostAddressMax = 20;
constexpr int kToolkitVersion = 100;
constexpr int kTextSize = 1024;

// The VISA resource manager of the version check, opened once.
ViSession VersionCheckManager(ViStatus* status) {
    // The static manager is shared by all callers, so the mutex keeps two first calls from each
    // opening one.
    static std::mutex mutex;
    static ViSession manager = 0;
    std::lock_guard lock(mutex);
    *status = VI_SUCCESS;
    if (manager == 0) *status = viOpenDefaultRM(&manager);
    // A failed opening leaves manager at 0, so the next call tries again. Once it is open, later
    // calls get VI_SUCCESS without touching VISA.
    if (*status < 0) manager = 0;
    return manager;
}

std::string DriverText(ViSession session, ViStatus status) {
    char text[kTextSize] = {};
    vkspecan_error_message(session, status, text);
    // The zero-filled buffer gives an empty string if the driver writes nothing.
    return text;
}

// Returns true when the installed VISA is recent enough; reports otherwise.
bool CheckVisaVersion(RunReporter& reporter) {
    ViStatus status = VI_SUCCESS;
    const ViSession manager = VersionCheckManager(&status);
    ViUInt32 version = 0;
    char manufacturer[256] = {};
    if (status >= 0) {
        // Left at version 0 and an empty manufacturer when the manager could not be opened, and
        // the warning shows those values.
        viGetAttribute(manager, VI_ATTR_RSRC_IMPL_VERSION, &version);
        viGetAttribute(manager, VI_ATTR_RSRC_MANF_NAME, manufacturer);
    }
    if (status >= 0 && VisaVersionSufficient(version)) return true;
    char text[768];
    std::snprintf(text, sizeof text,
                  "VISA Version:%x,\nManufacure:%s,\nCVI Version: %d\n       Please goto "
                  "your VISA vendor's web site to download the latest VISA runtime driver!!",
                  version, manufacturer, kToolkitVersion);
    reporter.message("Warning: Without VISA runtime", text);
    return false;
}

}  // namespace

// ------------------------------------------------------------------ free functions

std::string BuildResourceDescriptor(int connection, int primaryAddress, const std::string& address, int vkib) {
    // GPIB needs only the primary address; the address text is ignored.
    if (connection == kConnectionGpib) return "GPIB::" + std::to_string(primaryAddress);
    // The address field may hold any LAN form: "10.0.0.5" (VXI-11),
    // "10.0.0.5::hislip0" (HiSLIP), "10.0.0.5::5025::SOCKET" (raw socket),
    // "[::1]::hislip0::INSTR"; only a plain one gets "::INSTR".
    auto endsWith = [&address](const char* suffix) {
        // The comparison upper-cases only the address, so it matches any case against the
        // upper-case suffixes passed in. An address ending in "::socket" counts as "::SOCKET".
        const size_t n = std::strlen(suffix);
        if (address.size() < n) return false;
        return std::equal(address.end() - static_cast<std::ptrdiff_t>(n), address.end(), suffix,
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    };
    if (endsWith("::SOCKET")) return "TCPIP::" + address;   // sockets are TCPIP resources only
    // A plain address with vkib 1 becomes "VKIB::" + address + "::INSTR". An address already
    // ending in "::INSTR" keeps that suffix without repeating it.
    return (vkib == 1 ? "VKIB::" : "TCPIP::") + address + (endsWith("::INSTR") ? "" : "::INSTR");
}

bool VisaVersionSufficient(ViUInt32 implementationVersion) { return implementationVersion >= kMinimumVisaVersion; }

std::string LocalHostAddress() {
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
    // When the list cannot be read, nothing was allocated, so the function returns early without
    // freeifaddrs.
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    if (found.size() > kHostAddressMax) found.resize(kHostAddressMax);
    return found;
}

bool IsConnectionLost(ViStatus status) {
    return status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO || status == VI_ERROR_INV_OBJECT ||
           status == VI_ERROR_ABORT || status == VI_ERROR_NLISTENERS || status == VI_ERROR_RSRC_NFOUND;
}

// ------------------------------------------------------------------ DriverCheck

void DriverCheck::connectionLost(ViStatus status) {
    // The lost flag is set before the quiet test, so a silenced check still stops later reports
    // for this run.
    if (lost_) return;
    lost_ = true;
    if (quiet()) return;
    reporter_.message("ERROR", "The connection to the analyzer is lost:\n" + DriverText(VI_NULL, status));
}

ViStatus DriverCheck::operator()(ViStatus status) {
    // Positive warnings are treated as success and returned unchanged.
    if (status >= 0) return status;
    // When quiet, a lost connection is still recorded, so the run knows to close the session, but
    // nothing is reported.
    if (quiet() && IsConnectionLost(status)) lost_ = true;
    // Without a session there is nothing to query, and after a loss every call would fail the same
    // way. Both cases return silently.
    if (session_ == 0 || quiet() || lost_) return status;
    // A gone connection cannot answer the error query, so it is reported from the status alone.
    if (IsConnectionLost(status)) {
        connectionLost(status);
        return status;
    }
    // The driver's own account of what failed, taken before the error query
    // (whose own failure would take its place).
    char driverText[kTextSize] = {};
    ViStatus stored = 0;
    vkspecan_GetError(session_, &stored, sizeof driverText, driverText);
    const char* elaboration = std::strstr(driverText, "Elaboration: ");
    ViInt32 code = 0;
    char message[kTextSize] = {};
    const ViStatus query = vkspecan_error_query(session_, &code, message);
    std::string text = message;
    // A failed query, code 0 or an empty message all fall back to the driver's description of the
    // status.
    if (query < 0 || code == 0 || text.empty()) {
        // The analyzer's error queue is empty ("No error"): the failure is
        // the driver's to describe, with the text of the status and, when
        // the driver knows it, what exactly failed.
        text = DriverText(session_, status);
        // The elaboration is added only when the driver's stored status is this one, so text left
        // from an earlier failure is not attached to it.
        if (elaboration && stored == status) text += "\n" + std::string(elaboration + std::strlen("Elaboration: "));
    }
    reporter_.message("ERROR", text);
    // The status goes back unchanged, so callers can write check(call) < 0 to test for failure.
    return status;
}

// ------------------------------------------------------------------ AnalyzerConnection

AnalyzerConnection::~AnalyzerConnection() { close(); }

ViStatus AnalyzerConnection::close() {
    // The member is cleared before closing, so the destructor or a second close finds 0 and
    // returns VI_SUCCESS without closing twice.
    const ViSession session = session_;
    session_ = 0;
    return session == 0 ? VI_SUCCESS : vkspecan_close(session);
}

bool AnalyzerConnection::matches(const Settings& settings) const {
    // The session stays reusable only while the address, primary address and FFT mode are the same
    // as when it was opened.
    return settings.address == identity_.addressText && settings.primaryAddress == identity_.primaryAddress &&
           settings.fftMode == identity_.fftMode;
}

std::unique_ptr<AnalyzerConnection> AnalyzerConnection::Open(const Settings& settings, DriverCheck& check) {
    std::string address;
    // GPIB leaves the address empty because the descriptor uses the primary address instead.
    if (settings.connection == kConnectionLan) address = settings.address;
    else if (settings.connection == kConnectionInternal) address = LocalHostAddress();
    return OpenResource(BuildResourceDescriptor(settings.connection, settings.primaryAddress, address, settings.vkib),
                        settings, check);
}

std::unique_ptr<AnalyzerConnection> AnalyzerConnection::OpenResource(const std::string& descriptor,
                                                                     const Settings& settings, DriverCheck& check) {
    // Nothing is opened when the VISA check fails; the check has already reported why.
    if (!CheckVisaVersion(check.reporter())) return nullptr;

    ViSession session = 0;
    const ViStatus status =
        vkspecan_init(descriptor.c_str(), VI_FALSE, settings.presetInstrument ? VI_TRUE : VI_FALSE, &session);
    if (status < 0) {
        // Why the opening failed (refused, unknown host, time-out, the
        // server's own refusal), as the driver kept it for this thread.
        char detail[kTextSize] = {};
        ViStatus code = 0;
        // With VI_NULL the driver returns the error it stored for this thread, since there is no
        // session yet.
        vkspecan_GetError(VI_NULL, &code, sizeof detail, detail);
        const char* elaboration = std::strstr(detail, "Elaboration: ");
        const bool vkibAddress = descriptor.rfind("VKIB::", 0) == 0;
        std::string text =
            "Initialization Error:\n\nCheck your connections and make sure you have the right instrument "
            "descriptor.\n";
        if (vkibAddress) text += "\n or Do not have VKIB driver installed.\n";
        text += "\nResource: " + descriptor + "\n" + DriverText(VI_NULL, status) + "\n";
        // Same rule as in DriverCheck: the elaboration is shown only when it belongs to this
        // status.
        if (elaboration && code == status) text += std::string(elaboration + std::strlen("Elaboration: ")) + "\n";
        if (vkibAddress) text += "\nThe VKIB passport can be downloaded from the analyzer maker's web site.";
        check.reporter().message("ERROR!", text);
        return nullptr;
    }

    std::unique_ptr<AnalyzerConnection> connection(new AnalyzerConnection);
    connection->session_ = session;
    AnalyzerIdentity& id = connection->identity_;
    id.resource = descriptor;
    id.addressText = settings.address;
    id.primaryAddress = settings.primaryAddress;
    id.fftMode = settings.fftMode;
    // Must come before the first check call, so failures from here on query this session's error
    // queue.
    check.setSession(session);

    check(vkspecan_setCheckOption(session, VI_FALSE));
    check(vkspecan_setCheckStatus(session, VI_FALSE));
    char buffer[512] = {};
    check(vkspecan_GetAttributeViString(session, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof buffer, buffer));
    id.model = buffer;
    // Cleared so that a failed identification read leaves idn empty instead of repeating the model
    // text.
    buffer[0] = '\0';
    check(vkspecan_GetAttributeViString(session, "", VKSPECAN_ATTR_ID_QUERY_RESPONSE, sizeof buffer, buffer));
    id.idn = buffer;

    // The model decides the trace points; the others are asked.
    if (id.idn.find("ZRN") != std::string::npos) {
        id.points = kPointsZRN;
    } else if (id.idn.find("ZRGO") != std::string::npos || id.idn.find("ZRM") != std::string::npos) {
        id.points = kPointsZRGO;
    } else {
        // Starts from the identity's default, so if the query fails the default stays in place.
        ViInt32 points = id.points;
        if (check(vkspecan_GetAttributeViInt32(session, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points)) >= 0) {
            if (points < kMinTracePoints || points > kMaxTracePoints) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "The analyzer reports %d trace points; Tivarel handles %d to %d points.\n"
                              "Please change the number of sweep points on the analyzer.",
                              static_cast<int>(points), kMinTracePoints, kMaxTracePoints);
                check.reporter().message("ERROR", text);
                // The session is closed and the check's session cleared, so later checks do not
                // query a closed session. A close failure still gets its own report.
                const ViStatus closed = connection->close();
                check.setSession(0);
                if (closed < 0) check.reporter().message("ERROR", DriverText(VI_NULL, closed));
                return nullptr;
            }
            id.points = points;
        }
    }

    check(vkspecan_SetSANMode(session));
    if (id.idn.find("ZRN") == std::string::npos) check(vkspecan_ConfigureUnitPower(session, 1, VKSPECAN_UNIT_POWER_DBM));
    // A lost connection during setup gives nullptr. Destroying the unique_ptr then closes the
    // session.
    if (check.lost()) return nullptr;
    return connection;
}

bool AnalyzerConnection::setSweepPoints(int points, DriverCheck& check) {
    // The analyzer may round or refuse the value, so the count is read back before anything is
    // trusted.
    if (check(vkspecan_ConfigureSweepPoints(session_, 1, points)) < 0) return false;
    ViInt32 reported = 0;
    if (check(vkspecan_GetAttributeViInt32(session_, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &reported)) < 0) return false;
    if (reported != points) {
        check.reporter().message("ERROR", "The analyzer was set to " + std::to_string(points) +
                                              " trace points and reports " + std::to_string(reported) + ".");
        return false;
    }
    // identity_.points is updated only when the analyzer reports exactly the requested count.
    identity_.points = points;
    return true;
}

}  // namespace core
