#pragma once
// The session with the analyzer: opening it from the connection settings,
// what the analyzer told about itself, and the report after driver calls.
//
// A connection is owned by one side at a time: the run controller keeps it
// between runs and hands it to the run's worker, which gives it back when
// the run ends. So nothing here needs a lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/run_report.h"
#include "core/settings.h"
#include "vkspecan.h"

namespace core {

// The VISA resource descriptor of the connection settings.
// connection: 0 GPIB, 1 LAN, 2 Internal; vkib 1 uses "VKIB::%s::INSTR".
std::string BuildResourceDescriptor(int connection, int primaryAddress, const std::string& address, int vkib);

// The VISA version rule: an implementation version of 2.0 (0x200000) or later
// (the VISA layer built into Tivarel reports 2.0.0).
bool VisaVersionSufficient(ViUInt32 implementationVersion);

// The local host's own IPv4 address (at most 20 characters), for "Internal";
// "127.0.0.1" when the host has no other.
std::string LocalHostAddress();

// True for the statuses of a connection that is gone (the analyzer was
// switched off, the cable pulled, the link reset): retrying cannot help.
bool IsConnectionLost(ViStatus status);

// What the analyzer said about itself when the session was opened.
struct AnalyzerIdentity {
    std::string model;          // the driver's model name ("ZRV"), for the model rules
    std::string idn;            // the identification answer, as shown
    int points = 501;           // trace points per sweep
    std::string resource;       // the descriptor the session was opened with
    std::string addressText;    // the address field it came from
    int primaryAddress = 0;
    bool fftMode = false;       // the mode the session was opened in
    bool is(const char* family) const { return model.find(family) != std::string::npos; }
    bool isAny(std::initializer_list<const char*> families) const {
        for (const char* family : families)
            if (is(family)) return true;
        return false;
    }
};

// The usual report after a driver call, for one run: a negative status with
// a session open queries the analyzer's error and reports it under "ERROR";
// when the query fails or finds nothing, the driver's text of the status is
// reported instead. A lost connection is reported once per run; later calls
// fail the same way and stay silent. Warnings (positive statuses) count as
// success.
class DriverCheck {
public:
    DriverCheck(RunReporter& reporter) : reporter_(reporter) {}
    void setSession(ViSession session) { session_ = session; }
    ViStatus operator()(ViStatus status);
    // Reports a lost connection (once per run).
    void connectionLost(ViStatus status);
    bool lost() const { return lost_; }
    // Treats the session as lost without a report of its own (a lasting
    // fault, reported by the caller): the run closes it at its end.
    void markLost() { lost_ = true; }
    // Quiet: nothing more is reported (the program quits, or the user stopped the run).
    void silence() { silent_ = true; }
    // Once *aborted holds (Stop cut the analyzer's I/O short), failures are
    // its consequence: they mark the session lost without a report.
    void watchAbort(const std::atomic<bool>* aborted) { aborted_ = aborted; }
    RunReporter& reporter() { return reporter_; }

private:
    RunReporter& reporter_;
    ViSession session_ = 0;
    bool lost_ = false;
    bool silent_ = false;
    const std::atomic<bool>* aborted_ = nullptr;
    bool quiet() const { return silent_ || (aborted_ && *aborted_); }
};

class AnalyzerConnection {
public:
    ~AnalyzerConnection();
    AnalyzerConnection(const AnalyzerConnection&) = delete;
    AnalyzerConnection& operator=(const AnalyzerConnection&) = delete;

    // Opens a session as the settings say: the VISA check, the opening,
    // identification and the model's trace points, analyzer mode and power
    // unit. Reports every failure through check; nullptr when no usable
    // session came of it.
    static std::unique_ptr<AnalyzerConnection> Open(const Settings& settings, DriverCheck& check);
    // The same for a VISA resource descriptor given as it is
    // ("TCPIP::10.0.0.5::hislip0::INSTR"), instead of the connection settings.
    static std::unique_ptr<AnalyzerConnection> OpenResource(const std::string& descriptor, const Settings& settings,
                                                            DriverCheck& check);

    ViSession session() const { return session_; }
    const AnalyzerIdentity& identity() const { return identity_; }
    // Whether the settings still name the analyzer this session was opened for.
    bool matches(const Settings& settings) const;

    // Sets the analyzer's trace points (2 … 32001) and takes over the number
    // it then reports. False (reported) when it refuses or reports another.
    bool setSweepPoints(int points, DriverCheck& check);

    // Closes the session; the driver's status (a failure is worth a report).
    ViStatus close();

    // Set when the session got an infinite time-out, so that the next run
    // with a finite one puts the default back.
    bool infiniteTimeoutSet = false;

private:
    AnalyzerConnection() = default;
    ViSession session_ = 0;
    AnalyzerIdentity identity_;
};

}  // namespace core
