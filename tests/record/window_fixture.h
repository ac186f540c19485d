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

    TempDir dir_;
    std::string oldDirectory_;
};
