// The simulated analyzer's instrument model: IEEE 488.2 status reporting,
// the SCPI settings the driver uses, sweeps in (scaled) real time and
// traces that look like a spectrum.
#include "simulator.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

namespace tivarel::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces, tabs, CR and LF from both ends; input made only of these gives an empty string.
std::string trim(const std::string& s)
{
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Only uppercase letters are tested, because its one caller has already uppercased the header.
bool isVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

// Removes one pair of matching quotes after trimming: 'abc' gives abc, while a string that opens
// with ' and closes with " is returned as it stands.
std::string unquote(const std::string& s)
{
    std::string t = trim(s);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        return t.substr(1, t.size() - 2);
    return t;
}

// Splits a program message at semicolons outside quotes.
std::vector<std::string> splitCommands(const std::string& message)
{
    // Quote characters stay in the pieces, so SIM:ERR 1,"a;b";*IDN? splits into exactly two
    // commands: the semicolon inside the quotes is kept.
    std::vector<std::string> commands;
    std::string current;
    char quote = 0;
    for (char c : message) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            commands.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is pushed even when empty, so "A;" yields "A" and ""; execute skips the empty
    // one.
    commands.push_back(current);
    return commands;
}

std::string formatReal(double v)
{
    char text[64];
    // %.12G keeps up to 12 significant digits and switches to an exponent only for small or very
    // large values: 1.5e9 prints as 1500000000 and 1e-6 as 1E-06.
    std::snprintf(text, sizeof text, "%.12G", v);
    return text;
}

// UNIT:POW and CALC:UNIT:POW share this list, and their stored value is the index of the chosen
// unit in it.
const std::vector<std::string> kUnits = {"DBM",      "DBMV",     "DBUV",     "V",         "W",         "DBPW",
                                         "DBUA",     "A",        "AMP",      "DB",        "PCT",       "UNIT",
                                         "DBPT",     "DBUV_MHZ", "DBMV_MHZ", "DBUA_MHZ",  "DBUV_M",    "DBUA_M",
                                         "DBUV_MMHZ", "DBUA_MMHZ", "DBMV_M", "DBMV_MMHZ"};

// Frequency in Hz and level in dBm; makeTrace turns the level into milliwatts with pow(10, level /
// 10).
struct Carrier {
    double frequency;
    double level;
    double driftHz;  // peak deviation of a slow sine drift
};
// Only the last carrier has a non-zero drift; it swings by up to 40 MHz around its frequency.
const Carrier kCarriers[] = {
    {100e6, -30, 0}, {433.92e6, -45, 0}, {900e6, -25, 0}, {1.8e9, -50, 0}, {2.4e9, -35, 40e6},
};

// The same limit as the upper end of SENS:SWE:POIN, and makeTrace clamps the point count to it.
constexpr std::size_t kMaxTracePoints = 32001;
constexpr std::size_t kNoiseTableSize = 1 << 18;

// Random factors of the displayed noise (0.35 to 1.65 times the noise
// floor) and their levels in dB, computed once: a sweep takes a window of
// the table instead of a random number and a logarithm per point.
struct NoiseTable {
    std::vector<float> factors;
    std::vector<float> decibels;
};

const NoiseTable& noiseTable()
{
    // The function-local static is built once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static const NoiseTable table = [] {
        NoiseTable t;
        // The extra kMaxTracePoints entries let a window that starts at any offset below
        // kNoiseTableSize read a full trace without wrapping around.
        std::size_t size = kNoiseTableSize + kMaxTracePoints;
        t.factors.resize(size);
        t.decibels.resize(size);
        std::uint64_t state = 0x2545F4914F6CDD1Dull;
        // A 64-bit xorshift step from a fixed start state, so every run gets the same table.
        for (std::size_t i = 0; i < size; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // The top 53 bits of the state, scaled by the divisor into [0, 1).
            double u = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
            // The factor lies in [0.35, 1.65), which in dB is roughly -4.6 to +2.2 around the
            // noise floor.
            double factor = 0.35 + 1.3 * u;
            t.factors[i] = static_cast<float>(factor);
            t.decibels[i] = static_cast<float>(10 * std::log10(factor));
        }
        return t;
    }();
    return table;
}

}  // namespace

// Builds the settings key from a header, e.g. ":sense:bandwidth:video" becomes SENS, BWID then
// BAND, and VID, giving "SENS:BAND:VID"; "freq:start" becomes "SENS:FREQ:STAR".
std::string normalizeHeader(const std::string& header)
{
    std::string h = upper(trim(header));
    // Common commands (*) and the bus commands (&) are only uppercased and trimmed.
    if (!h.empty() && (h[0] == '*' || h[0] == '&'))
        return h;
    if (!h.empty() && h[0] == ':')
        h.erase(0, 1);
    std::vector<std::string> nodes;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = h.find(':', start);
        std::string node = h.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Trailing digits form the numeric suffix: "TRACE2" splits into "TRACE" and "2".
        std::size_t digits = node.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(node[digits - 1])))
            --digits;
        std::string name = node.substr(0, digits);
        std::string suffix = node.substr(digits);
        // Long names are cut to four letters, or to three when the fourth is a vowel: "SWEEP"
        // gives "SWE", "POINTS" gives "POIN".
        if (name.size() > 4)
            name = isVowel(name[3]) ? name.substr(0, 3) : name.substr(0, 4);
        if (name == "BWID")
            name = "BAND";
        // A suffix of 1 is dropped, so "TRAC1" and "TRAC" name the same setting.
        if (suffix == "1")
            suffix.clear();
        nodes.push_back(name + suffix);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // nodes always has at least one entry because the loop pushes before it can break; prefixing
    // SENS makes "FREQ:STAR" and "SENS:FREQ:STAR" find the same key.
    static const char* kSenseRoots[] = {"FREQ", "BAND", "SWE", "DET"};
    for (const char* root : kSenseRoots)
        if (nodes[0] == root) {
            nodes.insert(nodes.begin(), "SENS");
            break;
        }
    std::string key;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        key += (i ? ":" : "") + nodes[i];
    return key;
}

