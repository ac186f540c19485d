// tivarel-probe RESOURCE: connects to an analyzer the way Tivarel does,
// reads one trace and prints what it found. Exits non-zero with the
// driver's error text when something fails.
// tivarel-probe --bench SECONDS RESOURCE: the same session reads traces for
// a while and prints the rate, beside the rate of bare trace queries and of
// *IDN? round trips on the same link.
#include "vkspecan.h"

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Printed to stdout and exiting 0 for --help or -h, and to stderr exiting 2 for a wrong argument
// count.
constexpr const char* kUsage =
    "usage: tivarel-probe RESOURCE\n"
    "       tivarel-probe --bench SECONDS RESOURCE\n"
    "       tivarel-probe --help | --version\n"
    "  RESOURCE  TCPIP::host::INSTR (VXI-11), TCPIP::host::hislip0[,port]::INSTR (HiSLIP),\n"
    "            TCPIP::host::port::SOCKET (raw SCPI), GPIB::n or VKIB::host::INSTR\n"
    "            (these two need a VISA library installed on the system)\n"
    "  --bench SECONDS  read traces through the driver for SECONDS (sweep, wait for it,\n"
    "            fetch the trace, as Tivarel does) and print the rate as \"N traces/s\";\n"
    "            then, for comparison, SECONDS each of bare trace queries (\":TRAC1? TRACE1\",\n"
    "            no sweep started) and of *IDN? round trips on the same link. The analyzer\n"
    "            is left in single sweeps while it runs, in continuous sweeps after.\n"
    "A VXI-11 port mapper on another port than 111: TIVAREL_VXI11_PORTMAPPER_PORT=N.\n";

// Reports a failed step and returns 1, which callers return directly as the exit code. It prints
// the driver's text for the status, then the driver's stored account, then the instrument's own
// error. It closes the session, so no failure path leaves it open. With VI_NULL, as after a failed
// opening, only the texts are printed.
int fail(ViSession vi, const char* step, ViStatus status)
{
    ViChar text[512] = {};
    vkspecan_error_message(vi, status, text);
    std::fprintf(stderr, "tivarel-probe: %s failed: %s (0x%08X)\n", step, text, static_cast<unsigned>(status));
    // What exactly failed, as the driver saw it (for a failed opening: why
    // the connection failed).
    ViStatus stored = 0;
    ViChar account[2048] = {};
    vkspecan_GetError(vi, &stored, sizeof account, account);
    // The part after "Elaboration: " is printed only when the stored status equals the one being
    // reported, so an older, unrelated error is not shown as the cause.
    if (const char* elaboration = std::strstr(account, "Elaboration: "); elaboration && stored == status)
        std::fprintf(stderr, "tivarel-probe: %s\n", elaboration + std::strlen("Elaboration: "));
    // Only an instrument-status error has an entry waiting in the instrument's error queue, and
    // asking needs an open session.
    if (vi != VI_NULL && status == VK_ERROR_INSTRUMENT_STATUS) {
        ViInt32 code = 0;
        ViChar message[512] = {};
        if (vkspecan_error_query(vi, &code, message) >= 0)
            std::fprintf(stderr, "tivarel-probe: instrument error %d, \"%s\"\n", code, message);
    }
    if (vi != VI_NULL)
        vkspecan_close(vi);
    return 1;
}

// Runs step until seconds have passed; the number of runs per second, or
// -1 when a step failed (its status in failure).
double rate(double seconds, const std::function<ViStatus()>& step, ViStatus& failure)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    // Converts the fractional seconds to the clock's own duration type, so for example 2.5 becomes
    // an exact steady_clock deadline.
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long runs = 0;
    // A do-while runs the step at least once, so a very short time still yields a rate rather than
    // zero.
    do {
        if ((failure = step()) < 0)
            return -1;
        ++runs;
    } while (Clock::now() < end);
    // Divides by the time actually elapsed, not the requested time. For example, 3 runs that end
    // at 1.5 s give 2 per second, since the last run may overshoot the deadline.
    return runs / std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads one whole answer (to its END, or its line feed on a raw socket).
ViStatus readAnswer(ViSession io)
{
    char buffer[4096];
    ViUInt32 count = 0;
    ViStatus st;
    // VI_SUCCESS_MAX_CNT means the buffer filled before the answer ended. The chunk is discarded
    // and reading goes on until END, the termination character or an error ends it.
    while ((st = viRead(io, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count)) == VI_SUCCESS_MAX_CNT) {
    }
    return st;
}

ViStatus writeText(ViSession io, const char* text)
{
    ViUInt32 count = 0;
    // Sends the text as it stands with no terminator added, which is why callers end their
    // commands with "\n".
    return viWrite(io, reinterpret_cast<ViConstBuf>(text), static_cast<ViUInt32>(std::strlen(text)), &count);
}

