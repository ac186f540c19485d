// Functions of ui/ that other developers implement; each does nothing until
// its real version replaces it (delete the stub in the same commit).

#include "app/startup.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/screenshot.h"

// Until the menu commands exist only "Quit" works.
void CB_Menu(int, int menuItem, void*, int)
{
    if (menuItem == M_FILE_QUIT) RunQuitSteps();
}

int SetLargeFonts(int) { return 0; }

int GetShortPath(const std::string& path, std::string* out)
{
    if (out) *out = path;
    return 0;
}

int Jpg_SavePanelControlToFile(int, int, const std::string&, int) { return 1; }
int Jpg_SaveBitmapToFile(const unsigned char*, int, int, int, int, const std::string&, int) { return 1; }
int Jpg_CopyRGB32to24(unsigned char*, const unsigned char*, int) { return 0; }
int SaveHistoryScreenshot() { return 1; }
int SaveSpectrumScreenshot() { return 1; }
