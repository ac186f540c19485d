// A simulated swept spectrum analyzer of the ZRx family, served over
// HiSLIP, VXI-11 (with its own port mapper) and raw SCPI sockets on a
// real TCP port each. Used by the end-to-end tests, the benchmarks and the
// tivarel-simulator program.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tivarel::sim {

// What the next trace query does instead of answering normally.
enum class TraceFault {
    None,
    Drop,        // close the connection without an answer
    Silent,      // never answer
    Short,       // announce the full block, send half of it
    Malformed,   // a block header with a non-digit length
    Huge,        // announce 999999999 bytes, send a few
    Indefinite,  // an indefinite-length block "#0..."
    Ascii,       // comma-separated text whatever the trace format
    Late,        // the right answer, Options::lateAnswerMs late
};

struct Options {
    std::string model = "ZRV";      // model family: ZRV, ZRN, ZRY, ZRJ, TOXM, TOXA, ZRGO, ...
    std::string identification;     // replaces the *IDN? answer when set
    std::string options;            // replaces the *OPT? answer when set ("-" for none)
    double sweepTimeScale = 1.0;    // 0 answers every sweep at once
    std::string address = "127.0.0.1";
    int socketPort = 5025;          // -1: no raw socket server; 0: any free port
    int hislipPort = 4880;
    int vxi11Port = 0;              // the VXI-11 core channel
    int portmapperPort = 111;       // tried first; on failure portmapperFallbackPort
    int portmapperFallbackPort = 0;
    int vxi11AbortPort = 0;         // the VXI-11 abort channel; -1: none (create_link names port 0)
    int responseDelayMs = 0;        // every answer this late
    int lateAnswerMs = 1500;        // how late a late answer comes (TraceFault::Late, SIM:FAULT:LATE)
    TraceFault persistentFault = TraceFault::None;  // applies to every trace query
    std::vector<std::pair<int, std::string>> initialErrors;
    bool echoTraffic = false;       // print every received message on standard output
    // Keep every received message for traffic(). Tests and benchmarks read
    // it; a simulator that serves a window for days must not grow with it.
    bool keepTraffic = true;
    // The first point of every trace is the number of the sweep it belongs
    // to (1 for the first started), so that tests can tell traces apart.
    bool stampSweepNumber = false;
    bool serviceRequests = true;    // HiSLIP service requests and the VXI-11 interrupt channel
};

struct Ports {
    unsigned socket = 0;
    unsigned hislip = 0;
    unsigned vxi11 = 0;
    unsigned portmapper = 0;
    unsigned vxi11Abort = 0;
};

class Instrument;

// One client connection's command parser: messages are executed in order
// on its own thread, so that a "*WAI" never blocks the transport. A message
// that cannot wait (no sweep to wait for, no late answer) submitted while
// nothing else is queued is executed at once on the submitting thread, which
// saves a hand-over per command.
class Client {
public:
    // Receives the response to the message submitted with tag.
    using ResponseSink = std::function<void(const std::string& response, std::uint32_t tag)>;
    using DropSink = std::function<void()>;
    // Told the status byte whenever the instrument begins to request service
    // (a bit enabled by *SRE comes up in the status byte).
    using ServiceRequestSink = std::function<void(std::uint8_t statusByte)>;

    Client(Instrument& instrument, ResponseSink respond, DropSink drop, ServiceRequestSink serviceRequest = {});
    // Executes every message submitted before, so that a command sent just
    // before the connection closed is not lost, then ends.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A complete program message (without its terminator); its response
    // goes to the sink with the same tag (a HiSLIP message ID).
    void submit(std::string message, std::uint32_t tag = 0);
    // Device clear: forgets queued input, ends a "*WAI" and drops the
    // answers not yet sent, late ones included. With waitForResponse, a
    // response being handed to the sink is finished first, so that none is
    // sent after clear returns.
    void clear(bool waitForResponse = true);
    // Returns once every message submitted so far has been executed, or the
    // one being executed waits (for a sweep to end, or to answer late): an
    // out-of-band status read then reports the status those commands left.
    void settle();

private:
    void run();
    // Executes one message and sends its answer.
    void process(const std::string& message, std::uint32_t tag, unsigned generation);
    void setWaiting(bool waiting);
    void finishMessage();
    void checkServiceRequest();

    Instrument& instrument_;
    ResponseSink respond_;
    DropSink drop_;
    ServiceRequestSink serviceRequest_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    std::deque<std::pair<std::string, std::uint32_t>> inbox_;
    bool busy_ = false;     // a message is in progress, on this client's thread or the submitter's
    bool waiting_ = false;  // ... and waits for its sweep or its late answer
    bool closing_ = false;
    bool completionChanged_ = false;  // an "*OPC" began to wait for its sweep
    std::mutex serviceMutex_;
    unsigned serviceRequestsSeen_ = 0;
    std::atomic<unsigned> clearGeneration_{0};
    std::mutex respondMutex_;  // held while a response goes to the sink
    std::thread thread_;
    friend class Instrument;
};