// The trace query alone: its binary block read by length, then the rest of the answer.
ViStatus bareTraceQuery(ViSession io, std::vector<char>& block)
{
    ViStatus st = writeText(io, ":TRAC1? TRACE1\n");
    if (st < 0)
        return st;
    // Turns off the termination character so that a data byte equal to a line feed inside the
    // binary block does not end a read early.
    viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    char header[12] = {};
    ViUInt32 count = 0;
    std::size_t length = 0;
    // Reads the definite-length block header: '#', one digit n, then n length digits. For example,
    // "#42004" gives n = 4 and a length of 2004 bytes.
    st = viRead(io, reinterpret_cast<ViPBuf>(header), 2, &count);
    // A header of "#0" or a non-digit count makes binary false, and the call then returns
    // VK_ERROR_UNEXPECTED_RESPONSE.
    bool binary = st >= 0 && count == 2 && header[0] == '#' && header[1] > '0' && header[1] <= '9';
    if (binary) {
        ViUInt32 digits = static_cast<ViUInt32>(header[1] - '0');
        st = viRead(io, reinterpret_cast<ViPBuf>(header + 2), digits, &count);
        binary = st >= 0 && count == digits;
        // Any non-digit among the length digits clears binary, which stops the loop and discards
        // the block read.
        for (ViUInt32 i = 0; binary && i < digits; ++i) {
            binary = header[2 + i] >= '0' && header[2 + i] <= '9';
            length = length * 10 + static_cast<std::size_t>(header[2 + i] - '0');
        }
    }
    if (binary) {
        // The block only grows, so repeated calls in the benchmark loop reuse one allocation.
        block.resize(std::max(block.size(), length));
        // A single viRead may return fewer bytes than asked, so reads repeat, advancing by count
        // until the whole length has arrived or a read fails.
        for (std::size_t total = 0; st >= 0 && total < length; total += count)
            st = viRead(io, reinterpret_cast<ViPBuf>(block.data() + total), static_cast<ViUInt32>(length - total),
                        &count);
    }
    // Turns the termination character back on before reading the trailer, so that read stops at
    // the line feed.
    viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    // A success status other than VI_SUCCESS means the answer has not ended yet, so the trailing
    // line end is read and discarded.
    if (st >= 0 && st != VI_SUCCESS)
        st = readAnswer(io);  // the line end
    if (st < 0)
        return st;
    return binary ? VI_SUCCESS : VK_ERROR_UNEXPECTED_RESPONSE;
}

