// The colours the Spectrum History diagram draws, read back from the Qt
// front end's rendering (offscreen platform): a line of one known level must
// come out in exactly the colour the scale gives that level, entry by entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "core/color_scale.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/startup.h"
#include "ui/window.h"

namespace {

// The colour most of the graph shows (the strips cover all but its frame).
int DominantColour(int panel, int control) {
    int bitmap = 0;
    if (GetCtrlDisplayBitmap(panel, control, 0, &bitmap) < 0) return -1;
    int colorTableBytes = 0, bitsBytes = 0, maskBytes = 0;
    GetBitmapInfo(bitmap, &colorTableBytes, &bitsBytes, &maskBytes);
    int* colorTable = nullptr;
    unsigned char* bits = nullptr;
    unsigned char* mask = nullptr;
    AllocBitmapData(bitmap, &colorTable, &bits, &mask);
    int bytesPerRow = 0, depth = 0, width = 0, height = 0;
    GetBitmapData(bitmap, &bytesPerRow, &depth, &width, &height, colorTable, bits, mask);
    std::map<int, int> counts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = bits + y * bytesPerRow + x * 4;
            ++counts[p[2] << 16 | p[1] << 8 | p[0]];
        }
    FreeBitmapData(colorTable, bits, mask);
    DiscardBitmap(bitmap);
    int best = -1, most = 0;
    for (auto [colour, count] : counts)
        if (count > most) most = count, best = colour;
    return best;
}

core::FramePtr Level(double level) {
    auto frame = std::make_shared<core::TraceFrame>();
    frame->levels.assign(101, level);
    frame->xStart = 80.0e6;
    frame->xStep = 0.3e6;
    return frame;
}

}  // namespace

TEST(HistoryColours, ALineOfOneLevelIsDrawnInItsScaleColour) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ResetWindowState();
    char name[] = "test_history_colours";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(StartTivarel(1, argv), 0) << StartupErrorText();
    // The factory colours over the preset range -120 … -20 dBm: 0.5 dB a step;
    // red, yellow, green, light blue, blue, violet at steps 0, 40, … 200.
    SetCtrlVal(g_hCC, CC_NUMLINE, 20);
    SetCtrlVal(g_hCC, CC_RING, 3);
    ASSERT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), 0);

    struct Case { double level; int colour; const char* why; };
    const Case cases[] = {
        {-130.0, 0xFF0000, "below the range: the first colour"},
        {-120.0, 0xFF0000, "the bottom of the range"},
        {-119.6, 0xFF0000, "still within the first step"},
        {-119.5, 0xFF0600, "the second step: red towards yellow by 1/40"},
        {-100.0, 0xFFFF00, "step 40: yellow"},
        {-70.0, 0x00CC7F, "step 100: half way from green to light blue"},
        {-20.0, 0x9900CC, "step 200, the top: violet"},
        {-10.0, 0xFF0000, "above the range: the colour of the bottom"},
    };
    for (const Case& c : cases) {
        StartHistory();
        for (int line = 0; line < 20; ++line) AddHistoryLine(Level(c.level), "line", line);
        ProcessSystemEvents();
        EXPECT_EQ(DominantColour(g_hSG, SG_GRAPH), c.colour) << c.level << " dBm: " << c.why;
    }
    EndTivarel();
}

// A palette chosen in the configuration panel recolours the lines already
// drawn, from their kept levels, at once; "Auto range" takes the range from
// the levels on show and recolours them too.
TEST(HistoryColours, APaletteOrAnAutoRangeRecoloursTheKeptLines) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ResetWindowState();
    char name[] = "test_history_colours";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(StartTivarel(1, argv), 0) << StartupErrorText();
    SetCtrlVal(g_hCC, CC_NUMLINE, 20);
    SetCtrlVal(g_hCC, CC_RING, 3);   // -120 … -20 dBm, 0.5 dB a step
    ASSERT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), 0);
    StartHistory();
    for (int line = 0; line < 20; ++line) AddHistoryLine(Level(-70.0), "line", line);   // step 100
    ProcessSystemEvents();
    EXPECT_EQ(DominantColour(g_hSG, SG_GRAPH), 0x00CC7F) << "the six colours";

    struct Case { int palette; core::Palette which; };
    for (Case c : {Case{1, core::Palette::Viridis}, Case{2, core::Palette::Inferno}, Case{3, core::Palette::Turbo},
                   Case{4, core::Palette::Grayscale}}) {
        SetCtrlVal(g_hCC, CC_PALETTE, c.palette);
        ASSERT_EQ(CB_ColorChange(g_hCC, CC_PALETTE, EVENT_COMMIT, nullptr, 0, 0), 0);   // as the ring commits
        ProcessSystemEvents();
        EXPECT_EQ(DominantColour(g_hSG, SG_GRAPH), core::PaletteTable(c.which)[100]) << c.palette;
    }
    SetCtrlVal(g_hCC, CC_PALETTE, 0);
    CB_ColorChange(g_hCC, CC_PALETTE, EVENT_COMMIT, nullptr, 0, 0);
    ProcessSystemEvents();
    EXPECT_EQ(DominantColour(g_hSG, SG_GRAPH), 0x00CC7F) << "back to the six colours";

    // Levels -90 … -50 dBm on the lines: "Auto range" spans them, and the
    // middle line of the diagram then shows the middle of the scale.
    SetCtrlVal(g_hCC, CC_PALETTE, 4);
    StartHistory();
    for (int line = 0; line < 20; ++line) AddHistoryLine(Level(-90.0 + 40.0 * line / 19.0), "line", line);
    ASSERT_EQ(CB_AutoRange(g_hCC, CC_AUTORANGE, EVENT_COMMIT, nullptr, 0, 0), 0);
    ProcessSystemEvents();
    int ring = 0;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    EXPECT_EQ(ring, 13) << "a user range";
    EXPECT_EQ(ui::Window().colorScale.low, -90.0);
    EXPECT_EQ(ui::Window().colorScale.high, -50.0);
    std::string text;
    GetCtrlVal(g_hSG, SG_MAXVAL, &text);
    EXPECT_EQ(text, "-50dBm");
    // The topmost line (-50 dBm) in the top colour of the grayscale: white.
    StartHistory();
    for (int line = 0; line < 20; ++line) AddHistoryLine(Level(-50.0), "line", line);
    ProcessSystemEvents();
    EXPECT_EQ(DominantColour(g_hSG, SG_GRAPH), 0xFFFFFF);
    EndTivarel();
}