// ------------------------------------------------------------------ Client

Client::Client(Instrument& instrument, ResponseSink respond, DropSink drop, ServiceRequestSink serviceRequest)
    : instrument_(instrument), respond_(std::move(respond)), drop_(std::move(drop)),
      serviceRequest_(std::move(serviceRequest)), serviceRequestsSeen_(instrument.serviceRequestCount()),
      thread_([this] { run(); })
{
}

// closing_ is set under the lock so that run's wait predicate sees it; join then waits for run to
// return, which it does only once no message is in progress.
Client::~Client()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Runs the message on the caller's thread when the client is idle and the message cannot wait;
// otherwise the client's own thread takes it from the queue.
void Client::submit(std::string message, std::uint32_t tag)
{
    // Decided before the client's lock is taken: the instrument's lock is never taken inside it.
    bool mayWait = instrument_.mayWait(message);
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Queuing while busy or while others are queued keeps messages in order; a message that
        // may wait also goes to the client's thread, so the caller never blocks and can still
        // deliver a device clear.
        if (busy_ || !inbox_.empty() || mayWait) {
            inbox_.emplace_back(std::move(message), tag);
            wake_.notify_all();
            return;
        }
        busy_ = true;
        // The generation is taken with busy_ so that a clear() arriving during process makes it
        // discard the answer.
        generation = clearGeneration_;
    }
    process(message, tag, generation);
    finishMessage();
    // An "*OPC" left waiting for its sweep: the client's thread requests
    // service when the sweep ends.
    if (serviceRequest_ && instrument_.completionDue()) {
        {
            std::lock_guard lock(mutex_);
            // Wakes run, which then reads completionDue again and sleeps until that sweep end.
            completionChanged_ = true;
        }
        wake_.notify_all();
    }
}

// Drops queued messages and raises clearGeneration_, so the message in progress discards its
// answer and both the sweep wait and the late-answer wait stop.
void Client::clear(bool waitForResponse)
{
    {
        std::lock_guard lock(mutex_);
        inbox_.clear();
        ++clearGeneration_;
    }
    wake_.notify_all();  // ends the wait of a late answer
    settled_.notify_all();
    // Taking and releasing respondMutex_ waits for a respond_ call in progress to return; process
    // checks the generation again under this mutex, so no answer from before the clear follows.
    if (waitForResponse) {
        std::lock_guard responding(respondMutex_);
    }
}

// Returns when nothing is queued or executing, or when the running message has reported that it
// waits for a sweep or a late answer.
void Client::settle()
{
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return (inbox_.empty() && !busy_) || waiting_; });
}

void Client::setWaiting(bool waiting)
{
    {
        std::lock_guard lock(mutex_);
        waiting_ = waiting;
    }
    settled_.notify_all();
}

// Clears busy_ and waiting_ together; the wake is needed for a message queued while this one ran,
// which the client's thread would otherwise not take.
void Client::finishMessage()
{
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        waiting_ = false;
        queued = !inbox_.empty();
    }
    settled_.notify_all();
    if (queued)
        wake_.notify_all();
}

// Calls the sink once for each rise of the request counted by noteServiceRequest; with delivery
// switched off the count is still taken, so switching it on later does not report old requests.
void Client::checkServiceRequest()
{
    if (!serviceRequest_)
        return;
    std::lock_guard lock(serviceMutex_);
    std::uint8_t stb = instrument_.statusByte(false);  // also notes a request the passing time brought
    unsigned count = instrument_.serviceRequestCount();
    if (count != serviceRequestsSeen_) {
        serviceRequestsSeen_ = count;
        if (instrument_.deliversServiceRequests())
            serviceRequest_(stb);
    }
}

// execute reports through the callback when it waits for a sweep, so that settle can return
// meanwhile.
void Client::process(const std::string& message, std::uint32_t tag, unsigned generation)
{
    Instrument::Result result =
        instrument_.execute(message, clearGeneration_, generation, [this](bool waiting) { setWaiting(waiting); });
    // clear() raised the generation during execute, so this answer belongs to the cleared
    // exchange.
    if (generation != clearGeneration_)
        return;  // cleared while executing: the answer is discarded
    // A drop fault calls drop_ and sends no answer.
    if (result.drop) {
        drop_();
        return;
    }
    checkServiceRequest();
    // A silent fault answers nothing, and neither does a message without a query.
    if (!result.hasResponse || result.silent)
        return;
    // Only on the client's own thread (mayWait): the receiving thread
    // never waits here, so it still takes a device clear.
    int delay = std::max(result.delayMs, instrument_.responseDelayMs());
    if (delay > 0) {
        // A slow answer: an out-of-band status read need not wait for it.
        // A device clear drops it, and so does the end of the connection.
        setWaiting(true);
        std::unique_lock lock(mutex_);
        // Ends early on closing or on a clear; after a clear, the generation check below discards
        // the answer.
        wake_.wait_for(lock, std::chrono::milliseconds(delay),
                       [&] { return closing_ || generation != clearGeneration_; });
        if (closing_)
            return;
    }
    // Held while responding, so clear(true) can wait for the answer to be out.
    std::lock_guard responding(respondMutex_);
    if (generation != clearGeneration_)
        return;
    // The terminator is added here, once for the whole message.
    result.response += '\n';
    respond_(result.response, tag);
    // Counts only answers that the instrument made late, not those delayed by the general response
    // delay.
    if (result.delayMs > 0)
        ++instrument_.lateAnswersSent_;
}

