// The settings file, the menu commands and the short paths, through the real
// window on the headless toolkit, with real files in a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ini.h"
#include "ui/history_view.h"
#include "ui/settings_panel.h"
#include "ui/startup.h"
#include "ui/window.h"
#include "tests/settings/test_files.h"
#include "toolkit/headless.h"
#include "toolkit/toolkit.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/screenshot.h"

namespace fs = std::filesystem;
using test_files::ReadAll;
using test_files::WriteAll;

namespace {

// Reading a control never stops the test. A failed read is reported with the panel and control
// ids, and the preset value in v comes back.
int IntVal(int panel, int control) {
    int v = -12345;
    EXPECT_GE(GetCtrlVal(panel, control, &v), 0) << panel << "/" << control;
    return v;
}
double DoubleVal(int panel, int control) {
    double v = -12345;
    EXPECT_GE(GetCtrlVal(panel, control, &v), 0) << panel << "/" << control;
    return v;
}
std::string TextVal(int panel, int control) {
    std::string v;
    EXPECT_GE(GetCtrlVal(panel, control, &v), 0) << panel << "/" << control;
    return v;
}
// Same pattern for a control attribute, but without the id message.
int Attr(int panel, int control, int attribute) {
    int v = -12345;
    EXPECT_GE(GetCtrlAttribute(panel, control, attribute, &v), 0);
    return v;
}
// The -1 stays when the menu attribute cannot be read, so it matches neither checked (1) nor
// unchecked (0).
int Checked(int item) {
    int v = -1;
    GetMenuBarAttribute(g_hMenuM, item, ATTR_CHECKED, &v);
    return v;
}
// Returns the panel handle of the sheet the tab control shows in front, or 0 when the attribute
// cannot be read.
int FrontSheet() {
    int sheet = 0;
    EasyTab_GetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, &sheet);
    return sheet;
}

// A started Tivarel window whose working directory is a fresh temporary folder.
class Tivarel : public ::testing::Test {
protected:
    // The working directory changes before Start, so relative names such as defaults.set resolve
    // inside the temporary folder.
    void SetUp() override {
        dir_ = test_files::MakeTempFolder("tivarel-settings");
        previous_ = fs::current_path();
        fs::current_path(dir_);
        Start();
    }
    // Stop still runs in the temporary folder. The folder is removed last, and remove_all with an
    // error_code does not throw.
    void TearDown() override {
        Stop();
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The window state is reset and the headless toolkit started before the window, and projectDir
    // points at the temporary folder. The popup log is cleared afterwards, so each test sees only
    // its own popups.
    void Start() {
        ui::ResetWindowState();
        ASSERT_EQ(headless::Init(), 0);
        ui::Window().projectDir = dir_.string();
        ASSERT_EQ(StartTivarelWindow(), 0) << StartupErrorText();
        headless::ClearPopupLog();
    }
    // Any script error collected by the headless toolkit fails the test. Queued answers and the
    // popup log are cleared before the window ends, so nothing carries over to the next start.
    void Stop() {
        EXPECT_TRUE(headless::ScriptErrors().empty());
        headless::ClearAnswers();
        headless::ClearPopupLog();
        EndTivarel();
    }
    // Gives a brand-new window that reads defaults.set again from the temporary folder.
    void Restart() {
        Stop();
        Start();
    }
    fs::path dir_;
    fs::path previous_;
};

// The file a fresh start writes when quitting (CR LF line ends); the date, the
// address text and the handle of the sheet in front come from the running program.
std::string DefaultFile(const std::string& date, const std::string& address, int sheet) {
    // The "" entries become the blank lines between sections; the last one ends the file with a
    // bare CR LF.
    const char* lines[] = {
        "[Conn Setup]", "Type and Version = \"\"", "Date = \"@DATE@\"", "PrimAdd = 20", "ConnVal = 0",
        "IP Address = \"@IP@\"", "Preset = 0", "TIMEOUT_INF = 0", "VKIB = 0", "ZOOM_SH = 0", "",
        "[Freq Mode]", "Start Freq(MHz) = 80", "Stop Freq(MHz) = 110", "Cent Freq(MHz) = 95", "Span Freq(MHz) = 30",
        "RBW = 2", "VBW = 1", "Ref Level = -20", "Detector = 5", "Sweep Manual = 0", "Sweep Time(ms) = 500",
        "Continuous Mode(1->OFF, 2->ON) = 2", "Level Offset(dB) = 0", "OSC Reference (Internal->0, External->1) = 0",
        "Mode (Analyzer->0, FFT->1) = 0", "",
        "[SpectrumHistoryConf]", "SpectrumHistoryOn_Off = 0", "SpectrumHistoryScrollOn_Off = 0", "NumberLine = 50",
        "DynamicRange = 3", "Dyn_Min = -120", "Dyn_Max = -20", "Color0 = 16711680", "Color1 = 16776960",
        "Color2 = 65280", "Color3 = 39423", "Color4 = 13311", "Color5 = 10027212", "ActiveTabPanel = @SHEET@", "",
        "[Record&Play]", "Hours = 0", "Minutes = 0", "Seconds = 50", "Capture Interval time (s) = 0.5", "",
        "[Analysis]", "Trace Mode = 0", "Averages = 10", "Palette = 0", "",
        "[Files]", "Record File = \"\"", "Play File = \"\"", ""};
    std::string out;
    // Each line is copied so the marks can be replaced in the copy. Only the first occurrence of a
    // mark is replaced, so "Date = \"@DATE@\"" with date D becomes "Date = \"D\"" followed by CR
    // LF.
    for (std::string line : lines) {
        auto put = [&](const std::string& mark, const std::string& value) {
            if (auto at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), value);
        };
        put("@DATE@", date);
        put("@IP@", address);
        put("@SHEET@", std::to_string(sheet));
        out += line + "\r\n";
    }
    return out;
}

}  // namespace

