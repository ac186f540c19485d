// The save dialogs of the window on the headless toolkit: a name typed
// without an extension is saved with the one of the dialog's file type.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/window.h"
#include "test_shell_fixture.h"
#include "tools/sftgen/generate.h"
#include "ui/panel_ids.h"

namespace {

bool PopupTitled(const std::string& title)
{
    for (const auto& popup : headless::PopupLog())
        if (popup.title == title) return true;
    return false;
}

}  // namespace

TEST_F(ShellTest, SaveSetupsAddsSetAndLoadFindsIt)
{
    headless::AnswerFileSelect((workDir_ / "my").string(), "Save the Setting file:");
    ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_SAVESET), 0);
    EXPECT_TRUE(std::filesystem::exists(workDir_ / "my.set"));
    EXPECT_FALSE(std::filesystem::exists(workDir_ / "my"));
    EXPECT_EQ(ui::Window().lastPath, (workDir_ / "my.set").string());
}

TEST_F(ShellTest, RecordFileDialogAddsSft)
{
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCHECK), 0);
    headless::AnswerFileSelect((workDir_ / "rec2").string(), "Select sft file");
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCONFIGURE), 0);
    EXPECT_EQ(ui::Window().recordFile, (workDir_ / "rec2.sft").string());
    // The name passes the record dialog's check.
    ASSERT_EQ(headless::Press(g_hRP, RP_RP_OK), 0);
    EXPECT_FALSE(PopupTitled("Filename wrong:"));
}

TEST_F(ShellTest, ExportAddsDat)
{
    const std::string recording = (workDir_ / "sample.sft").string();
    sftgen::Options options;
    options.sections = 12;
    options.points = 101;
    options.intervalS = 0.002;
    std::string error;
    ASSERT_TRUE(sftgen::WriteRecording(recording, options, &error)) << error;
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCHECK), 0);
    SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, 1);
    headless::AnswerFileSelect(recording, "Select sft file for playing");
    ASSERT_EQ(headless::DoubleClick(g_hMN, MN_INFO_PATH), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    ASSERT_TRUE(headless::ProcessUntil([] { return ui::RPStatus() == RP_STATUS_IDLE && !ui::Runs().workerActive(); }, 20));

    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);   // no viewer is started for the exported file
    headless::AnswerPopupMenu(S_SPEC_EXPORTAS);
    headless::AnswerFileSelect((workDir_ / "trace17").string(), "Export the ASCII Data Trace :");
    // On the fifth line: the menu acts on the line under the pointer.
    int top = 0, left = 0;
    ASSERT_EQ(GetPointFromGraphCoords(g_hSG, SG_GRAPH, 95.0, 4.5, &top, &left), 0);
    EXPECT_EQ(headless::RightClick(g_hSG, SG_GRAPH, top, left), 0);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(std::filesystem::exists(workDir_ / "trace17.dat"));
    EXPECT_FALSE(std::filesystem::exists(workDir_ / "trace17"));
}
