// Tivarel: watches, records and replays the spectrum of a swept spectrum analyzer.

#include <cstdio>

#include "ui/startup.h"

int main(int argc, char** argv)
{
    if (StartTivarel(argc, argv) != 0) {
        std::fprintf(stderr, "Tivarel: %s\n", StartupErrorText().c_str());
        return -1;
    }
    const int code = RunTivarel();
    EndTivarel();
    return code;
}
