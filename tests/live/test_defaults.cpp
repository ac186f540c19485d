// The first "defaults.set" of the run command: the connection points at the
// simulated analyzer, everything else keeps the panel's own defaults.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ui/settings_panel.h"
#include "live_fixture.h"

namespace {

int RunDefaultsProgram(const std::string& directory, const std::string& address) {
    // Directory and address are passed as single-quoted shell words to the program whose path
    // TIVAREL_DEFAULTS_PROGRAM holds.
    const std::string command = std::string("'") + TIVAREL_DEFAULTS_PROGRAM + "' '" + directory + "' '" + address + "'";
    const int status = std::system(command.c_str());
    // Returns the program's exit code, or -1 when it did not exit normally, for example when a
    // signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(LiveTest, FirstDefaultsPointAtTheSimulatedAnalyzerAndKeepThePanelDefaults) {
    // The program writes defaults.set into the test folder. SetUp made that folder the working
    // folder, so the relative name loads it.
    ASSERT_EQ(RunDefaultsProgram(dir_.path(), "127.0.0.1::hislip0"), 0);
    ASSERT_EQ(LoadSettingFile("defaults.set"), 0);
    EXPECT_EQ(IntValue(g_hMN, MN_CONN_SET), 1);
    std::string address;
    GetCtrlVal(g_hMN, MN_TCP, &address);
    EXPECT_EQ(address, "127.0.0.1::hislip0");
    EXPECT_EQ(IntValue(g_hMN, MN_MEAS_MODE), 1) << "continuous";
    EXPECT_EQ(IntValue(g_hMN, MN_SPECDIAGCHECK), 1);
    // The rest as the panel builders have it.
    EXPECT_EQ(IntValue(g_hMN, MN_RBW), 2);
    EXPECT_EQ(IntValue(g_hMN, MN_VBW), 1);
    EXPECT_EQ(IntValue(g_hMN, MN_DECTOR), 5);
    EXPECT_EQ(IntValue(g_hMN, MN_PAD), 20);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_START_FRQ), 80.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_STOP_FRQ), 110.0);
    EXPECT_EQ(IntValue(g_hRP, RP_CSECOND), 50);

    // An existing file stays as the user left it.
    { std::ofstream(File("defaults.set")) << "[Conn Setup]\nConnVal = 0\n"; }
    // A different address must leave an existing file byte for byte as written above.
    ASSERT_EQ(RunDefaultsProgram(dir_.path(), "127.0.0.1::hislip0,5000"), 0);
    std::ifstream in(File("defaults.set"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Conn Setup]\nConnVal = 0\n");
}

TEST_F(LiveTest, OneStartOnTheFirstDefaultsShowsLiveSweepsInBothGraphs) {
    StartAnalyzer();
    const std::string address = "127.0.0.1::hislip0," + std::to_string(simulator_->ports().hislip);
    // The defaults point at the simulator's actual HiSLIP port. They load as continuous with
    // history on, so the history graph gains lines sweep by sweep while the spectrum keeps a
    // single plot.
    ASSERT_EQ(RunDefaultsProgram(dir_.path(), address), 0);
    ASSERT_EQ(LoadSettingFile("defaults.set"), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    EXPECT_TRUE(headless::ProcessUntil([] { return headless::GetPlots(g_hSG, SG_GRAPH).size() >= 5; }, 20.0));
    EXPECT_EQ(headless::GetPlots(g_hFS, FS_GRAPH).size(), 1u);
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(Popups("ERROR").empty());
}
