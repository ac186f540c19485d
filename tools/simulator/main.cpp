// tivarel-simulator: a simulated ZRx spectrum analyzer on the local network
// interfaces (HiSLIP, VXI-11 with port mapper, raw SCPI socket).
#include "simulator.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Prints the help text to the given stream: to standard output for --help, and to standard error
// after an unknown option.
void usage(std::ostream& out)
{
    out << "usage: tivarel-simulator [options]\n"
           "  --model FAMILY            ZRV (default), ZRN, ZRY, ZRJ, ZRB, ZRT, ZRE, ZRW, ZRM, ZRD,\n"
           "                            ZRGO, TOXM, TOXA, TOXE, TOXR\n"
           "  --idn TEXT                answer *IDN? with TEXT instead of the model's identification\n"
           "  --options TEXT            answer *OPT? with TEXT (\"-\" for no options)\n"
           "  --address ADDR            address to listen on (default 127.0.0.1; 0.0.0.0 for all;\n"
           "                            an IPv6 address such as ::1 or ::)\n"
           "  --socket-port N           raw SCPI socket port (default 5025; 0 any free port; -1 off)\n"
           "  --hislip-port N           HiSLIP port (default 4880; 0 any free port; -1 off)\n"
           "  --vxi11-port N            VXI-11 core channel port (default 0: any free port; -1 off)\n"
           "  --portmapper-port N       port mapper port tried first (default 111)\n"
           "  --portmapper-fallback-port N  port mapper port when the first cannot be bound (default 0: any)\n"
           "  --vxi11-abort-port N      VXI-11 abort channel port (default 0: any free port; -1 none)\n"
           "  --port-file FILE          write the bound ports to FILE (lines \"socket N\", \"hislip N\",\n"
           "                            \"vxi11 N\", \"portmapper N\", \"pid N\") once the servers run\n"
           "  --exit-with-parent        stop when the process that started the simulator ends\n"
           "  --sweep-scale F           multiply every sweep time by F (0: sweeps complete at once)\n"
           "  --delay-ms N              answer every query N ms late\n"
           "  --late-ms N               how late a late answer comes (default 1500)\n"
           "  --fault MODE              every trace query: drop, silent, short, malformed, huge,\n"
           "                            indefinite, ascii, late\n"
           "  --error CODE,TEXT         start with an error in the error queue (may be repeated)\n"
           "  --no-service-requests     send no HiSLIP service requests and refuse the VXI-11\n"
           "                            interrupt channel (clients must poll the status byte)\n"
           "  --verbose                 print every received message\n"
           "  --help, --version         this text, the version\n"
           "Test controls over SCPI: SIM:FAULT:TRACE <mode> (next trace query), SIM:FAULT:DELAY <ms>,\n"
           "SIM:FAULT:LATE <ms> (the next query answered <ms> late), SIM:FAULT:DROP,\n"
           "SIM:ERR <code>,\"<text>\", SIM:IDN \"<text>\", SIM:OPT \"<text>\", SIM:SWE:SCALE <f>,\n"
           "SIM:SRQ ON|OFF (service requests delivered or withheld).\n"
           "A late answer is dropped by a device clear, like any answer not yet sent.\n"
           "A VXI-11 client reaches a port mapper on another port than 111 with the environment\n"
           "variable TIVAREL_VXI11_PORTMAPPER_PORT.\n";
}

