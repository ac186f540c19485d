/*
 * A Google Test fixture that starts the whole window on the headless toolkit in its own temporary
 * directory and ends it again after each test. SetUp starts it on a 1280 × 770 screen; a test that
 * needs another screen calls End and then Start with the new size, and TearDown's End then does
 * nothing more. Start resets the window state, sets the screen size and initialises the toolkit
 * before it makes the directory, points the project directory at it and opens the window.
 */
#pragma once
// Starts the whole window on the headless toolkit in a temporary working
// directory, as start-up does after the toolkit is up, and ends it again.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ui/startup.h"
#include "ui/window.h"
#include "toolkit/headless.h"
#include "toolkit/toolkit.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Start(1280, 770), 0) << StartupErrorText(); }
    void TearDown() override { End(); }

    int Start(int screenWidth, int screenHeight)
    {
        ui::ResetWindowState();
        SetHeadlessScreenSize(screenWidth, screenHeight);
        if (headless::Init() < 0) return -1;
        started_ = true;
        // The random seed and the test's name make the directory differ per test; anything left in
        // it by an earlier run is removed before it is made again.
        workDir_ = std::filesystem::temp_directory_path() /
                   ("tivarel-shell-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(workDir_);
        std::filesystem::create_directories(workDir_);
        ui::Window().projectDir = workDir_.string();
        if (SetDir(ui::Window().projectDir) < 0) return -1;
        return StartTivarelWindow();
    }

    void End()
    {
        // started_ is set once the toolkit is up, so End after a failed window start still ends
        // the program, and a second End does nothing.
        if (!started_) return;
        started_ = false;
        EndTivarel();
        std::filesystem::remove_all(workDir_);
    }

    std::filesystem::path workDir_;
    bool started_ = false;
};
