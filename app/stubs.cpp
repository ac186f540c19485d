// Functions of app/ that other developers implement; each does nothing until
// its real version replaces it (delete the stub in the same commit).

#include "app/settings.h"
#include "app/startup.h"
#include "app/state.h"

int LoadSettingFile(const std::string&) { return -1; }
int SaveSettingFile(const std::string&) { return 0; }

