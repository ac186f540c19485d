// tivarel-probe RESOURCE: connects to an analyzer the way Tivarel does,
// reads one trace and prints what it found. Exits non-zero with the
// driver's error text when something fails.
#include "vkspecan.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
    if (const char* elaboration = std::strstr(account, "Elaboration: "); elaboration && stored == status)
        std::fprintf(stderr, "tivarel-probe: %s\n", elaboration + std::strlen("Elaboration: "));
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tivarel-probe %s\n", TIVAREL_VERSION);
        return 0;
    }
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: tivarel-probe RESOURCE\n"
                     "       tivarel-probe --help | --version\n"
                     "  RESOURCE  TCPIP::host::INSTR (VXI-11), TCPIP::host::hislip0[,port]::INSTR (HiSLIP),\n"
                     "            TCPIP::host::port::SOCKET (raw SCPI), GPIB::n or VKIB::host::INSTR\n"
                     "            (these two need a VISA library installed on the system)\n"
                     "A VXI-11 port mapper on another port than 111: TIVAREL_VXI11_PORTMAPPER_PORT=N.\n");
        return argc == 2 ? 0 : 2;
    }
    ViSession vi = VI_NULL;
    ViStatus st = vkspecan_init(argv[1], VI_FALSE, VI_FALSE, &vi);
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
    ViInt32 points = 0;
    std::string id = identification;
    if (id.find("ZRN") != std::string::npos)
        points = 631;
    else if (id.find("ZRGO") != std::string::npos || id.find("ZRM") != std::string::npos)
        points = 500;
    else if ((st = vkspecan_GetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, &points)) < 0)
        return fail(vi, "reading the number of points", st);

    std::vector<ViReal64> trace(static_cast<std::size_t>(std::max<ViInt32>(points, 1)));
    ViInt32 actual = 0;
    if ((st = vkspecan_ConfigureAcquisition(vi, 1, VI_FALSE, 1)) < 0)
        return fail(vi, "switching to single sweeps", st);
    st = vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data());
    vkspecan_ConfigureAcquisition(vi, 1, VI_TRUE, 1);
    if (st < 0)
        return fail(vi, "reading a trace", st);

    std::printf("Identification: %s\n", identification);
    std::printf("Model: %s\n", model);
    std::printf("Points: %d\n", points);
    std::printf("Points read: %d\n", actual);
    std::printf("First values:");
    for (ViInt32 i = 0; i < std::min<ViInt32>({actual, points, 5}); ++i)
        std::printf("%s %.2f", i ? "," : "", trace[static_cast<std::size_t>(i)]);
    std::printf(" dBm\n");
    st = vkspecan_close(vi);
    if (st < 0) {
        ViChar text[512] = {};
        vkspecan_error_message(VI_NULL, st, text);
        std::fprintf(stderr, "tivarel-probe: closing failed: %s\n", text);
        return 1;
    }
    return 0;
}