// Measures three rates in turn, each only if the one before succeeded, with failedStep naming the
// last step tried. The analyzer is switched to single sweeps first and back to continuous sweeps
// afterwards, on both success and failure.
int bench(ViSession vi, const char* resource, ViInt32 points, double seconds)
{
    // At least one element, so data() points at storage even when points is 0.
    std::vector<ViReal64> trace(static_cast<std::size_t>(std::max<ViInt32>(points, 1)));
    ViInt32 actual = 0;
    ViStatus st = vkspecan_ConfigureAcquisition(vi, 1, VI_FALSE, 1);
    if (st < 0)
        return fail(vi, "switching to single sweeps", st);
    ViSession io = VI_NULL;
    // The driver's own I/O session lets the bare queries and *IDN? run over the same link; this
    // call's status is not checked.
    vkspecan_GetAttributeViSession(vi, "", VKSPECAN_VK_ATTR_IO_SESSION, &io);
    std::vector<char> block;
    ViStatus failure = VI_SUCCESS;
    double driverRate = rate(
        seconds, [&] { return vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data()); }, failure);
    const char* failedStep = "reading traces";
    double bareRate = 0, identificationRate = 0;
    if (driverRate >= 0) {
        bareRate = rate(seconds, [&] { return bareTraceQuery(io, block); }, failure);
        failedStep = "querying traces";
    }
    if (driverRate >= 0 && bareRate >= 0) {
        identificationRate = rate(seconds, [&] {
            ViStatus s = writeText(io, "*IDN?\n");
            return s < 0 ? s : readAnswer(io);
        }, failure);
        failedStep = "querying the identification";
    }
    // failure holds the status of whichever step returned a negative value.
    if (driverRate < 0 || bareRate < 0 || identificationRate < 0) {
        vkspecan_ConfigureAcquisition(vi, 1, VI_TRUE, 1);
        return fail(vi, failedStep, failure);
    }
    // The status of switching back is checked only after the results are printed, so the measured
    // rates still appear if it fails.
    st = vkspecan_ConfigureAcquisition(vi, 1, VI_TRUE, 1);
    std::printf("Resource: %s\n", resource);
    std::printf("Points: %d\n", points);
    std::printf("Driver trace reads (sweep, wait, fetch): %.0f traces/s\n", driverRate);
    std::printf("Bare trace queries (:TRAC1? TRACE1): %.0f traces/s\n", bareRate);
    std::printf("*IDN? round trips: %.0f /s\n", identificationRate);
    if (st < 0)
        return fail(vi, "switching back to continuous sweeps", st);
    st = vkspecan_close(vi);
    return st < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // --version counts only as the sole argument.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tivarel-probe %s\n", TIVAREL_VERSION);
        return 0;
    }
    bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    bool benchmark = argc == 4 && std::strcmp(argv[1], "--bench") == 0;
    // Any other single argument is taken as a resource; every other argument count, or a
    // four-argument form without --bench, is a usage error.
    if (help || (argc != 2 && !benchmark)) {
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    double seconds = 0;
    if (benchmark) {
        char* end = nullptr;
        seconds = std::strtod(argv[2], &end);
        // Rejects a missing number, trailing text such as "1.5s", NaN (the comparison is false for
        // it) and anything outside (0, 3600].
        if (end == argv[2] || *end || !(seconds > 0 && seconds <= 3600)) {
            std::fprintf(stderr, "tivarel-probe: --bench needs a time in seconds (above 0, at most 3600): %s\n",
                         argv[2]);
            return 2;
        }
    }
    // The resource is the last argument in both the plain and the --bench form.
    const char* resource = argv[argc - 1];
    ViSession vi = VI_NULL;
    ViStatus st = vkspecan_init(resource, VI_FALSE, VI_FALSE, &vi);
    if (st < 0)
        return fail(VI_NULL, "opening the session", st);
    vkspecan_setCheckOption(vi, VI_FALSE);
    vkspecan_setCheckStatus(vi, VI_FALSE);

    ViChar model[512] = {};
    ViChar identification[512] = {};
    if ((st = vkspecan_GetAttributeViString(vi, "", VKSPECAN_VK_ATTR_INSTRUMENT_MODEL, sizeof model, model)) < 0)
        return fail(vi, "reading the model", st);
    if ((st = vkspecan_GetAttributeViString(vi, "", VKSPECAN_ATTR_ID_QUERY_RESPONSE, sizeof identification,
                                            identification)) < 0)
        return fail(vi, "reading the identification", st);
    // The point count comes from the identification first: "ZRN" gives 631, and "ZRGO" or "ZRM"
    // gives 500. Only other models ask the instrument for "Win0" sweep points.
    ViInt32 points = 0;
    std::string id = identification;
    if (id.find("ZRN") != std::string::npos)
        points = 631;
    else if (id.find("ZRGO") != std::string::npos || id.find("ZRM") != std::string::npos)
        points = 500;
    else if ((st = vkspecan_GetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points)) < 0)
        return fail(vi, "reading the number of points", st);

    if (benchmark)
        return bench(vi, resource, points, seconds);

    // At least one element, as in bench, so data() is valid when points is 0.
    std::vector<ViReal64> trace(static_cast<std::size_t>(std::max<ViInt32>(points, 1)));
    ViInt32 actual = 0;
    if ((st = vkspecan_ConfigureAcquisition(vi, 1, VI_FALSE, 1)) < 0)
        return fail(vi, "switching to single sweeps", st);
    st = vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data());
    // Switches back to continuous sweeps before checking the read, so a failed read still leaves
    // the analyzer sweeping; this call's own status is ignored.
    vkspecan_ConfigureAcquisition(vi, 1, VI_TRUE, 1);
    if (st < 0)
        return fail(vi, "reading a trace", st);

    std::printf("Identification: %s\n", identification);
    std::printf("Model: %s\n", model);
    std::printf("Points: %d\n", points);
    std::printf("Points read: %d\n", actual);
    std::printf("First values:");
    // Prints at most five values and never past actual or points; for example, 631 points read
    // prints 5.
    for (ViInt32 i = 0; i < std::min<ViInt32>({actual, points, 5}); ++i)
        std::printf("%s %.2f", i ? "," : "", trace[static_cast<std::size_t>(i)]);
    std::printf(" dBm\n");
    st = vkspecan_close(vi);
    if (st < 0) {
        ViChar text[512] = {};
        // The session is already closed here, so VI_NULL is passed and fail, which would close it
        // again, is not used.
        vkspecan_error_message(VI_NULL, st, text);
        std::fprintf(stderr, "tivarel-probe: closing failed: %s\n", text);
        return 1;
    }
    return 0;
}
