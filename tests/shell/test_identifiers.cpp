// Controls and menu entries get exactly the identifiers the rest of the
// program (and the settings file) address them by.

#include "test_shell_fixture.h"
#include "ui/panel_ids.h"

namespace {

// One case per panel: the pointer lets the handle global be read when the case is checked, and
// lastControl is the highest control id the panel must answer to.
struct PanelCase {
    const char* constantName;
    int* handle;
    const char* title;
    int lastControl;
};

}  // namespace

TEST_F(ShellTest, EveryPanelHasItsControlsNumberedFromTwoAndNoMore)
{
    const PanelCase cases[] = {
        {"MN", &g_hMN, "Tivarel", MN_LAST_CONTROL},
        {"RP", &g_hRP, "Record&Play", RP_LAST_CONTROL},
        {"CC", &g_hCC, "Spectrum History Config", CC_LAST_CONTROL},
        {"SG", &g_hSG, "Spectrum History", SG_LAST_CONTROL},
        {"FS", &g_hFS, "Freq Spectrum", FS_LAST_CONTROL},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.constantName);
        std::string text;
        ASSERT_EQ(GetPanelAttribute(*c.handle, ATTR_PANEL_CONSTANT_NAME, &text), 0);
        EXPECT_EQ(text, c.constantName);
        ASSERT_EQ(GetPanelAttribute(*c.handle, ATTR_TITLE, &text), 0);
        EXPECT_EQ(text, c.title);
        int dimmed = 0;
        // Control ids 2 and lastControl must answer while 1 and lastControl + 1 must fail, which
        // brackets the id range at both ends.
        EXPECT_EQ(GetCtrlAttribute(*c.handle, 2, ATTR_DIMMED, &dimmed), 0) << "first control is 2";
        EXPECT_EQ(GetCtrlAttribute(*c.handle, c.lastControl, ATTR_DIMMED, &dimmed), 0);
        EXPECT_LT(GetCtrlAttribute(*c.handle, c.lastControl + 1, ATTR_DIMMED, &dimmed), 0) << "no extra control";
        EXPECT_LT(GetCtrlAttribute(*c.handle, 1, ATTR_DIMMED, &dimmed), 0);
    }
}

// Each case checks both that the constant has its fixed number and that the toolkit reports the
// matching constant name for it.
TEST_F(ShellTest, NamedControlsCarryTheirNumbersAndConstantNames)
{
    const struct {
        int* panel;
        int id;
        int expectedId;
        const char* constantName;
    } cases[] = {
        {&g_hMN, MN_ANAMODE, 55, "ANAMODE"},   {&g_hMN, MN_CANVAS, 53, "CANVAS"},
        {&g_hMN, MN_PICTURE_3, 2, "PICTURE_3"}, {&g_hMN, MN_DECORATION_12, 60, "DECORATION_12"},
        {&g_hMN, MN_START_FRQ, 16, "START_FRQ"}, {&g_hRP, RP_RPCAPTIME, 10, "RPCAPTIME"},
        {&g_hRP, RP_INFO_PATH, 2, "INFO_PATH"}, {&g_hCC, CC_DYNMIN, 19, "DYNMIN"},
        {&g_hCC, CC_NUMLINE, 2, "NUMLINE"},     {&g_hSG, SG_SLIDE, 12, "SLIDE"},
        {&g_hSG, SG_CF, 2, "CF"},               {&g_hFS, FS_DECORATION, 2, "DECORATION"},
        {&g_hFS, FS_ZERO_ms, 8, "ZERO_ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constantName);
        EXPECT_EQ(c.id, c.expectedId);
        std::string name;
        ASSERT_EQ(GetCtrlAttribute(*c.panel, c.id, ATTR_CONSTANT_NAME, &name), 0);
        EXPECT_EQ(name, c.constantName);
    }
}

// Handles 1, 4 and 5 follow from the creation order; the tab control is the main panel's canvas,
// and the spectrum sheet is in front.
TEST_F(ShellTest, SheetsSitInTheTabControlWithHandlesThatDoNotChange)
{
    // Panel handles count in creation order: MN, RP, CC, SG, FS.
    EXPECT_EQ(g_hMN, 1);
    EXPECT_EQ(g_hSG, 4);
    EXPECT_EQ(g_hFS, 5);
    EXPECT_EQ(tabCtrl, MN_CANVAS);
    int front = 0;
    ASSERT_EQ(EasyTab_GetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, &front), 0);
    EXPECT_EQ(front, g_hFS);
    std::string label;
    ASSERT_EQ(EasyTab_GetTabAttribute(g_hMN, tabCtrl, g_hFS, ATTR_EASY_TAB_LABEL_TEXT, &label), 0);
    EXPECT_EQ(label, "Freq Spectrum");
    ASSERT_EQ(EasyTab_GetTabAttribute(g_hMN, tabCtrl, g_hSG, ATTR_EASY_TAB_LABEL_TEXT, &label), 0);
    EXPECT_EQ(label, "Spectrum History");

    int visible = 0;
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_VISIBLE, &visible), 0);
    EXPECT_EQ(visible, 1);
    // The record-and-play and history-configuration panels exist from the start but stay hidden
    // until opened.
    ASSERT_EQ(GetPanelAttribute(g_hRP, ATTR_PANEL_VISIBLE, &visible), 0);
    EXPECT_EQ(visible, 0);
    ASSERT_EQ(GetPanelAttribute(g_hCC, ATTR_PANEL_VISIBLE, &visible), 0);
    EXPECT_EQ(visible, 0);
}

