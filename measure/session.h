#pragma once
// The analyzer session shared by the measurement loop and the recorder:
// error reporting after driver calls, and who may use or close the session.
//
// One run (a measurement or a recording) uses the session at a time. The
// user-interface thread claims the run before it schedules the worker, and
// the worker releases it when it has finished with the analyzer. A close
// asked for while a run holds the session (an address or mode change) is
// carried out when the run releases it, so no session is ever closed under a
// running sweep.

#include <initializer_list>
#include <string>

#include "vkspecan.h"

// The usual report after a driver call: a negative status with a session open
// queries the analyzer's error (vkspecan_error_query into g_ErrCode, g_ErrMsg)
// and shows it in an "ERROR" popup; when the query itself fails, or the
// connection is gone, the driver's text of the status is shown instead.
// Warnings (positive statuses) count as success. Returns the status.
ViStatus CheckDriver(ViStatus status);

// True for the statuses of a connection that is gone (the analyzer was
// switched off, the cable pulled, the link reset): retrying cannot help.
bool IsConnectionLost(ViStatus status);

// Shows the driver's own text for a status in an "ERROR" popup, without
// talking to the analyzer, once per run: the calls that follow a lost
// connection fail the same way and stay silent.
void ReportConnectionLost(ViStatus status);
// True once the connection was lost during the current run.
bool ConnectionLostInRun();

// Runs that hold the session.
constexpr int kRunNone = 0;
constexpr int kRunMeasurement = 5;
constexpr int kRunRecording = 8;

// Claims the session for a run; false when another run holds it.
bool ClaimRun(int kind);
// True while the player shows a recording (its thread uses the trace buffer
// and the graphs): a measurement or recording does not start then.
bool PlaybackRunning();
// The run holding the session (kRunNone when idle).
int ActiveRun();
// Ends the run: closes the session when a close was asked for meanwhile or
// when connectionLost is true (the next run then opens a new one).
void ReleaseRun(bool connectionLost);
// Waits up to timeoutSeconds for the active run to end, keeping the user
// interface alive when called on its thread. True when no run is active.
bool WaitForRunEnd(double timeoutSeconds);

// Closes the session now when no run holds it, otherwise when the run ends.
// Reports a failing close. User-interface thread.
void RequestSessionClose();

// The VISA resource descriptor of the connection controls' values.
// connection: 0 GPIB, 1 LAN, 2 Internal; vkib: 1 uses "VKIB::%s::INSTR".
std::string BuildResourceDescriptor(int connection, int primaryAddress, const std::string& address, int vkib);

// The VISA version rule: an implementation version of 2.0 (0x200000) or later
// (the VISA layer built into Tivarel reports 2.0.0).
bool VisaVersionSufficient(ViUInt32 implementationVersion);

// The local host's own IPv4 address (at most 20 characters), for "Internal";
// "127.0.0.1" when the host has no other.
std::string LocalHostAddress();

// ------------------------------------------------------------ shared by the runs
// Dims (1) or enables (0) controls of the main panel.
void SetMainDimmed(std::initializer_list<int> controls, int dimmed);
// Draws the trace in g_data in the spectrum graph, replacing the last one.
void PlotSpectrum();
// Sizes the trace buffer for the largest trace (user-interface thread, before
// a worker starts), so that no worker ever moves it.
void PrepareTraceBuffer();