// The client's worker: takes queued messages one at a time and, while an *OPC waits, wakes at the
// sweep end to check for a service request.
void Client::run()
{
    for (;;) {
        // An "*OPC" waiting for its sweep makes the status byte change when
        // the sweep ends, without a command: wake up then to request service.
        std::optional<std::chrono::steady_clock::time_point> due;
        // The sweep end matters only when service requests can be reported.
        if (serviceRequest_)
            due = instrument_.completionDue();
        std::string message;
        std::uint32_t tag = 0;
        unsigned generation = 0;
        {
            std::unique_lock lock(mutex_);
            auto ready = [this] { return closing_ || completionChanged_ || (!inbox_.empty() && !busy_); };
            // wait_until returns at the sweep end even if the predicate stays false; that case
            // falls through to checkServiceRequest, which sets the OPC bit through statusByte.
            if (due)
                wake_.wait_until(lock, *due, ready);
            else
                wake_.wait(lock, ready);
            completionChanged_ = false;
            // Woken without a runnable message (closing, a completion change or the timeout):
            // check the status, or return once closing with nothing in progress.
            if (inbox_.empty() || busy_) {
                if (closing_ && !busy_)
                    return;
                lock.unlock();
                checkServiceRequest();
                continue;
            }
            message = std::move(inbox_.front().first);
            tag = inbox_.front().second;
            inbox_.pop_front();
            // busy_ is set under the lock so that submit queues instead of running a second
            // message at the same time.
            busy_ = true;
            generation = clearGeneration_;
        }
        process(message, tag, generation);
        finishMessage();
    }
}

// -------------------------------------------------------------- Instrument

Instrument::Instrument(const Options& options) : options_(options)
{
    responseDelayMs_ = options.responseDelayMs;
    deliversServiceRequests_ = options.serviceRequests;
    for (const auto& e : options.initialErrors)
        errors_.push_back(e);
    const std::string& m = options_.model;
    // Model-dependent limits: the highest frequency, the default point count, the detectors and
    // the reference sources.
    double maximumFrequency = m == "ZRY" ? 43.5e9 : m == "TOXM" ? 26.5e9 : 7e9;
    int points = m == "ZRN" ? 631 : (m == "ZRGO" || m == "ZRM") ? 500 : 625;
    std::vector<std::string> detectors = m == "TOXM" ? std::vector<std::string>{"AVER", "POS", "NEG", "RMS", "QPE", "CRMS", "CAV"}
                                         : m == "ZRT"
                                             ? std::vector<std::string>{"APE", "AVER", "POS", "NEG", "SAMP", "RMS"}
                                             : std::vector<std::string>{"APE", "AVER", "POS", "NEG", "SAMP", "RMS", "QPE"};
    std::vector<std::string> sources = (m == "ZRN" || m == "ZRE") ? std::vector<std::string>{"INT", "EXT"}
                                                                  : std::vector<std::string>{"INT", "EXT", "EAUT"};
    // Each helper builds one kind of Setting; a choice stores the index of its current entry as
    // the value.
    auto real = [](double v, double lo, double hi) { return Setting{Setting::Real, v, lo, hi, {}}; };
    auto integer = [](double v, double lo, double hi) { return Setting{Setting::Integer, v, lo, hi, {}}; };
    auto boolean = [](bool v) { return Setting{Setting::Boolean, v ? 1.0 : 0.0, 0, 1, {}}; };
    auto choice = [](std::vector<std::string> c, int index) { return Setting{Setting::Choice, double(index), 0, 0, std::move(c)}; };
    // Keys are in the form normalizeHeader produces, so every header spelling finds the same
    // entry.
    settings_ = {
        {"SENS:FREQ:STAR", real(0, 0, maximumFrequency)},
        {"SENS:FREQ:STOP", real(3e9, 0, maximumFrequency)},
        {"SENS:FREQ:CENT", real(1.5e9, 0, maximumFrequency)},
        {"SENS:FREQ:SPAN", real(3e9, 0, maximumFrequency)},
        {"SENS:FREQ:OFFS", real(0, -1e11, 1e11)},
        {"SENS:SWE:COUN", integer(0, 0, 32767)},
        {"SENS:SWE:TIME", real(0.005, 1e-6, 16000)},
        {"SENS:SWE:TIME:AUTO", boolean(true)},
        {"SENS:SWE:POIN", integer(points, 101, 32001)},
        {"SENS:BAND", real(1e6, 1, 50e6)},
        {"SENS:BAND:AUTO", boolean(true)},
        {"SENS:BAND:VID", real(1e6, 1, 40e6)},
        {"SENS:BAND:VID:AUTO", boolean(true)},
        {"SENS:BAND:RES:TYPE", choice({"NORM", "FFT", "CFIL", "RRC", "P5", "PULS", "NOIS", "P5D"}, 0)},
        {"SENS:DET:FUNC", choice(detectors, 0)},
        {"SENS:DET:AUTO", boolean(true)},
        {"DISP:WIND:TRAC:Y:RLEV", real(-20, -130, 30)},
        {"DISP:WIND:TRAC:Y:RLEV:OFFS", real(0, -200, 200)},
        {"DISP:WIND:TRAC:Y:SPAC", choice({"LIN", "LOG", "PERC", "LDB"}, 1)},
        {"DISP:WIND:TRAC:MODE", choice({"WRIT", "VIEW", "AVER", "MAXH", "MINH", "RMS"}, 0)},
        {"INIT:CONT", boolean(true)},
        {"INP:ATT", real(10, 0, 75)},
        {"INP:ATT:AUTO", boolean(true)},
        {"INP:EATT", integer(0, 0, 30)},
        {"ROSC:SOUR", choice(sources, 0)},
        {"UNIT:POW", choice(kUnits, 0)},
        {"CALC:UNIT:POW", choice(kUnits, 0)},
    };
}

// An identification set in the options or through SIM:IDN takes precedence; otherwise the model
// field is derived from the model, e.g. "ZRT" gives "ZRT-3".
std::string Instrument::identification() const
{
    if (!options_.identification.empty())
        return options_.identification;
    const std::string& m = options_.model;
    std::string modelField = m == "ZRY" ? "ZRY12" : m == "ZRN" ? "ZRN-6" : m == "TOXM" ? "TOXM-26" : m + "-3";
    return "Vektra," + modelField + ",101234/007,2.41";
}

// Returns a copy taken under the lock, so the caller may read it while commands keep arriving.
std::vector<std::string> Instrument::traffic() const
{
    std::lock_guard lock(mutex_);
    return traffic_;
}