// Labels are compared exactly, including the leading "__" of some entries, and the fixed ids of
// Quit, About and the spectrum menu's export entry are checked separately below.
TEST_F(ShellTest, MenuEntriesHaveTheirNumbersAndLabels)
{
    const struct {
        int* bar;
        int id;
        const char* label;
    } cases[] = {
        {&g_hMenuM, M_FILE, "__File"},
        {&g_hMenuM, M_FILE_LOADSET, "Load Setups"},
        {&g_hMenuM, M_FILE_SAVDIAG, "Save Spectrum Screenshot"},
        {&g_hMenuM, M_FILE_QUIT, "__Quit"},
        {&g_hMenuM, M_SETTINGS_LARGEFONT, "Large Fonts"},
        {&g_hMenuM, M_SETTINGS_RECORDPL, "Record Play Conf"},
        {&g_hMenuM, M_HELP_ABOUT, "About"},
        {&g_hMenuS, S_SPEC, "Spectrum_Menu"},
        {&g_hMenuS, S_SPEC_THEFOLLO, "The following link only work for Play mode"},
        {&g_hMenuS, S_SPEC_EXPORTAS, "Export ASCII trace data(Black)"},
    };
    for (const auto& c : cases) EXPECT_EQ(headless::MenuItemLabel(*c.bar, c.id), c.label) << c.id;
    EXPECT_EQ(M_FILE_QUIT, 8);
    EXPECT_EQ(M_HELP_ABOUT, 18);
    EXPECT_EQ(S_SPEC_EXPORTAS, 8);
    // The three checkable settings entries start unchecked.
    for (int item : {M_SETTINGS_LARGEFONT, M_SETTINGS_PRESET, M_SETTINGS_SCROLL}) {
        int checked = -1;
        ASSERT_EQ(GetMenuBarAttribute(g_hMenuM, item, ATTR_CHECKED, &checked), 0);
        EXPECT_EQ(checked, 0) << item;
    }
}

TEST_F(ShellTest, AFailingBuilderEndsStartUpWithoutAWindow)
{
    End();   // without a toolkit every builder fails at its first call
    // Clearing the window state leaves the handles as start-up sees them, so the values after the
    // failed start come only from this attempt.
    ui::ResetWindowState();
    EXPECT_EQ(StartTivarelWindow(), -1);
    // The first builder's failure leaves its handle negative, the next panel's handle stays 0, and
    // an error text is kept for the user.
    EXPECT_LT(g_hMN, 0);
    EXPECT_EQ(g_hRP, 0) << "nothing is built after the first failure";
    EXPECT_FALSE(StartupErrorText().empty());
}
