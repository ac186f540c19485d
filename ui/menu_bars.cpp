// The main menu bar M and the history graph's popup menu bar S.

#include "toolkit/toolkit.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"

namespace {

// Keeps the first error of a row of menu calls and checks the identifiers.
class MenuBuilder {
public:
    explicit MenuBuilder(int menuBar) : bar_(menuBar), error_(menuBar < 0 ? menuBar : 0) {}

    int result() const { return error_ == 0 ? bar_ : error_; }

    void menu(int expectedId, const std::string& label)
    {
        if (error_ == 0) expect(expectedId, NewMenu(bar_, label, -1));
        if (error_ == 0) menu_ = expectedId;
    }
    void item(int expectedId, const std::string& label, MenuCallbackPtr callback, bool withCheckMark = false)
    {
        if (error_ != 0) return;
        expect(expectedId, NewMenuItem(bar_, menu_, label, -1, 0, callback, nullptr));
        if (error_ == 0 && withCheckMark) check(SetMenuBarAttribute(bar_, expectedId, ATTR_CHECKED, 0));
    }
    void separator(int expectedId)
    {
        if (error_ == 0) expect(expectedId, InsertSeparator(bar_, menu_, -1));
    }
    // An entry added to a menu after the others were numbered: it takes the
    // next number and stands before the entry `before` of menu `menu`.
    void itemBefore(int expectedId, int menu, int before, const std::string& label, MenuCallbackPtr callback)
    {
        if (error_ == 0) expect(expectedId, NewMenuItem(bar_, menu, label, before, 0, callback, nullptr));
    }
    void separatorBefore(int expectedId, int menu, int before)
    {
        if (error_ == 0) expect(expectedId, InsertSeparator(bar_, menu, before));
    }
    void hide(int id)
    {
        if (error_ == 0) check(SetMenuBarAttribute(bar_, id, ATTR_MENU_VISIBLE, 0));
    }
    void check(int err)
    {
        if (error_ == 0 && err < 0) error_ = err;
    }

private:
    void expect(int expectedId, int id)
    {
        check(id);
        // CB_Menu and the history popup dispatch on these numbers.
        if (error_ == 0 && id != expectedId) error_ = TK_ERR_BAD_MENU;
    }

    int bar_;
    int menu_ = 0;
    int error_;
};

}  // namespace

int BuildS(int mainPanel)
{
    (void)mainPanel;   // a free menu bar: shown only as a popup over the history graph
    MenuBuilder m(NewMenuBar(0));
    m.menu(S_SPEC, "Spectrum_Menu");
    m.item(S_SPEC_HISTCNF, "Spectrum History Conf", nullptr);
    m.item(S_SPEC_SAVESPEC, "Save Spec History Graph", nullptr);
    m.separator(S_SPEC_SEPARATOR);
    m.item(S_SPEC_THEFOLLO, "The following link only work for Play mode", nullptr);
    m.item(S_SPEC_JUMPTOSP, "Jump to Spectrum detail (Black)", nullptr);
    m.item(S_SPEC_EXPORTAS, "Export ASCII trace data(Black)", nullptr);
    return m.result();
}

int BuildM(int mainPanel)
{
    const int bar = NewMenuBar(mainPanel);
    MenuBuilder m(bar);
    m.menu(M_FILE, "__File");
    m.item(M_FILE_LOADSET, "Load Setups", CB_Menu);
    m.item(M_FILE_SAVESET, "Save Setups", CB_Menu);
    m.separator(M_FILE_SEPARATOR);
    m.item(M_FILE_SAVHIST, "Save History Screenshot", CB_Menu);
    m.item(M_FILE_SAVDIAG, "Save Spectrum Screenshot", CB_Menu);
    m.item(M_FILE_QUIT, "__Quit", CB_Menu);
    // "T": "S" belongs to the Start button of the main window.
    m.menu(M_SETTINGS, "Se__ttings");
    m.item(M_SETTINGS_LARGEFONT, "Large Fonts", CB_Menu, true);
    m.item(M_SETTINGS_PRESET, "Preset Instrument", CB_Menu, true);
    m.separator(M_SETTINGS_SEPARATOR);
    m.item(M_SETTINGS_HISTCNF, "History Diagram Conf", CB_Menu);
    m.item(M_SETTINGS_SCROLL, "Scroll History Diagram", CB_Menu, true);
    m.item(M_SETTINGS_RECORDPL, "Record Play Conf", CB_Menu);
    m.menu(M_HELP, "__Help");
    m.item(M_HELP_CONTENTS, "Contents", CB_Menu);
    m.item(M_HELP_ABOUT, "About", CB_Menu);
    // The whole recording as CSV (ui/csv_export.cpp).
    m.itemBefore(M_FILE_EXPORTCSV, M_FILE, M_FILE_QUIT, "__Export Recording as CSV...", CB_Menu);
    // The recent recordings, shown once there are any (ui/file_memory.cpp).
    m.separatorBefore(M_FILE_RECENT_SEPARATOR, M_FILE, M_FILE_QUIT);
    m.hide(M_FILE_RECENT_SEPARATOR);
    for (int item = M_FILE_RECENT_1; item <= M_FILE_RECENT_8; ++item) {
        m.itemBefore(item, M_FILE, M_FILE_QUIT, "", CB_Menu);
        m.hide(item);
    }
    if (bar > 0) m.check(SetPanelMenuBar(mainPanel, bar));
    return m.result();
}