void Instrument::clearTraffic()
{
    std::lock_guard lock(mutex_);
    traffic_.clear();
}

void Instrument::queueError(int code, const std::string& text)
{
    std::lock_guard lock(mutex_);
    pushError(code, text);
}

void Instrument::setTraceFault(TraceFault fault)
{
    std::lock_guard lock(mutex_);
    oneShotFault_ = fault;
}

// A negative value is clamped to 0, which means no late answer.
void Instrument::setLateAnswer(int ms)
{
    std::lock_guard lock(mutex_);
    nextAnswerLateMs_ = std::max(0, ms);
}

// The queue holds at most 32 entries; any further error overwrites the last one with -350 and sets
// no event-status bit.
void Instrument::pushError(int code, const std::string& text)
{
    if (errors_.size() >= 32) {
        errors_.back() = {-350, "Queue overflow"};
        return;
    }
    errors_.push_back({code, text});
    // Error-code ranges select the event-status bit; any other code, positive ones included, sets
    // 0x08.
    if (code <= -100 && code > -200)
        esr_ |= 0x20;  // command error
    else if (code <= -200 && code > -300)
        esr_ |= 0x10;  // execution error
    else if (code <= -300 && code > -400)
        esr_ |= 0x08;  // device-specific error
    else if (code <= -400 && code > -500)
        esr_ |= 0x04;  // query error
    else
        esr_ |= 0x08;
}

// The OPC bit (0x01) is set lazily, when status is next looked at after the sweep has ended.
void Instrument::updateOperationComplete()
{
    if (operationCompletePending_ && Clock::now() >= sweepEnd_) {
        esr_ |= 0x01;
        operationCompletePending_ = false;
    }
}

// 0x04 means the error queue is not empty, 0x10 comes from the caller, 0x20 is set when an event
// enabled by ESE occurred, and 0x40 when any bit enabled by SRE is set; the 0xBF mask keeps bit 6
// out of its own test.
std::uint8_t Instrument::statusByte(bool messageAvailable)
{
    std::lock_guard lock(mutex_);
    noteServiceRequest();
    std::uint8_t stb = 0;
    if (!errors_.empty())
        stb |= 0x04;
    if (messageAvailable)
        stb |= 0x10;
    if (esr_ & ese_)
        stb |= 0x20;
    if (stb & sre_ & 0xBF)
        stb |= 0x40;
    return stb;
}

// Counts only a rise from not requesting to requesting; a condition that stays up is counted once
// until it clears. Callers hold mutex_.
void Instrument::noteServiceRequest()
{
    updateOperationComplete();
    std::uint8_t stb = 0;
    if (!errors_.empty())
        stb |= 0x04;
    if (esr_ & ese_)
        stb |= 0x20;
    bool requesting = (stb & sre_) != 0;
    if (requesting && !requestingService_)
        ++serviceRequests_;
    requestingService_ = requesting;
}

// A missing key reads as 0.
double Instrument::setting(const std::string& key) const
{
    auto it = settings_.find(key);
    return it == settings_.end() ? 0.0 : it->second.value;
}

// Keeps start, stop, centre and span consistent: with span 3e9, setting the centre to 1e9 gives
// start max(0, -0.5e9) = 0 and stop 2.5e9, so centre becomes 1.25e9 and span 2.5e9.
void Instrument::setFrequency(const std::string& key, double value)
{
    double start = setting("SENS:FREQ:STAR"), stop = setting("SENS:FREQ:STOP");
    double center = setting("SENS:FREQ:CENT"), span = setting("SENS:FREQ:SPAN");
    if (key == "SENS:FREQ:STAR") {
        start = value;
        // A start above the stop pulls the stop up to it, leaving a span of 0.
        stop = std::max(stop, start);
    } else if (key == "SENS:FREQ:STOP") {
        stop = value;
        start = std::min(start, stop);
    } else if (key == "SENS:FREQ:CENT") {
        start = std::max(0.0, value - span / 2);
        stop = value + span / 2;
    } else {
        start = std::max(0.0, center - value / 2);
        stop = center + value / 2;
    }
    settings_["SENS:FREQ:STAR"].value = start;
    settings_["SENS:FREQ:STOP"].value = stop;
    settings_["SENS:FREQ:CENT"].value = (start + stop) / 2;
    settings_["SENS:FREQ:SPAN"].value = stop - start;
}

// Decides whether a message goes to the client's thread; it takes only the instrument lock, and
// submit calls it before taking the client lock.
bool Instrument::mayWait(const std::string& message) const
{
    if (responseDelayMs_ > 0)
        return true;
    auto contains = [&message](std::string_view word) {
        // Case-insensitive search: message characters are uppercased and compared with the
        // uppercase words.
        auto hit = std::search(message.begin(), message.end(), word.begin(), word.end(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        });
        return hit != message.end();
    };
    // The test controls may change the sweep time or make an answer late
    // within the message.
    if (contains("SIM:"))
        return true;
    std::lock_guard lock(mutex_);
    // A late answer waits (a late query, or a late trace: any fault set is taken as one).
    if (nextAnswerLateMs_ > 0 || oneShotFault_ != TraceFault::None || options_.persistentFault != TraceFault::None)
        return true;
    if (!contains("*WAI") && !contains("*OPC?"))
        return false;
    // With a non-zero scale, a *WAI or *OPC? may wait for a sweep that starts earlier in the same
    // message; with scale 0 sweeps end at once, so only a sweep already running counts.
    return options_.sweepTimeScale > 0 || Clock::now() < sweepEnd_;
}

// Gives the sweep end while an *OPC is pending, otherwise nothing.
std::optional<Clock::time_point> Instrument::completionDue() const
{
    std::lock_guard lock(mutex_);
    if (!operationCompletePending_)
        return std::nullopt;
    return sweepEnd_;
}

