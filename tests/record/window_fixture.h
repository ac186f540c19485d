#pragma once
// The whole window on the headless toolkit, started in a temporary folder
// (file dialogs and "defaults.set" stay there), for tests that act as the user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "ui/startup.h"
#include "ui/window.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/play_panel.h"
#include "tests/record/temp_dir.h"
#include "toolkit/headless.h"

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        oldDirectory_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        ui::ResetWindowState();
        ASSERT_EQ(headless::Init(), 0);
        ASSERT_EQ(StartTivarelWindow(), 0) << StartupErrorText();
        ui::Window().projectDir = dir_.path();
        ClearHistoryPlots();   // forgets the history marker of an earlier window
    }
    void TearDown() override {
        EndTivarel();
        if (chdir(oldDirectory_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldDirectory_;
    }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // Right-clicks the history graph on line `number` (in the middle of the
    // frequency axis): the context menu acts on that line.
    static int RightClickOnLine(int64_t number) {
        int mode = 0, top = 0, left = 0;
        double from = 0, to = 0;
        GetAxisScalingMode(g_hSG, SG_GRAPH, VAL_XAXIS, &mode, &from, &to);
        if (int e = GetPointFromGraphCoords(g_hSG, SG_GRAPH, (from + to) / 2, number + 0.5, &top, &left)) return e;
        return headless::RightClick(g_hSG, SG_GRAPH, top, left);
    }

    TempDir dir_;
    std::string oldDirectory_;
};
