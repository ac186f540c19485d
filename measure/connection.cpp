// Connection to the analyzer: the resource descriptor from the connection
// controls, the VISA check, opening and identifying the session, the error
// report after driver calls, and who may close the session when.

#include "measure/connection.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/startup.h"
#include "app/state.h"
#include "measure/session.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"

namespace {

constexpr ViUInt32 kMinimumVisaVersion = 0x200000;
constexpr int kMinTracePoints = 2;
constexpr int kPointsZRN = 631;
constexpr int kPointsZRGO = 500;
constexpr int kHostAddressMax = 20;
constexpr int kToolkitVersion = 100;

// Guards opening and closing of zrx against each other.
std::mutex g_sessionMutex;
std::atomic<int> g_activeRun{kRunNone};
std::atomic<bool> g_closeRequested{false};
// Set once the program quits: workers that are still ending stay silent.
std::atomic<bool> g_quitting{false};
// Set when the current run lost its connection (reported once).
std::atomic<bool> g_connectionLost{false};
// The address field as it was when the session was opened (under
// g_sessionMutex): a later edit of it means a new address.
std::string g_openAddressText;
int g_openPrimaryAddress = 0;

void CopyText(char* destination, size_t size, const char* source) {
    std::snprintf(destination, size, "%s", source);
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Closes zrx; the caller holds g_sessionMutex. A failing close is shown when
// report is true. Returns the driver status.
ViStatus CloseSessionLocked(bool report) {
    const uint32_t session = zrx.exchange(0);
    if (session == 0) return VI_SUCCESS;
    const ViStatus status = vkspecan_close(session);
    if (status < 0 && report) {
        char text[256] = {};
        vkspecan_error_message(VI_NULL, status, text);
        g_ErrCode = status;
        CopyText(g_ErrMsg, sizeof g_ErrMsg, text);
        MessagePopup("ERROR", g_ErrMsg);
    }
    return status;
}

// The VISA resource manager of the version check, opened once.
ViSession VersionCheckManager(ViStatus* status) {
    static std::mutex mutex;
    static ViSession manager = 0;
    std::lock_guard lock(mutex);
    *status = VI_SUCCESS;
    if (manager == 0) *status = viOpenDefaultRM(&manager);
    if (*status < 0) manager = 0;
    return manager;
}

}  // namespace

// ------------------------------------------------------------------ errors

bool IsConnectionLost(ViStatus status) {
    return status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO || status == VI_ERROR_INV_OBJECT ||
           status == VI_ERROR_ABORT || status == VI_ERROR_NLISTENERS || status == VI_ERROR_RSRC_NFOUND;
}

bool ConnectionLostInRun() { return g_connectionLost; }

void ReportConnectionLost(ViStatus status) {
    if (g_connectionLost.exchange(true) || g_quitting) return;
    char text[256] = {};
    vkspecan_error_message(VI_NULL, status, text);
    g_ErrCode = status;
    std::snprintf(g_ErrMsg, sizeof g_ErrMsg, "The connection to the analyzer is lost:\n%s", text);
    MessagePopup("ERROR", g_ErrMsg);
}

ViStatus CheckDriver(ViStatus status) {
    if (status >= 0) return status;
    const uint32_t session = zrx;
    if (session == 0 || g_quitting || g_connectionLost) return status;
    if (IsConnectionLost(status)) {
        ReportConnectionLost(status);
        return status;
    }
    // The driver's own account of what failed, taken before the error query
    // (whose own failure would take its place).
    char driverText[1024] = {};
    ViStatus stored = 0;
    vkspecan_GetError(session, &stored, sizeof driverText, driverText);
    const char* elaboration = std::strstr(driverText, "Elaboration: ");
    ViInt32 code = 0;
    char message[1024] = {};
    const ViStatus query = vkspecan_error_query(session, &code, message);
    if (query < 0 || code == 0 || message[0] == '\0') {
        // The analyzer's error queue is empty ("No error"): the failure is
        // the driver's to describe, with the text of the status and, when
        // the driver knows it, what exactly failed.
        code = status;
        vkspecan_error_message(session, status, message);
        if (elaboration && stored == status)
            std::snprintf(message + std::strlen(message), sizeof message - std::strlen(message), "\n%s",
                          elaboration + std::strlen("Elaboration: "));
    }
    g_ErrCode = code;
    CopyText(g_ErrMsg, sizeof g_ErrMsg, message);
    MessagePopup("ERROR", g_ErrMsg);
    return status;
}

// ------------------------------------------------------------------ runs

bool ClaimRun(int kind) {
    int expected = kRunNone;
    if (!g_activeRun.compare_exchange_strong(expected, kind)) return false;
    g_quitting = false;   // a run after a quit that was not carried out
    g_connectionLost = false;
    return true;
}

int ActiveRun() { return g_activeRun; }

bool PlaybackRunning() {
    const int status = g_RPStatus;
    return status == RP_STATUS_PLAYING || status == RP_STATUS_RESUMED;
}

void ReleaseRun(bool connectionLost) {
    {
        std::lock_guard lock(g_sessionMutex);
        if (connectionLost || g_closeRequested.exchange(false)) CloseSessionLocked(!connectionLost && !g_quitting);
        g_activeRun = kRunNone;
    }
}

bool WaitForRunEnd(double timeoutSeconds) {
    const double end = Timer() + timeoutSeconds;
    while (g_activeRun != kRunNone && Timer() < end) {
        if (IsUserInterfaceThread()) ProcessSystemEvents();
        Delay(0.005);
    }
    return g_activeRun == kRunNone;
}

void RequestSessionClose() {
    std::lock_guard lock(g_sessionMutex);
    if (g_activeRun != kRunNone) {
        g_closeRequested = true;   // also a session the run is still opening
        return;
    }
    CloseSessionLocked(true);
}

int CloseAnalyzerSession() {
    // The quit steps have set the status to idle: a running worker ends after
    // its current sweep and, for a recording, finishes its file first.
    g_quitting = true;
    WaitForRunEnd(8.0);
    std::lock_guard lock(g_sessionMutex);
    return CloseSessionLocked(true);
}

// ------------------------------------------------------------------ descriptors

std::string BuildResourceDescriptor(int connection, int primaryAddress, const std::string& address, int vkib) {
    if (connection == 0) return "GPIB::" + std::to_string(primaryAddress);
    // The address field may hold any LAN form: "10.0.0.5" (VXI-11),
    // "10.0.0.5::hislip0" (HiSLIP), "10.0.0.5::5025::SOCKET" (raw socket),
    // "[::1]::hislip0::INSTR"; only a plain one gets "::INSTR".
    auto endsWith = [&address](const char* suffix) {
        const size_t n = std::strlen(suffix);
        if (address.size() < n) return false;
        return std::equal(address.end() - static_cast<std::ptrdiff_t>(n), address.end(), suffix,
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    };
    if (endsWith("::SOCKET")) return "TCPIP::" + address;   // sockets are TCPIP resources only
    return (vkib == 1 ? "VKIB::" : "TCPIP::") + address + (endsWith("::INSTR") ? "" : "::INSTR");
}

std::string LocalHostAddress() {
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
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

// ------------------------------------------------------------------ VISA check

bool VisaVersionSufficient(ViUInt32 implementationVersion) {
    return implementationVersion >= kMinimumVisaVersion;
}

int DetectVISAVersion() {
    ViStatus status = VI_SUCCESS;
    const ViSession manager = VersionCheckManager(&status);
    ViUInt32 version = 0;
    char manufacturer[256] = {};
    if (status >= 0) {
        viGetAttribute(manager, VI_ATTR_RSRC_IMPL_VERSION, &version);
        viGetAttribute(manager, VI_ATTR_RSRC_MANF_NAME, manufacturer);
    }
    if (status < 0 || !VisaVersionSufficient(version)) {
        char text[768];
        std::snprintf(text, sizeof text,
                      "VISA Version:%x,\nManufacure:%s,\nCVI Version: %d\n       Please goto "
                      "your VISA vendor's web site to download the latest VISA runtime driver!!",
                      version, manufacturer, kToolkitVersion);
        MessagePopup("Warning: Without VISA runtime", text);
        return -1;
    }
    return 0;
}

// ------------------------------------------------------------------ session

int CheckPannel(int) {
    int connection = 0;
    GetCtrlVal(g_hMN, MN_CONN_SET, &connection);
    std::string address;
    GetCtrlVal(g_hMN, MN_PAD, &g_PAD);
    GetCtrlVal(g_hMN, MN_TCP, &address);
    if (connection == 1) {
        CopyText(g_TCP, sizeof g_TCP, address.c_str());
    } else if (connection == 2) {
        CopyText(g_TCP, sizeof g_TCP, LocalHostAddress().c_str());
    }
    const std::string descriptor = BuildResourceDescriptor(connection, g_PAD, g_TCP, g_VKIB);

    SetWaitCursor(1);
    if (zrx != 0) {
        SetWaitCursor(0);
        return 0;
    }
    if (DetectVISAVersion() != 0) {
        SetWaitCursor(0);
        return -1;
    }

    // The address being opened, for Conn_Set_CB to compare edits with. The
    // opening itself runs without the lock: it may take the connection's
    // whole time-out, and the window must not wait for it.
    {
        std::lock_guard lock(g_sessionMutex);
        g_openAddressText = address;
        g_openPrimaryAddress = g_PAD;
    }
    ViSession session = 0;
    const ViStatus status =
        vkspecan_init(descriptor.c_str(), VI_FALSE, g_PresetInstr ? VI_TRUE : VI_FALSE, &session);
    if (status >= 0) {
        std::lock_guard lock(g_sessionMutex);
        zrx = session;
    }
    if (status < 0) {
        char reason[256] = {};
        vkspecan_error_message(VI_NULL, status, reason);
        // Why the opening failed (refused, unknown host, time-out, the
        // server's own refusal), as the driver kept it for this thread.
        char detail[1024] = {};
        ViStatus code = 0;
        vkspecan_GetError(VI_NULL, &code, sizeof detail, detail);
        const char* elaboration = std::strstr(detail, "Elaboration: ");
        const bool vkibAddress = descriptor.rfind("VKIB::", 0) == 0;
        std::string text =
            "Initialization Error:\n\nCheck your connections and make sure you have the right instrument "
            "descriptor.\n";
        if (vkibAddress) text += "\n or Do not have VKIB driver installed.\n";
        text += "\nResource: " + descriptor + "\n" + reason + "\n";
        if (elaboration && code == status) text += std::string(elaboration + std::strlen("Elaboration: ")) + "\n";
        if (vkibAddress) text += "\nThe VKIB passport can be downloaded from the analyzer maker's web site.";
        MessagePopup("ERROR!", text);
        SetWaitCursor(0);
        return -1;
    }

    CheckDriver(vkspecan_setCheckOption(zrx, VI_FALSE));
    CheckDriver(vkspecan_setCheckStatus(zrx, VI_FALSE));

    char buffer[512] = {};
    CheckDriver(vkspecan_GetAttributeViString(zrx, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof buffer, buffer));
    CopyText(g_IDN, sizeof g_IDN, buffer);
    buffer[0] = '\0';
    CheckDriver(vkspecan_GetAttributeViString(zrx, "", VKSPECAN_ATTR_ID_QUERY_RESPONSE, sizeof buffer, buffer));
    CopyText(g_IDN_set, sizeof g_IDN_set, buffer);

    if (Contains(g_IDN_set, "ZRN")) {
        g_points = kPointsZRN;
    } else if (Contains(g_IDN_set, "ZRGO") || Contains(g_IDN_set, "ZRM")) {
        g_points = kPointsZRGO;
    } else {
        ViInt32 points = g_points;
        if (CheckDriver(vkspecan_GetAttributeViInt32(zrx, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points)) >= 0) {
            if (points < kMinTracePoints || points > kMaxTracePoints) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "The analyzer reports %d trace points; Tivarel handles %d to %d points.\n"
                              "Please change the number of sweep points on the analyzer.",
                              static_cast<int>(points), kMinTracePoints, kMaxTracePoints);
                MessagePopup("ERROR", text);
                std::lock_guard lock(g_sessionMutex);
                CloseSessionLocked(true);
                SetWaitCursor(0);
                return -1;
            }
            g_points = points;
        }
    }

    SetCtrlVal(g_hMN, MN_IDN_STRING, g_IDN_set);
    GetCtrlVal(g_hMN, MN_ANAMODE, &g_FFTmode);

    CheckDriver(vkspecan_SetSANMode(zrx));
    if (!Contains(g_IDN_set, "ZRN")) CheckDriver(vkspecan_ConfigureUnitPower(zrx, 1, VKSPECAN_UNIT_POWER_DBM));

    SetWaitCursor(0);
    return 0;
}

int Conn_Set_CB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int address = 0;
    std::string text;
    GetCtrlVal(g_hMN, MN_PAD, &address);
    GetCtrlVal(g_hMN, MN_TCP, &text);
    bool changed = false;
    {
        std::lock_guard lock(g_sessionMutex);
        const bool sessionInUse = zrx != 0 || g_activeRun != kRunNone;   // open, or being opened
        changed = sessionInUse && (address != g_openPrimaryAddress || text != g_openAddressText);
    }
    if (changed) {
        // A run holding the session keeps it until its end; the next run
        // then opens the new address.
        RequestSessionClose();
    }
    GetCtrlVal(g_hMN, MN_CONN_SET, &g_ConnVal);
    SetInputMode(g_hMN, MN_PAD, g_ConnVal == 0 ? 1 : 0);
    SetInputMode(g_hMN, MN_TCP, g_ConnVal == 1 ? 1 : 0);
    return 0;
}