// Runs each command of the message in order and joins the query answers with semicolons, e.g.
// "*IDN?;*OPC?" gives the identification, then ";1".
Instrument::Result Instrument::execute(const std::string& message, const std::atomic<unsigned>& clearGeneration,
                                       unsigned generation, const std::function<void(bool)>& waiting)
{
    if (options_.keepTraffic) {
        std::lock_guard lock(mutex_);
        traffic_.push_back(message);
    }
    if (options_.echoTraffic)
        std::cout << "<< " << message << std::endl;
    Result result;
    std::vector<std::string> answers;
    for (const std::string& raw : splitCommands(message)) {
        std::string command = trim(raw);
        if (command.empty())
            continue;
        std::size_t space = command.find_first_of(" \t");
        std::string header = command.substr(0, space);
        std::string parameters = space == std::string::npos ? "" : trim(command.substr(space + 1));
        // A trailing '?' marks a query and is removed before the header is normalised.
        bool isQuery = !header.empty() && header.back() == '?';
        if (isQuery)
            header.pop_back();
        std::string answer =
            executeCommand(normalizeHeader(header), isQuery, parameters, clearGeneration, generation, waiting, result);
        {
            // Checked after each command, so a request raised and cleared within one message is
            // still counted.
            std::lock_guard lock(mutex_);
            noteServiceRequest();
        }
        // Drop and silent end the message at once, and the answers collected so far are not sent.
        if (result.drop || result.silent)
            return result;
        if (isQuery)
            answers.push_back(answer);
        // A clear during the message stops the remaining commands.
        if (generation != clearGeneration)
            return result;
    }
    if (!answers.empty()) {
        result.hasResponse = true;
        for (std::size_t i = 0; i < answers.size(); ++i)
            result.response += (i ? ";" : "") + answers[i];
        std::lock_guard lock(mutex_);
        // A pending late answer applies to the first message that holds a query, and is used up
        // there.
        if (nextAnswerLateMs_ > 0) {
            result.delayMs = std::max(result.delayMs, nextAnswerLateMs_);
            nextAnswerLateMs_ = 0;
        }
    }
    return result;
}

