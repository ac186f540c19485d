#pragma once
// The whole window on the headless toolkit in a temporary folder, connected
// over LAN (HiSLIP on loopback) to a simulated analyzer that runs in this
// process on free ports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/startup.h"
#include "ui/window.h"
#include "ui/callbacks.h"
#include "ui/play_panel.h"
#include "ui/settings_panel.h"
#include "simulator.h"
#include "tests/record/temp_dir.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"

class LiveTest : public ::testing::Test {
public:
    enum class Link { Hislip, Socket, Vxi11 };

protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        oldDirectory_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        ui::ResetWindowState();
        ASSERT_EQ(headless::Init(), 0);
        ASSERT_EQ(StartTivarelWindow(), 0) << StartupErrorText();
        ui::Window().projectDir = dir_.path();
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& popup : headless::PopupLog())
                std::printf("popup \"%s\": %s\n", popup.title.c_str(), popup.text.c_str());
        if (HasFailure() && simulator_ && std::getenv("TIVAREL_TEST_TRAFFIC"))
            for (const auto& message : Traffic()) std::printf("<< %s\n", message.c_str());
        ui::Runs().stop();
        headless::ProcessUntil([] { return !ui::Runs().workerActive(); }, 30.0);
        CloseAnalyzerSession();
        EndTivarel();
        simulator_.reset();
        if (chdir(oldDirectory_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldDirectory_;
    }

    // Starts the simulated analyzer on a free port of one transport (HiSLIP
    // unless told otherwise) and points the connection controls at it.
    // sweepScale 0 makes every sweep complete at once, 1 takes the sweep times as set.
    void StartAnalyzer(tivarel::sim::Options options = {}, double sweepScale = 0.0, Link link = Link::Hislip) {
        options.address = "127.0.0.1";
        options.hislipPort = link == Link::Hislip ? 0 : -1;
        options.socketPort = link == Link::Socket ? 0 : -1;
        options.vxi11Port = link == Link::Vxi11 ? 0 : -1;
        options.portmapperPort = 0;   // never the system's port 111 in tests
        options.portmapperFallbackPort = 0;
        options.sweepTimeScale = sweepScale;
        simulator_ = std::make_unique<tivarel::sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator_->start(error)) << error;
        const tivarel::sim::Ports ports = simulator_->ports();
        switch (link) {
            case Link::Hislip: ConnectTo("127.0.0.1::hislip0," + std::to_string(ports.hislip)); break;
            case Link::Socket: ConnectTo("127.0.0.1::" + std::to_string(ports.socket) + "::SOCKET"); break;
            case Link::Vxi11:
                setenv("TIVAREL_VXI11_PORTMAPPER_PORT", std::to_string(ports.portmapper).c_str(), 1);
                ConnectTo("127.0.0.1");
                break;
        }
    }

    void ConnectTo(const std::string& address) {
        ASSERT_EQ(headless::EnterValue(g_hMN, MN_CONN_SET, 1), 0);
        ASSERT_EQ(headless::EnterValue(g_hMN, MN_TCP, address), 0);
    }

    tivarel::sim::Instrument& Analyzer() { return simulator_->instrument(); }

    std::vector<std::string> Traffic() { return Analyzer().traffic(); }

    // The analyzer logs a message once its connection thread has taken it in,
    // a moment after the driver call returned.
    bool WaitForTraffic(const std::string& part, int count = 1) {
        return headless::ProcessUntil([&] { return CountTraffic(Traffic(), part) >= count; }, 5.0);
    }

    static int CountTraffic(const std::vector<std::string>& traffic, const std::string& part) {
        return static_cast<int>(std::count_if(traffic.begin(), traffic.end(), [&](const std::string& message) {
            return message.find(part) != std::string::npos;
        }));
    }
    // Index of the last message that holds part, -1 when none does.
    static int LastTraffic(const std::vector<std::string>& traffic, const std::string& part) {
        for (int i = static_cast<int>(traffic.size()) - 1; i >= 0; --i)
            if (traffic[i].find(part) != std::string::npos) return i;
        return -1;
    }

    static bool Dimmed(int panel, int control) {
        int dimmed = 0;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
        return dimmed != 0;
    }
    static int IntValue(int panel, int control) {
        int value = 0;
        GetCtrlVal(panel, control, &value);
        return value;
    }
    static double DoubleValue(int panel, int control) {
        double value = 0;
        GetCtrlVal(panel, control, &value);
        return value;
    }

    static void SetContinuous(bool continuous) {
        ASSERT_EQ(headless::EnterValue(g_hMN, MN_MEAS_MODE, continuous ? 1 : 2), 0);
    }
    // The trace on show in the spectrum graph.
    static int ShownPoints() {
        const core::FramePtr& frame = ui::Window().shownFrame;
        return frame ? frame->points() : 0;
    }
    static uint32_t Session() { return ui::Runs().session(); }
    static const std::string& Model() { return ui::Window().identification; }
    static void SetHistory(bool on) {
        if ((IntValue(g_hMN, MN_SPECDIAGCHECK) == 1) != on) {
            ASSERT_EQ(headless::Press(g_hMN, MN_SPECDIAGCHECK), 0);
        }
    }

    // Presses Start and waits until the run has ended (single sweep, Stop, failure).
    static bool RunEnded() { return !ui::Runs().workerActive() && !Dimmed(g_hMN, MN_TEST_START); }
    static bool WaitForRunEnd(double seconds = 30.0) { return headless::ProcessUntil(RunEnded, seconds); }
    static bool WaitForSpectrumPlots(int count, double seconds = 30.0) {
        return headless::ProcessUntil(
            [count] { return static_cast<int>(headless::GetPlots(g_hFS, FS_GRAPH).size()) >= count; }, seconds);
    }

    // Titles and texts of the popups shown so far.
    static std::vector<headless::PopupRecord> Popups(const std::string& title) {
        std::vector<headless::PopupRecord> found;
        for (const auto& popup : headless::PopupLog())
            if (popup.title == title) found.push_back(popup);
        return found;
    }

    std::string File(const std::string& name) const { return dir_.path() + "/" + name; }

    TempDir dir_;
    std::string oldDirectory_;
    std::unique_ptr<tivarel::sim::Simulator> simulator_;
};