class Instrument {
public:
    explicit Instrument(const Options& options);

    // Executes one program message; returns the response text (empty when
    // the message holds no query) and whether a response is due.
    struct Result {
        std::string response;
        bool hasResponse = false;
        bool drop = false;
        bool silent = false;
        int delayMs = 0;  // a late answer: sent this long after it is ready
    };
    // waiting, when given, is told when the message begins (true) and ends
    // (false) a wait for the sweep.
    Result execute(const std::string& message, const std::atomic<unsigned>& clearGeneration, unsigned generation,
                   const std::function<void(bool)>& waiting = {});
    // Whether executing message may have to wait: for a sweep that takes
    // time ("*WAI", "*OPC?"), or to answer late.
    bool mayWait(const std::string& message) const;
    // When an "*OPC" waits for the running sweep: the time it completes.
    std::optional<std::chrono::steady_clock::time_point> completionDue() const;
    // Ends every wait for a sweep at once, for good (the simulator stops).
    void halt() { halted_ = true; }

    // Status byte: bit 2 error queue, bit 4 message available (messageAvailable),
    // bit 5 event status summary, bit 6 service request.
    std::uint8_t statusByte(bool messageAvailable);
    // How often the instrument has begun to request service (bit 6 came up).
    unsigned serviceRequestCount() const { return serviceRequests_; }
    // Whether service requests reach the client (SIM:SRQ OFF withholds them).
    bool deliversServiceRequests() const { return deliversServiceRequests_; }

    std::vector<std::string> traffic() const;
    void clearTraffic();
    void queueError(int code, const std::string& text);
    void setTraceFault(TraceFault fault);
    void setResponseDelay(int ms) { responseDelayMs_ = ms; }
    int responseDelayMs() const { return responseDelayMs_.load(); }
    // The answer to the next query comes ms late (one query; later ones wait
    // behind it as on a real instrument, unless a device clear drops it).
    void setLateAnswer(int ms);
    // Late answers actually sent (not dropped by a device clear).
    unsigned lateAnswersSent() const { return lateAnswersSent_.load(); }
    std::string identification() const;

private:
    struct Setting {
        enum Kind { Real, Integer, Boolean, Choice } kind;
        double value;
        double minimum;
        double maximum;
        std::vector<std::string> choices;  // for Choice: the mnemonics
    };

    std::string executeCommand(const std::string& header, bool isQuery, const std::string& parameters,
                               const std::atomic<unsigned>& clearGeneration, unsigned generation,
                               const std::function<void(bool)>& waiting, Result& result);
    void updateOperationComplete();
    // Counts a service request when bit 6 has come up since the last look (mutex_ held).
    void noteServiceRequest();
    void pushError(int code, const std::string& text);
    std::string traceResponse(Result& result);
    // Fills trace_ with a sweep of the current settings.
    void makeTrace();
    void setFrequency(const std::string& key, double value);
    double setting(const std::string& key) const;

    Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, Setting> settings_;
    std::deque<std::pair<int, std::string>> errors_;
    std::uint8_t esr_ = 0;
    std::uint8_t ese_ = 0;
    std::uint8_t sre_ = 0;
    bool operationCompletePending_ = false;
    std::chrono::steady_clock::time_point sweepEnd_{};
    bool binaryFormat_ = true;
    std::string mode_ = "SAN";
    TraceFault oneShotFault_ = TraceFault::None;
    std::atomic<int> responseDelayMs_{0};
    int nextAnswerLateMs_ = 0;
    unsigned sweepsStarted_ = 0;
    std::atomic<unsigned> lateAnswersSent_{0};
    std::vector<std::string> traffic_;
    std::uint64_t noiseState_ = 0x9E3779B97F4A7C15ull;
    std::vector<float> trace_;  // the last sweep, kept to reuse its memory
    std::atomic<bool> halted_{false};
    bool requestingService_ = false;
    std::atomic<unsigned> serviceRequests_{0};
    std::atomic<bool> deliversServiceRequests_{true};
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    friend class Client;
};

// The simulated analyzer with its network servers. Servers run on their own
// threads from start() until stop() (or destruction).
class Simulator {
public:
    explicit Simulator(const Options& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds the ports and starts serving; false with a message when a port cannot be bound.
    bool start(std::string& error);
    void stop();
    Ports ports() const { return ports_; }
    Instrument& instrument() { return instrument_; }

private:
    struct Impl;
    Options options_;
    Instrument instrument_;
    Ports ports_;
    std::unique_ptr<Impl> impl_;
};

// Short form of a SCPI header for matching: "SENSe1:FREQuency:STARt" -> "SENS:FREQ:STAR".
std::string normalizeHeader(const std::string& header);

}  // namespace tivarel::sim