std::string Instrument::executeCommand(const std::string& key, bool isQuery, const std::string& parameters,
                                       const std::atomic<unsigned>& clearGeneration, unsigned generation,
                                       const std::function<void(bool)>& waiting, Result& result)
{
    // Polls in steps of at most 5 ms without holding mutex_, reading sweepEnd_ anew each time, so
    // ABOR, *RST, a clear or halted_ end the wait.
    auto waitForSweep = [&] {
        bool told = false;
        for (;;) {
            Clock::time_point end;
            {
                std::lock_guard lock(mutex_);
                end = sweepEnd_;
            }
            if (Clock::now() >= end || generation != clearGeneration || halted_)
                break;
            // The client is told once that the command waits, and told again when the wait ends.
            if (waiting && !told) {
                waiting(true);
                told = true;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(5)));
        }
        if (told)
            waiting(false);
    };
    // *WAI and *OPC? are handled before the lock is taken, because they may wait for a sweep.
    if (key == "*WAI") {
        waitForSweep();
        return "";
    }
    if (key == "*OPC" && isQuery) {
        waitForSweep();
        return "1";
    }
    // Everything below runs under the instrument lock.
    std::lock_guard lock(mutex_);
    // Register values are bytes: an empty or non-numeric parameter gives -109, and "300" gives
    // -222.
    auto integerParameter = [&](int& value) {
        char* end = nullptr;
        long v = std::strtol(parameters.c_str(), &end, 10);
        if (parameters.empty() || end == parameters.c_str()) {
            pushError(-109, "Missing parameter");
            return false;
        }
        if (v < 0 || v > 255) {
            pushError(-222, "Data out of range");
            return false;
        }
        value = static_cast<int>(v);
        return true;
    };
    int number = 0;
    if (key == "*IDN")
        return identification();
    if (key == "*OPT") {
        // An options string of "-" makes the answer "0", i.e. no options.
        if (options_.options == "-")
            return "0";
        if (!options_.options.empty())
            return options_.options;
        return options_.model == "ZRN" || options_.model == "ZRGO" ? "0" : "B4,X71";
    }
    // Builds a fresh Instrument from the current options, which include changes made through SIM:
    // commands, and takes only its settings; the error queue, traffic, ESE and SRE are kept, and
    // so is ESR.
    if (key == "*RST") {
        Options keep = options_;
        std::deque<std::pair<int, std::string>> errors = errors_;
        auto traffic = std::move(traffic_);
        std::uint8_t ese = ese_, sre = sre_;
        // Presets the settings; the status registers survive a reset.
        Instrument fresh(keep);
        settings_ = fresh.settings_;
        traffic_ = std::move(traffic);
        errors_ = errors;
        ese_ = ese;
        sre_ = sre;
        mode_ = "SAN";
        binaryFormat_ = false;
        // Ends any running sweep.
        sweepEnd_ = Clock::now();
        return "";
    }
    // Clears the event status, the error queue and a pending *OPC; ESE and SRE are kept.
    if (key == "*CLS") {
        esr_ = 0;
        errors_.clear();
        operationCompletePending_ = false;
        return "";
    }
    if (key == "*ESE") {
        if (isQuery)
            return std::to_string(ese_);
        if (integerParameter(number))
            ese_ = static_cast<std::uint8_t>(number);
        return "";
    }
    if (key == "*SRE") {
        if (isQuery)
            return std::to_string(sre_);
        if (integerParameter(number))
            sre_ = static_cast<std::uint8_t>(number);
        return "";
    }
    // Reading ESR clears it, after any completed *OPC has been noted.
    if (key == "*ESR" && isQuery) {
        updateOperationComplete();
        std::uint8_t value = esr_;
        esr_ = 0;
        return std::to_string(value);
    }
    // Computed directly under the held lock; the message-available bit 0x10 is never part of this
    // answer.
    if (key == "*STB" && isQuery) {
        updateOperationComplete();
        std::uint8_t stb = 0;
        if (!errors_.empty())
            stb |= 0x04;
        if (esr_ & ese_)
            stb |= 0x20;
        if (stb & sre_)
            stb |= 0x40;
        return std::to_string(stb);
    }
    // Sets the OPC bit at once when no sweep is running; otherwise it stays pending until
    // updateOperationComplete sees the sweep end.
    if (key == "*OPC") {
        if (Clock::now() >= sweepEnd_)
            esr_ |= 0x01;
        else
            operationCompletePending_ = true;
        return "";
    }
    // In auto mode the sweep time is 2.5 × span / RBW², clamped to 0.0025 to 16000 s: span 3e9 at
    // RBW 1e6 gives 0.0075 s, which the scale then stretches or, at 0, shrinks to nothing.
    if (key == "*TRG" || key == "INIT" || key == "INIT2" || key == "INIT:IMM" || key == "INIT2:IMM") {
        double sweepTime = setting("SENS:SWE:TIME");
        if (setting("SENS:SWE:TIME:AUTO") != 0) {
            double rbw = std::max(1.0, setting("SENS:BAND"));
            sweepTime = std::clamp(2.5 * setting("SENS:FREQ:SPAN") / (rbw * rbw), 0.0025, 16000.0);
        }
        sweepEnd_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(sweepTime * options_.sweepTimeScale));
        // Counts sweeps for the optional stamp in the first trace value.
        ++sweepsStarted_;
        return "";
    }
    if (key == "ABOR") {
        sweepEnd_ = Clock::now();
        return "";
    }
    // Bus commands are accepted and have no effect.
    if (key == "&GTR" || key == "&GTL" || key == "&LLO" || key == "&NREN")
        return "";
    if (key == "*TST" && isQuery)
        return "0";
    // Errors are read oldest first; an empty queue answers 0.
    if (key == "SYST:ERR" && isQuery) {
        if (errors_.empty())
            return "0,\"No error\"";
        auto e = errors_.front();
        errors_.pop_front();
        return std::to_string(e.first) + ",\"" + e.second + "\"";
    }
    if (key == "INST") {
        if (isQuery)
            return mode_;
        std::string mode = upper(parameters);
        // Only the first three letters are stored, so SANALYZER and SAN1 both read back as SAN.
        if (mode == "SAN" || mode == "SAN1" || mode == "SANALYZER" || mode == "REC" || mode == "FFT") {
            mode_ = mode.substr(0, 3);
            return "";
        }
        pushError(-224, "Illegal parameter value");
        return "";
    }
    if (key == "FORM" || key == "FORM:DATA") {
        if (isQuery)
            return binaryFormat_ ? "REAL,32" : "ASC,0";
        std::string format = upper(parameters);
        // Spaces are removed, so "REAL, 32" is accepted as well.
        format.erase(std::remove(format.begin(), format.end(), ' '), format.end());
        if (format == "REAL,32" || format == "REAL")
            binaryFormat_ = true;
        else if (format.rfind("ASC", 0) == 0)
            binaryFormat_ = false;
        else
            pushError(-224, "Illegal parameter value");
        return "";
    }
    if ((key == "TRAC" || key == "TRAC:DATA" || key == "TRAC2" || key == "TRAC2:DATA") && isQuery) {
        std::string trace = upper(unquote(parameters));
        // The parameter must be TRACE1 to TRACE6, quoted or not; each of them returns the same
        // trace.
        if (trace.size() != 6 || trace.rfind("TRACE", 0) != 0 || trace[5] < '1' || trace[5] > '6') {
            pushError(-224, "Illegal parameter value");
            return "";
        }
        return traceResponse(result);
    }
    // Controls for tests.
    if (key.rfind("SIM:", 0) == 0) {
        std::string value = upper(unquote(parameters));
        if (key == "SIM:FAUL:TRAC") {
            static const std::map<std::string, TraceFault> kFaults = {
                {"NONE", TraceFault::None},       {"DROP", TraceFault::Drop},   {"SILENT", TraceFault::Silent},
                {"SHORT", TraceFault::Short},     {"MALFORMED", TraceFault::Malformed}, {"HUGE", TraceFault::Huge},
                {"INDEFINITE", TraceFault::Indefinite}, {"ASCII", TraceFault::Ascii}, {"LATE", TraceFault::Late},
            };
            auto it = kFaults.find(value);
            if (it == kFaults.end())
                pushError(-224, "Illegal parameter value");
            else
                oneShotFault_ = it->second;
        } else if (key == "SIM:FAUL:DEL") {
            // A non-numeric value reads as 0 through atoi, which switches the delay off.
            responseDelayMs_ = std::max(0, std::atoi(parameters.c_str()));
        } else if (key == "SIM:FAUL:LATE") {
            // The next query comes late; its own message holds no query.
            options_.lateAnswerMs = std::max(1, std::atoi(parameters.c_str()));
            nextAnswerLateMs_ = options_.lateAnswerMs;
        } else if (key == "SIM:FAUL:DROP") {
            // The message ends here, and the client calls drop_ instead of answering.
            result.drop = true;
        } else if (key == "SIM:ERR") {
            std::size_t comma = parameters.find(',');
            // The code is the leading number, and any text after the first comma becomes the
            // message.
            pushError(std::atoi(parameters.c_str()), comma == std::string::npos ? "Simulated error" : unquote(parameters.substr(comma + 1)));
        } else if (key == "SIM:IDN") {
            options_.identification = unquote(parameters);
        } else if (key == "SIM:OPT") {
            options_.options = unquote(parameters);
        } else if (key == "SIM:SWE:SCAL") {
            // A scale of 0 makes every sweep end as soon as it starts.
            options_.sweepTimeScale = std::max(0.0, std::atof(parameters.c_str()));
        } else if (key == "SIM:SRQ") {
            if (value == "ON" || value == "1" || value == "OFF" || value == "0")
                deliversServiceRequests_ = value == "ON" || value == "1";
            else
                pushError(-224, "Illegal parameter value");
        } else {
            pushError(-113, "Undefined header");
        }
        return "";
    }

    // Generic settings; a window or block other than 1 gets its own copy.
    auto it = settings_.find(key);
    // An unknown key whose digits are removed may match a base setting: "DISP:WIND2:TRAC:Y:RLEV"
    // gets a copy of "DISP:WIND:TRAC:Y:RLEV" on first use, query or set, and keeps its own value
    // from then on.
    if (it == settings_.end()) {
        std::string base;
        for (char c : key)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                base += c;
        auto baseIt = settings_.find(base);
        if (baseIt != settings_.end())
            it = settings_.emplace(key, baseIt->second).first;
    }
    if (it == settings_.end()) {
        pushError(-113, "Undefined header");
        return "";
    }
    Setting& s = it->second;
    // External attenuation needs option X71, taken from the options string or, without one, from
    // the model default.
    if (key == "INP:EATT") {
        std::string opts = options_.options.empty() ? (options_.model == "ZRN" || options_.model == "ZRGO" ? "" : "X71")
                                                    : options_.options;
        if (opts.find("X71") == std::string::npos) {
            pushError(-221, "Settings conflict;option X71 not installed");
            return isQuery ? "0" : "";
        }
    }
    if (isQuery) {
        // With auto sweep time, the query reports the computed time instead of the stored value.
        if (key == "SENS:SWE:TIME" && setting("SENS:SWE:TIME:AUTO") != 0) {
            double rbw = std::max(1.0, setting("SENS:BAND"));
            return formatReal(std::clamp(2.5 * setting("SENS:FREQ:SPAN") / (rbw * rbw), 0.0025, 16000.0));
        }
        switch (s.kind) {
        case Setting::Real:
            return formatReal(s.value);
        case Setting::Integer:
            return std::to_string(static_cast<long>(s.value));
        case Setting::Boolean:
            return s.value != 0 ? "1" : "0";
        case Setting::Choice:
            // A choice answers with the name at its stored index.
            return s.choices[static_cast<std::size_t>(s.value)];
        }
        return "";
    }
    if (parameters.empty()) {
        pushError(-109, "Missing parameter");
        return "";
    }
    std::string p = upper(parameters);
    double value = 0;
    if (s.kind == Setting::Boolean) {
        if (p == "ON" || p == "1")
            value = 1;
        else if (p == "OFF" || p == "0")
            value = 0;
        else {
            pushError(-224, "Illegal parameter value");
            return "";
        }
    } else if (s.kind == Setting::Choice) {
        auto c = std::find(s.choices.begin(), s.choices.end(), p);
        if (c == s.choices.end()) {
            pushError(-224, "Illegal parameter value");
            return "";
        }
        value = static_cast<double>(c - s.choices.begin());
    } else {
        // MAX and MIN select the setting's limits.
        if (p == "MAX" || p == "MAXIMUM")
            value = s.maximum;
        else if (p == "MIN" || p == "MINIMUM")
            value = s.minimum;
        else {
            char* end = nullptr;
            value = std::strtod(parameters.c_str(), &end);
            // Only a leading number is required; an infinite or NaN value is rejected.
            if (end == parameters.c_str() || !std::isfinite(value)) {
                pushError(-104, "Data type error");
                return "";
            }
        }
        // The range is checked before rounding, so a value just past a limit is refused rather
        // than rounded in.
        if (value < s.minimum || value > s.maximum) {
            pushError(-222, "Data out of range");
            return "";
        }
        if (s.kind == Setting::Integer)
            value = std::round(value);
        // Attenuation moves in 5 dB steps: 12 gives 10 and 13 gives 15.
        if (key == "INP:ATT")
            value = std::round(value / 5) * 5;
    }
    // Start, stop, centre and span are kept consistent through setFrequency; the offset is stored
    // as it is.
    if (key.rfind("SENS:FREQ:", 0) == 0 && key != "SENS:FREQ:OFFS") {
        setFrequency(key, value);
        return "";
    }
    s.value = value;
    // Setting a value by hand switches its auto mode off.
    auto autoOff = [&](const char* autoKey) { settings_[autoKey].value = 0; };
    if (key == "SENS:SWE:TIME")
        autoOff("SENS:SWE:TIME:AUTO");
    else if (key == "SENS:BAND")
        autoOff("SENS:BAND:AUTO");
    else if (key == "SENS:BAND:VID")
        autoOff("SENS:BAND:VID:AUTO");
    else if (key == "SENS:DET:FUNC")
        autoOff("SENS:DET:AUTO");
    else if (key == "INP:ATT")
        autoOff("INP:ATT:AUTO");
    return "";
}