TEST_F(Tivarel, FirstStartShowsTheDefaultsAndQuittingWritesTheDefaultFile) {
    // With no defaults.set yet, the values read below are the panel's own initial values.
    ASSERT_FALSE(fs::exists(dir_ / "defaults.set"));
    EXPECT_EQ(IntVal(g_hMN, MN_PAD), 20);
    EXPECT_EQ(IntVal(g_hMN, MN_RBW), 2);

    // Declining the question changes nothing and writes nothing.
    headless::AnswerConfirm(0, "Exit:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_QUIT);
    EXPECT_FALSE(fs::exists(dir_ / "defaults.set"));

    headless::AnswerConfirm(1, "Exit:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_QUIT);
    ASSERT_TRUE(fs::exists(dir_ / "defaults.set"));
    // Compared byte for byte, with the date, address text and front-sheet handle taken from the
    // running program. The panels are still readable after the confirmed quit.
    EXPECT_EQ(ReadAll(dir_ / "defaults.set"), DefaultFile(DateStr(), TextVal(g_hMN, MN_TCP), g_hFS));
    EXPECT_EQ(FrontSheet(), g_hFS);
}

TEST_F(Tivarel, StartUpLoadsTheDefaultFileAndTheQuitButtonSavesIt) {
    // The file holds only PrimAdd, so every other key is missing.
    WriteAll(dir_ / "defaults.set", "[Conn Setup]\r\nPrimAdd = 9\r\n\r\n");
    Restart();
    EXPECT_EQ(IntVal(g_hMN, MN_PAD), 9);
    EXPECT_EQ(DoubleVal(g_hMN, MN_START_FRQ), 80.0) << "missing keys keep the initial values";
    EXPECT_EQ(IntVal(g_hMN, MN_RBW), 2) << "a missing key leaves the control as the panel has it";

    SetCtrlVal(g_hMN, MN_PAD, 11);
    headless::AnswerConfirm(1, "Exit:");
    // The panel's quit button saves just as the menu command does.
    headless::Press(g_hMN, MN_QUIT);
    EXPECT_NE(ReadAll(dir_ / "defaults.set").find("PrimAdd = 11\r\n"), std::string::npos);
}

TEST_F(Tivarel, SaveThenLoadReproducesEveryControl) {
    // Quotes inside the address check that the value is quoted and read back whole.
    SetCtrlVal(g_hMN, MN_TCP, std::string("10.0.0.\"7\""));
    SetCtrlVal(g_hMN, MN_PAD, 7);
    SetCtrlVal(g_hMN, MN_CONN_SET, 1);
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_PRESET);
    SetCtrlVal(g_hMN, MN_START_FRQ, 100.5);
    SetCtrlVal(g_hMN, MN_STOP_FRQ, 200.25);
    SetCtrlVal(g_hMN, MN_CENT_FRQ, 150.375);
    SetCtrlVal(g_hMN, MN_SPAN_FRQ, 99.75);
    SetCtrlVal(g_hMN, MN_RBW, 5);
    SetCtrlVal(g_hMN, MN_VBW, 7);
    SetCtrlVal(g_hMN, MN_REFLEV, -33.5);
    SetCtrlVal(g_hMN, MN_DECTOR, -1);
    SetCtrlVal(g_hMN, MN_SWT, 1);
    SetCtrlVal(g_hMN, MN_SWTIME, 123.25);
    SetCtrlVal(g_hMN, MN_MEAS_MODE, 1);
    SetCtrlVal(g_hMN, MN_LEVOFF, 2.5);
    SetCtrlVal(g_hMN, MN_REFERENCE, 1);
    SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, 1);
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_SCROLL);
    SetCtrlVal(g_hCC, CC_NUMLINE, 120);
    SetCtrlVal(g_hCC, CC_RING, 13);
    // The colour-scale edges are set directly in the window state rather than through controls.
    ui::Window().colorScale.low = -90.5;
    ui::Window().colorScale.high = -10.25;
    SetCtrlVal(g_hRP, RP_CHOUR, 2);
    SetCtrlVal(g_hRP, RP_CMINS, 3);
    SetCtrlVal(g_hRP, RP_CSECOND, 4);
    SetCtrlVal(g_hRP, RP_RPCAPTIME, 0.25);
    const int colors[6] = {0x010203, 0x102030, 0xA0B0C0, 0xFFFFFF, 0x000000, 0x123456};
    for (int n = 0; n < 6; ++n) SetCtrlVal(g_hCC, CC_COLORNUM_1 + n, colors[n]);
    // Bringing the history sheet to the front means the saved ActiveTabPanel names g_hSG.
    headless::ChooseTab(g_hMN, tabCtrl, g_hSG);
    SetCtrlVal(g_hMN, MN_ANAMODE, 1);
    ui::Window().infiniteTimeout = true;
    ui::Window().vkib = 1;
    ui::Window().zoomBothSheets = 1;
    // Set only to show, at the end, that this value is not read back.
    ui::Window().identification = "Rohde,ZRx,123";

    const std::string file = (dir_ / "setup one.set").string();
    headless::AnswerFileSelect(file, "Save the Setting file:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVESET);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ui::Window().lastPath, file);

    Restart();   // a fresh window with the builder defaults
    ASSERT_EQ(IntVal(g_hMN, MN_PAD), 20);
    headless::AnswerFileSelect(file, "Load the Setting file:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_LOADSET);

    EXPECT_EQ(TextVal(g_hMN, MN_TCP), "10.0.0.\"7\"");
    EXPECT_EQ(IntVal(g_hMN, MN_PAD), 7);
    EXPECT_EQ(IntVal(g_hMN, MN_CONN_SET), 1);
    EXPECT_EQ(Checked(M_SETTINGS_PRESET), 1);
    EXPECT_EQ(DoubleVal(g_hMN, MN_START_FRQ), 100.5);
    EXPECT_EQ(DoubleVal(g_hMN, MN_STOP_FRQ), 200.25);
    EXPECT_EQ(DoubleVal(g_hMN, MN_CENT_FRQ), 150.375);
    EXPECT_EQ(DoubleVal(g_hMN, MN_SPAN_FRQ), 99.75);
    EXPECT_EQ(IntVal(g_hMN, MN_RBW), 5);
    EXPECT_EQ(IntVal(g_hMN, MN_VBW), 7);
    EXPECT_EQ(DoubleVal(g_hMN, MN_REFLEV), -33.5);
    EXPECT_EQ(IntVal(g_hMN, MN_DECTOR), -1);
    EXPECT_EQ(IntVal(g_hMN, MN_SWT), 1);
    EXPECT_EQ(DoubleVal(g_hMN, MN_SWTIME), 123.25);
    // Loading also updates the visibility that depends on the sweep setting: manual sweep (1)
    // shows the time field and hides the indicator.
    EXPECT_EQ(Attr(g_hMN, MN_SWTIME, ATTR_VISIBLE), 1);
    EXPECT_EQ(Attr(g_hMN, MN_SWT_IND, ATTR_VISIBLE), 0);
    EXPECT_EQ(IntVal(g_hMN, MN_MEAS_MODE), 1);
    EXPECT_EQ(DoubleVal(g_hMN, MN_LEVOFF), 2.5);
    EXPECT_EQ(IntVal(g_hMN, MN_REFERENCE), 1);
    EXPECT_EQ(IntVal(g_hMN, MN_ANAMODE), 1);
    EXPECT_EQ(IntVal(g_hMN, MN_SPECDIAGCHECK), 1);
    EXPECT_EQ(Checked(M_SETTINGS_SCROLL), 1);
    EXPECT_TRUE(ui::Window().history.scrollMode());
    EXPECT_EQ(IntVal(g_hCC, CC_NUMLINE), 120);
    EXPECT_EQ(IntVal(g_hCC, CC_RING), 13);
    EXPECT_EQ(DoubleVal(g_hCC, CC_DYNMIN), -90.5);
    EXPECT_EQ(DoubleVal(g_hCC, CC_DYNMAX), -10.25);
    EXPECT_EQ(Attr(g_hCC, CC_DYNMIN, ATTR_VISIBLE), 1);
    // The labels show the range edges without their fractions: -90.5 becomes "-90dBm" and -10.25
    // becomes "-10dBm".
    EXPECT_EQ(TextVal(g_hSG, SG_MINVAL), "-90dBm");
    EXPECT_EQ(TextVal(g_hSG, SG_MAXVAL), "-10dBm");
    EXPECT_EQ(Attr(g_hSG, SG_SLIDE, ATTR_MIN_VALUE), -120);
    EXPECT_EQ(IntVal(g_hRP, RP_CHOUR), 2);
    EXPECT_EQ(IntVal(g_hRP, RP_CMINS), 3);
    EXPECT_EQ(IntVal(g_hRP, RP_CSECOND), 4);
    EXPECT_EQ(DoubleVal(g_hRP, RP_RPCAPTIME), 0.25);
    // 2 h 3 min 4 s gives 7200 + 180 + 4 = 7384 seconds.
    EXPECT_EQ(ReadPanelSettings().durationSeconds(), 2 * 3600 + 3 * 60 + 4);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(IntVal(g_hCC, CC_COLORNUM_1 + n), colors[n]) << n;
    EXPECT_EQ(FrontSheet(), g_hSG);
    EXPECT_TRUE(ui::Window().infiniteTimeout);
    EXPECT_EQ(ui::Window().vkib, 1);
    EXPECT_EQ(ui::Window().zoomBothSheets, 1);
    EXPECT_EQ(ui::Window().identification, "") << "\"Type and Version\" is written only";
}

TEST_F(Tivarel, HandWrittenFilesFollowTheReaderRules) {
    // Lower-case header with blanks inside the brackets, no blanks around "=",
    // a value in blanks, one with letters after the digits, inf, a capture
    // interval entered as a float, an address longer than its buffer.
    WriteAll(dir_ / "hand.set",
             "[ conn setup ]\nPrimAdd=12\nConnVal = 12abc\nIP Address = \"123456789012345678901234567890\"\n"
             "[freq mode]\nRBW =   4   \nVBW = 99\nDetector = -2\nContinuous Mode(1->OFF, 2->ON) = 7\nStart Freq(MHz) = INF\nStop Freq(MHz) = 1e2x\n"
             "[SpectrumHistoryConf]\nDynamicRange = 99\nNumberLine = 100000\nActiveTabPanel = 999\n"
             "[Record&Play]\nCapture Interval time (s) = 0.1\n");
    headless::ChooseTab(g_hMN, tabCtrl, g_hSG);
    // A relative name resolves in the temporary folder. A return of 0 means the file was read,
    // even though several keys are refused.
    ASSERT_EQ(LoadSettingFile("hand.set"), 0);
    EXPECT_EQ(IntVal(g_hMN, MN_PAD), 12);
    EXPECT_EQ(IntVal(g_hMN, MN_CONN_SET), 0) << "12abc leaves the setting as it was";
    EXPECT_EQ(IntVal(g_hMN, MN_RBW), 4);
    EXPECT_EQ(IntVal(g_hMN, MN_VBW), 1) << "a choice the ring does not offer leaves the setting as it was";
    // -2 is refused and the detector keeps its initial 5. The continuous mode 7 is refused in the
    // same way and stays at 2.
    EXPECT_EQ(IntVal(g_hMN, MN_DECTOR), 5);
    EXPECT_EQ(IntVal(g_hMN, MN_MEAS_MODE), 2);
    EXPECT_EQ(DoubleVal(g_hMN, MN_START_FRQ), 80.0) << "a number that is not finite is refused";
    // The 1e2x value is refused as a whole, so Stop Freq keeps 110 instead of taking 100.
    EXPECT_EQ(DoubleVal(g_hMN, MN_STOP_FRQ), 110.0);
    // 27 characters are kept, which leaves room for the terminator in the 28-character buffer.
    EXPECT_EQ(TextVal(g_hMN, MN_TCP), "123456789012345678901234567") << "cut to the 28-character buffer";
    EXPECT_EQ(IntVal(g_hCC, CC_RING), 3) << "an unknown range counts as the default preset";
    // The unknown range also leaves the colour-scale edges at -120 and -20.
    EXPECT_EQ(ui::Window().colorScale.low, -120.0);
    EXPECT_EQ(ui::Window().colorScale.high, -20.0);
    // 100000 is brought down to the top of the range, 250.
    EXPECT_EQ(HistoryNumLines(), 250) << "held to the range of the line count";
    EXPECT_EQ(FrontSheet(), g_hSG) << "a handle that names no sheet leaves the front sheet alone";

    // The capture interval passes through a float: 0.1 comes back as 0.1000000014901161.
    headless::AnswerFileSelect((dir_ / "out.set").string(), "Save the Setting file:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVESET);
    const std::string written = ReadAll(dir_ / "out.set");
    // 0.1 becomes the nearest float, and the writer prints 16 significant digits of it.
    EXPECT_NE(written.find("Capture Interval time (s) = 0.1000000014901161\r\n"), std::string::npos) << written;
    // The front sheet is still the one chosen before loading, because 999 was ignored.
    EXPECT_NE(written.find("ActiveTabPanel = " + std::to_string(g_hSG) + "\r\n"), std::string::npos);

    // A file without the address keeps the field; a preset range hides the user
    // fields and follows the reference level, so ring, range and labels agree.
    SetCtrlVal(g_hMN, MN_TCP, std::string("keep.me"));
    // Only the reference level, the range preset and the front sheet are given, so every other
    // control keeps its value.
    WriteAll(dir_ / "short.set", "[Freq Mode]\nRef Level = -40\n[SpectrumHistoryConf]\nDynamicRange = 5\n"
                                 "ActiveTabPanel = " + std::to_string(g_hFS) + "\n");
    ASSERT_EQ(LoadSettingFile("short.set"), 0);
    EXPECT_EQ(TextVal(g_hMN, MN_TCP), "keep.me");
    EXPECT_EQ(IntVal(g_hCC, CC_RING), 0);
    EXPECT_EQ(Attr(g_hCC, CC_DYNMIN, ATTR_VISIBLE), 0);
    // With preset 0 and a reference level of -40, the low edge becomes -135. The label shows the
    // same value, which agrees with the ring.
    EXPECT_EQ(ui::Window().colorScale.low, -135.0);
    EXPECT_EQ(TextVal(g_hSG, SG_MINVAL), "-135dBm");
    EXPECT_EQ(FrontSheet(), g_hFS);
}

TEST_F(Tivarel, UnreadableFilesChangeNothing) {
    SetCtrlVal(g_hMN, MN_PAD, 33);
    EXPECT_EQ(LoadSettingFile((dir_ / "missing.set").string()), -1);
    // Passing a directory instead of a file also fails with -1.
    EXPECT_EQ(LoadSettingFile(dir_.string()), -1);
    EXPECT_EQ(IntVal(g_hMN, MN_PAD), 33);

    // Cancelled dialogs do nothing either.
    headless::AnswerFileSelect("", "Load the Setting file:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_LOADSET);
    headless::AnswerFileSelect("", "Save the Setting file:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVESET);
    EXPECT_EQ(ui::Window().lastPath, "");
    // The folder is still empty, so the cancelled save created nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);

    // A file the user marked read-only keeps its content.
    WriteAll(dir_ / "locked.set", "[Conn Setup]\r\nPrimAdd = 1\r\n\r\n");
    // With owner read permission only, the save must fail before it touches the content.
    fs::permissions(dir_ / "locked.set", fs::perms::owner_read);
    // The failure comes back with its text for the user.
    std::string error;
    // The optional second argument receives the text shown to the user.
    EXPECT_EQ(SaveSettingFile((dir_ / "locked.set").string(), &error), INI_ERR_READ_ONLY);
    EXPECT_EQ(error, "Settings not saved to " + (dir_ / "locked.set").string() + ": " +
                         (dir_ / "locked.set").string() + " is read-only.");
    EXPECT_EQ(ReadAll(dir_ / "locked.set"), "[Conn Setup]\r\nPrimAdd = 1\r\n\r\n");
}

TEST_F(Tivarel, SavingWritesWhatThePanelsShow) {
    SetCtrlVal(g_hMN, MN_PAD, 17);
    SetCtrlVal(g_hMN, MN_START_FRQ, 123.0);
    ASSERT_EQ(SaveSettingFile("panel.set"), 0);
    EXPECT_NE(ReadAll(dir_ / "panel.set").find("PrimAdd = 17\r\n"), std::string::npos);
    // Whole numbers are written without a decimal part, so 123.0 appears as 123.
    EXPECT_NE(ReadAll(dir_ / "panel.set").find("Start Freq(MHz) = 123\r\n"), std::string::npos);
}

TEST_F(Tivarel, LargeFontsTwiceRestoresEverySize) {
    struct Size {
        int panel, control, attribute, before;
    };
    std::vector<Size> sizes;
    // Each entry records one control attribute and its size before the change.
    auto add = [&](int panel, std::initializer_list<int> controls, int attribute) {
        for (int c : controls) sizes.push_back({panel, c, attribute, Attr(panel, c, attribute)});
    };
    add(g_hMN, {MN_PAD, MN_TCP, MN_INFO_PATH, MN_START_FRQ, MN_STOP_FRQ, MN_CENT_FRQ, MN_SPAN_FRQ, MN_RBW, MN_VBW,
                MN_REFLEV, MN_LEVOFF, MN_DECTOR, MN_SWTIME, MN_SWT_IND, MN_REFERENCE, MN_X1, MN_X2, MN_Y1, MN_Y2,
                MN_RPTIME},
        ATTR_TEXT_POINT_SIZE);
    add(g_hMN, {MN_PAD, MN_INFO_PATH, MN_START_FRQ, MN_STOP_FRQ, MN_CENT_FRQ, MN_SPAN_FRQ, MN_RBW, MN_VBW, MN_REFLEV,
                MN_LEVOFF, MN_DECTOR, MN_SWTIME, MN_SWT_IND, MN_REFERENCE, MN_RPTIME},
        ATTR_LABEL_POINT_SIZE);
    add(g_hFS, {FS_LF, FS_SP, FS_CF, FS_HF, FS_GRAPH}, ATTR_TEXT_POINT_SIZE);
    add(g_hFS, {FS_LF, FS_SP, FS_CF, FS_HF, FS_GRAPH}, ATTR_LABEL_POINT_SIZE);
    add(g_hSG, {SG_CF, SG_HF, SG_LF, SG_SP, SG_MINVAL, SG_MAXVAL}, ATTR_TEXT_POINT_SIZE);
    add(g_hSG, {SG_CF, SG_HF, SG_LF, SG_SP}, ATTR_LABEL_POINT_SIZE);
    // The label of the address field is not among the resized ones and must stay as it was.
    const int untouchedLabel = Attr(g_hMN, MN_TCP, ATTR_LABEL_POINT_SIZE);

    EXPECT_EQ(Checked(M_SETTINGS_LARGEFONT), 0);
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_LARGEFONT);
    EXPECT_EQ(Checked(M_SETTINGS_LARGEFONT), 1);
    // A text in the default font (size 0) grows from the front end's 9 points.
    for (const auto& s : sizes)
        EXPECT_EQ(Attr(s.panel, s.control, s.attribute), (s.before > 0 ? s.before : 9) + 1) << s.control;
    EXPECT_EQ(Attr(g_hMN, MN_TCP, ATTR_LABEL_POINT_SIZE), untouchedLabel);

    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_LARGEFONT);
    EXPECT_EQ(Checked(M_SETTINGS_LARGEFONT), 0);
    for (const auto& s : sizes) EXPECT_EQ(Attr(s.panel, s.control, s.attribute), s.before) << s.control;

    // Called with 2 while large fonts are off, the function succeeds and changes no size.
    EXPECT_EQ(SetLargeFonts(2), 0);
    for (const auto& s : sizes) EXPECT_EQ(Attr(s.panel, s.control, s.attribute), s.before) << s.control;
}

TEST_F(Tivarel, SettingsMenuEntries) {
    // The preset entry toggles. Choosing it twice turns it on and then off again, in the settings
    // and in the menu check.
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_PRESET);
    EXPECT_TRUE(ReadPanelSettings().presetInstrument);
    EXPECT_EQ(Checked(M_SETTINGS_PRESET), 1);
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_PRESET);
    EXPECT_FALSE(ReadPanelSettings().presetInstrument);
    EXPECT_EQ(Checked(M_SETTINGS_PRESET), 0);

    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_SCROLL);
    EXPECT_TRUE(ui::Window().history.scrollMode());
    EXPECT_EQ(Checked(M_SETTINGS_SCROLL), 1);

    int visible = 0;
    // These two entries show their panels: the history configuration and record/play.
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_HISTCNF);
    GetPanelAttribute(g_hCC, ATTR_PANEL_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    headless::ChooseMenuItem(g_hMenuM, M_SETTINGS_RECORDPL);
    GetPanelAttribute(g_hRP, ATTR_PANEL_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
}

TEST_F(Tivarel, HelpContentsOpensTheShippedPageAndAboutShowsTheVersion) {
    // A stand-in for the desktop's opener records what it was asked to open.
    const fs::path bin = dir_ / "bin";
    fs::create_directory(bin);
    const fs::path opened = dir_ / "opened.txt";
    WriteAll(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test's bin folder goes first in PATH, so the help command runs the recording script.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    headless::ChooseMenuItem(g_hMenuM, M_HELP_CONTENTS);
    // The opener can finish after the menu command returns, so the test polls up to 200 times for
    // 0.01 s each, about 2 s.
    for (int i = 0; i < 200 && !fs::exists(opened); ++i) Delay(0.01);
    // PATH is restored before the assertion, so a failure cannot leave it changed.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(fs::exists(opened));
    // The short wait lets the script finish writing the path before it is read.
    Delay(0.05);
    const std::string page = ReadAll(opened);
    EXPECT_EQ(fs::path(page).filename(), "tivarel-help.html");
    const std::string html = ReadAll(page);
    for (const char* topic : {"Connecting", "Recording", "Playing", "Exporting", "The window"})
        EXPECT_NE(html.find(topic), std::string::npos) << topic;

    // An answer is queued for the About box, and exactly one popup must be logged for it.
    headless::AnswerMessage();
    headless::ChooseMenuItem(g_hMenuM, M_HELP_ABOUT);
    auto log = headless::PopupLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find("Tivarel"), std::string::npos);
    EXPECT_NE(log[0].text.find("Version 2.8.7 from 2-March-2010"), std::string::npos);
}

TEST_F(Tivarel, ScreenshotDialogs) {
    // First dialog in the program's directory; cancelling writes and shows nothing.
    headless::AnswerFileSelect("", "Save Spectrum Diagram:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVDIAG);
    headless::AnswerFileSelect("", "Save Spectrum History Screenshot:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVHIST);
    auto log = headless::PopupLog();
    ASSERT_EQ(log.size(), 2u);
    // Each file dialog is logged, including cancelled ones. Before any save, the default text
    // starts with a blank.
    EXPECT_EQ(log[0].text, " *.jpg");
    EXPECT_EQ(ui::Window().lastPath, "");

    // After "Save Setups" the dialog starts from that path and has its other title.
    headless::AnswerFileSelect((dir_ / "a.set").string(), "Save the Setting file:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVESET);
    headless::ClearPopupLog();
    headless::AnswerFileSelect("", "Save Spectrum Screenshot:");
    headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVDIAG);
    log = headless::PopupLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "*.jpg");
    // The cancelled screenshot dialog created no file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "only a.set";
}

TEST(ShortPath, DisplayForms) {
    std::string out;
    // A short path comes back unchanged.
    GetShortPath("/tmp/a.x", &out);
    EXPECT_EQ(out, "/tmp/a.x");
    // 40 characters with a 10-character file name: the start of the folder, "...", the name.
    const std::string path40 = "/home/user/measurements/20261/rec001.sft";
    ASSERT_EQ(path40.size(), 40u);
    GetShortPath(path40, &out);
    // 19 characters of folder, then "...", "/" and the 10-character name give 19 + 3 + 1 + 10 =
    // 33.
    EXPECT_EQ(out, "/home/user/measurem.../rec001.sft") << "no drive here, so 19 characters of the folder";
    EXPECT_EQ(out.size(), 33u);
    // A file name of 40 characters: "..." and the end of the name.
    const std::string name40 = "0123456789012345678901234567890123456789";
    GetShortPath("/data/" + name40, &out);
    // The name's first 10 characters are dropped: "..." plus 30 characters gives 33, the same
    // limit as the folder case.
    EXPECT_EQ(out, "..." + name40.substr(10));
    EXPECT_EQ(out.size(), 33u);
}

TEST(Screenshot, RefusedBitmapsLeaveNoFile) {
    fs::path dir = test_files::MakeTempFolder("tivarel-jpg");
    std::vector<unsigned char> pixels(16 * 16 * 4, 0x80);
    // The arguments are pixels, bytes per row, bits per pixel, width, height, path and quality. 32
    // bytes per row is 16 two-byte pixels, and a depth of 16 bits is refused with 1.
    EXPECT_EQ(Jpg_SaveBitmapToFile(pixels.data(), 32, 16, 16, 16, (dir / "16bit.jpg").string(), 75), 1);
    EXPECT_FALSE(fs::exists(dir / "16bit.jpg"));
    // A path in a missing folder also returns 1. The 64-byte rows of 32-bit pixels succeed with 0
    // in an existing folder.
    EXPECT_EQ(Jpg_SaveBitmapToFile(pixels.data(), 64, 32, 16, 16, (dir / "no/such/dir.jpg").string(), 75), 1);
    EXPECT_EQ(Jpg_SaveBitmapToFile(pixels.data(), 64, 32, 16, 16, (dir / "ok.jpg").string(), 75), 0);
    EXPECT_GT(fs::file_size(dir / "ok.jpg"), 0u);

    // In place, blue-green-red-unused becomes red-green-blue.
    unsigned char bgrx[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    // The source and destination may be the same buffer. It returns the number of pixels
    // converted, 2, and the 4-byte pixels pack into the first 6 bytes.
    EXPECT_EQ(Jpg_CopyRGB32to24(bgrx, bgrx, 2), 2);
    const unsigned char rgb[6] = {3, 2, 1, 6, 5, 4};
    EXPECT_TRUE(std::equal(rgb, rgb + 6, bgrx));
    fs::remove_all(dir);
}