// Compares the text exactly, case included, against the table; "late" gives TraceFault::Late,
// while "Late" fails. On a match it writes fault and returns true; otherwise fault keeps its
// previous value and false comes back. "none" is accepted even though the usage text does not list
// it.
bool parseFault(const std::string& text, tivarel::sim::TraceFault& fault)
{
    using tivarel::sim::TraceFault;
    static const std::pair<const char*, TraceFault> kFaults[] = {
        {"none", TraceFault::None},   {"drop", TraceFault::Drop},         {"silent", TraceFault::Silent},
        {"short", TraceFault::Short}, {"malformed", TraceFault::Malformed}, {"huge", TraceFault::Huge},
        {"indefinite", TraceFault::Indefinite}, {"ascii", TraceFault::Ascii}, {"late", TraceFault::Late},
    };
    for (const auto& f : kFaults)
        if (text == f.first) {
            fault = f.second;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    tivarel::sim::Options options;
    options.keepTraffic = false;  // nobody reads it here; a long session would only grow
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop does not treat that value as
        // an option. An option given last without its value ends the process with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "tivarel-simulator: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // Accepts only a whole decimal string from -1 to 65535. "5025x" is refused because end
        // stops at the x, and an empty string is refused because end stays at its start. The same
        // range limits --delay-ms and --late-ms, so a delay can be at most 65535 ms.
        auto number = [&]() {
            std::string text = value();
            char* end = nullptr;
            long v = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end || v < -1 || v > 65535) {
                std::cerr << "tivarel-simulator: " << arg << ": not a port or count: " << text << "\n";
                std::exit(2);
            }
            return static_cast<int>(v);
        };
        // Repeating an option overwrites its earlier value; only --error collects every
        // occurrence.
        if (arg == "--model")
            options.model = value();
        else if (arg == "--idn")
            options.identification = value();
        else if (arg == "--options")
            options.options = value();
        else if (arg == "--address")
            options.address = value();
        else if (arg == "--socket-port")
            options.socketPort = number();
        else if (arg == "--hislip-port")
            options.hislipPort = number();
        else if (arg == "--vxi11-port")
            options.vxi11Port = number();
        else if (arg == "--portmapper-port")
            options.portmapperPort = number();
        else if (arg == "--portmapper-fallback-port")
            options.portmapperFallbackPort = number();
        else if (arg == "--vxi11-abort-port")
            options.vxi11AbortPort = number();
        else if (arg == "--port-file")
            portFile = value();
        else if (arg == "--sweep-scale")
            options.sweepTimeScale = std::max(0.0, std::atof(value().c_str()));
        else if (arg == "--delay-ms")
            options.responseDelayMs = std::max(0, number());
        else if (arg == "--late-ms")
            options.lateAnswerMs = std::max(1, number());
        else if (arg == "--fault") {
            // The fault chosen here applies to every trace query for the whole run. An unknown
            // mode ends the process with status 2 before anything is bound.
            std::string mode = value();
            if (!parseFault(mode, options.persistentFault)) {
                std::cerr << "tivarel-simulator: unknown fault: " << mode << "\n";
                return 2;
            }
        } else if (arg == "--error") {
            std::string text = value();
            // "-222,Data out of range" gives code -222 and text "Data out of range". Without a
            // comma, atoi reads the whole string and the text falls back to "Simulated error".
            // atoi yields 0 for a string that does not start with a number.
            std::size_t comma = text.find(',');
            options.initialErrors.push_back({std::atoi(text.c_str()), comma == std::string::npos ? "Simulated error" : text.substr(comma + 1)});
        } else if (arg == "--verbose")
            options.echoTraffic = true;
        else if (arg == "--no-service-requests")
            options.serviceRequests = false;
        else if (arg == "--exit-with-parent")
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        else if (arg == "--help" || arg == "-h") {
            // Returns at once, so options after --help are neither checked nor applied.
            usage(std::cout);
            return 0;
        } else if (arg == "--version") {
            std::cout << "tivarel-simulator " << TIVAREL_VERSION << "\n";
            return 0;
        } else {
            std::cerr << "tivarel-simulator: unknown option " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    // The signals are blocked instead of handled so that the sigwait at the end receives them
    // synchronously on this thread. This must happen before the simulator starts its threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every server thread inherits the mask
    // With SIGPIPE ignored, writing to a connection the client has closed fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    tivarel::sim::Simulator simulator(options);
    std::string error;
    // start fills error with the reason it failed, and the process exits with status 1 without
    // printing any ports.
    if (!simulator.start(error)) {
        std::cerr << "tivarel-simulator: " << error << "\n";
        return 1;
    }
    // These are the ports actually bound, so they differ from the requested ones wherever 0 asked
    // for any free port.
    tivarel::sim::Ports ports = simulator.ports();
    if (!portFile.empty()) {
        // The contents go to a temporary file that is then renamed, so a reader polling for the
        // port file never sees it half written. A rename within one directory replaces the target
        // in one step.
        std::string temporary = portFile + ".tmp";
        {
            std::ofstream out(temporary);
            // The pid line lets a harness that reads the file signal this process to stop it.
            out << "socket " << ports.socket << "\nhislip " << ports.hislip << "\nvxi11 " << ports.vxi11
                << "\nportmapper " << ports.portmapper << "\npid " << ::getpid() << "\n";
        }
        if (std::rename(temporary.c_str(), portFile.c_str()) != 0) {
            std::cerr << "tivarel-simulator: cannot write " << portFile << ": " << std::strerror(errno) << "\n";
            return 1;
        }
    }
    // A wildcard address cannot be connected to, so the printed resource strings use the matching
    // loopback address instead. An IPv6 host is put in brackets, so "::" becomes "::1" and then
    // "[::1]".
    std::string host = options.address == "0.0.0.0" ? "127.0.0.1" : options.address == "::" ? "::1" : options.address;
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::cout << "tivarel-simulator: " << simulator.instrument().identification() << "\n";
    // Each protocol line is printed only when its port is nonzero.
    if (ports.socket)
        std::cout << "  raw socket  TCPIP::" << host << "::" << ports.socket << "::SOCKET\n";
    if (ports.hislip)
        std::cout << "  HiSLIP      TCPIP::" << host << "::hislip0" << (ports.hislip == 4880 ? "" : "," + std::to_string(ports.hislip)) << "::INSTR\n";
    // A VXI-11 client finds the core channel through the port mapper, so only the mapper's port is
    // shown. A hint about the environment variable is added when that port is not 111.
    if (ports.vxi11)
        std::cout << "  VXI-11      TCPIP::" << host << "::inst0::INSTR (port mapper on port " << ports.portmapper
                  << (ports.portmapper == 111 ? "" : "; set TIVAREL_VXI11_PORTMAPPER_PORT=" + std::to_string(ports.portmapper)) << ")\n";
    // The flush makes the lines visible to a parent reading through a pipe before this thread
    // blocks.
    std::cout << std::flush;

    // Blocks until SIGINT, SIGTERM or SIGHUP arrives, then stops the servers and exits with status
    // 0. Which signal arrived is not used.
    int received = 0;
    sigwait(&signals, &received);
    simulator.stop();
    return 0;
}