// Builds the displayed trace in dBm: the noise floor from the table, with exact sums recomputed
// only near the carriers.
void Instrument::makeTrace()
{
    int points = std::clamp(static_cast<int>(setting("SENS:SWE:POIN")), 1, static_cast<int>(kMaxTracePoints));
    double start = setting("SENS:FREQ:STAR") + setting("SENS:FREQ:OFFS");
    double stop = setting("SENS:FREQ:STOP") + setting("SENS:FREQ:OFFS");
    double rbw = std::max(1.0, setting("SENS:BAND"));
    double referenceLevel = setting("DISP:WIND:TRAC:Y:RLEV");
    double offset = setting("DISP:WIND:TRAC:Y:RLEV:OFFS");
    // Auto attenuation follows the reference level: -20 dBm gives round(10 / 5) × 5 = 10 dB,
    // clamped to 0 to 70.
    double attenuation = setting("INP:ATT:AUTO") != 0 ? std::clamp(std::round((referenceLevel + 30) / 5) * 5, 0.0, 70.0)
                                                      : setting("INP:ATT");
    // Displayed noise: thermal noise in the resolution bandwidth, noise figure and attenuation.
    double noiseDbm = -174.0 + 10 * std::log10(rbw) + 24.0 + attenuation;
    // With RBW 1 MHz and 10 dB attenuation the floor is -174 + 60 + 24 + 10 = -80 dBm.
    double noiseMw = std::pow(10.0, noiseDbm / 10);
    // Time since start drives the drift, with a period of 20 s.
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    double step = points > 1 ? (stop - start) / (points - 1) : 0;
    // The bell is at least as wide as the point spacing, so a carrier narrower than one step still
    // reaches a point.
    double width = std::max(rbw, std::fabs(step)) * 0.5;
    struct Line {
        double frequency;
        double powerMw;
    };
    std::vector<Line> lines;
    for (const Carrier& c : kCarriers)
        lines.push_back({c.frequency + c.driftHz * std::sin(2 * M_PI * seconds / 20.0), std::pow(10.0, c.level / 10)});

    // Away from the carriers a point is the noise floor times a random
    // factor: in dB one addition per point, from a window of the noise table
    // that starts somewhere else in every sweep.
    const NoiseTable& noise = noiseTable();
    // The instrument's own xorshift state picks a new window start for every trace.
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 7;
    noiseState_ ^= noiseState_ << 17;
    // first stays below kNoiseTableSize, so first + 32001 values stay inside the table.
    std::size_t first = static_cast<std::size_t>(noiseState_ >> 11) % kNoiseTableSize;
    const float* decibels = noise.decibels.data() + first;
    const float* factors = noise.factors.data() + first;
    trace_.resize(static_cast<std::size_t>(points));
    float floor = static_cast<float>(10 * std::log10(noiseMw) + offset);
    // floor + decibels[i] equals 10·log10(noiseMw × factors[i]) + offset, which is what exact
    // gives away from any carrier.
    for (int i = 0; i < points; ++i)
        trace_[static_cast<std::size_t>(i)] = floor + decibels[i];

    // Near a carrier (within six widths) the powers add up.
    auto exact = [&](int i) {
        double f = start + i * step;
        double powerMw = noiseMw * factors[i];
        for (const Line& line : lines) {
            double x = (f - line.frequency) / width;
            if (std::fabs(x) < 6)
                powerMw += line.powerMw * std::exp(-0.5 * x * x * 2.77);
        }
        trace_[static_cast<std::size_t>(i)] = static_cast<float>(10 * std::log10(powerMw) + offset);
    };
    // For each carrier, only the points within six widths are recomputed: with 625 points over 0
    // to 3 GHz the step is about 4.81 MHz and the width about 2.40 MHz, so the 100 MHz carrier
    // covers points 17 to 24.
    for (const Line& line : lines) {
        double low = line.frequency - 6 * width;
        double high = line.frequency + 6 * width;
        // At zero span every point has the same frequency, so either all points are recomputed or
        // none are.
        if (step == 0) {
            if (start > low && start < high)
                for (int i = 0; i < points; ++i)
                    exact(i);
            continue;
        }
        double a = (low - start) / step, b = (high - start) / step;
        // The swap keeps a ≤ b whatever the sign of step.
        if (a > b)
            std::swap(a, b);
        // Carriers entirely outside the span are skipped.
        if (b < 0 || a > points - 1)
            continue;
        int from = static_cast<int>(std::max(0.0, std::floor(a)));
        int to = static_cast<int>(std::min<double>(points - 1, std::ceil(b)));
        // Where the ranges of two carriers overlap, a point is computed twice with the same
        // result, since exact sums every line.
        for (int i = from; i <= to; ++i)
            exact(i);
    }
}

