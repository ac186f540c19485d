// Chooses the front end: Qt widgets, or headless when TIVAREL_HEADLESS=1.
#include "toolkit/headless.h"
#include "toolkit/model.h"

#include <cstdlib>
#include <cstring>

namespace tk {
std::unique_ptr<FrontEnd> CreateQtFrontEnd(int argc, char** argv);
}

// Only the exact value "1" selects the headless front end; an unset variable or any other value
// falls through to the Qt front end.
int InitToolkit(int argc, char** argv) {
    const char* headlessMode = std::getenv("TIVAREL_HEADLESS");
    if (headlessMode && std::strcmp(headlessMode, "1") == 0) return headless::Init();
    auto frontEnd = tk::CreateQtFrontEnd(argc, argv);
    // A null front end means Qt could not start, so nothing is started and the display error is
    // returned.
    if (!frontEnd) return TK_ERR_NO_DISPLAY;
    return tk::Start(std::move(frontEnd));
}