// A one-shot fault overrides the persistent one and is used up by this trace.
std::string Instrument::traceResponse(Result& result)
{
    TraceFault fault = oneShotFault_ != TraceFault::None ? oneShotFault_ : options_.persistentFault;
    oneShotFault_ = TraceFault::None;
    if (fault == TraceFault::Drop) {
        result.drop = true;
        return "";
    }
    if (fault == TraceFault::Silent) {
        result.silent = true;
        return "";
    }
    // A late trace gets its delay here, and the client waits for it before answering.
    if (fault == TraceFault::Late)
        result.delayMs = options_.lateAnswerMs;
    makeTrace();
    // Stamping the first value with the sweep count lets a test tell traces apart.
    if (options_.stampSweepNumber && !trace_.empty())
        trace_[0] = static_cast<float>(sweepsStarted_);
    // Text is sent when ASCII format is selected and the fault is none or Late, and always for the
    // Ascii fault; every other fault forces a binary block.
    if ((!binaryFormat_ && (fault == TraceFault::None || fault == TraceFault::Late)) || fault == TraceFault::Ascii) {
        std::string text;
        char value[32];
        for (std::size_t i = 0; i < trace_.size(); ++i) {
            // Values are written with two decimals and separated by commas.
            std::snprintf(value, sizeof value, "%s%.2f", i ? "," : "", trace_[i]);
            text += value;
        }
        return text;
    }
    // The block is the trace's memory itself on a little-endian host.
    if constexpr (std::endian::native == std::endian::big)
        for (float& value : trace_)
            value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
    // Four bytes per float, viewed in place; the view stays valid because response copies it
    // before returning.
    std::string_view data(reinterpret_cast<const char*>(trace_.data()), trace_.size() * 4);
    // A definite-length block is "#", the digit count and the length: 625 points give 2500 bytes
    // and "#42500".
    std::string length = std::to_string(data.size());
    std::string header;
    switch (fault) {
    // The header announces the full length, but only half the data follows.
    case TraceFault::Short:
        data = data.substr(0, data.size() / 2);
        header = "#" + std::to_string(length.size()) + length;
        break;
    // A digit count of 4 followed by characters that are not digits.
    case TraceFault::Malformed:
        data = data.substr(0, 16);
        header = "#4AB12";
        break;
    // The header announces 999999999 bytes, but only 64 follow.
    case TraceFault::Huge:
        data = data.substr(0, 64);
        header = "#9999999999";
        break;
    // An indefinite block; the terminator the client adds ends it.
    case TraceFault::Indefinite:
        header = "#0";
        break;
    default:
        header = "#" + std::to_string(length.size()) + length;
        break;
    }
    std::string response;
    // The reserve leaves room for the header, the data and the client's newline.
    response.reserve(header.size() + data.size() + 1);  // and the terminator, added by the client
    response += header;
    response += data;
    return response;
}

}  // namespace tivarel::sim
