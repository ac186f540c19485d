// Panels designed for 1280 × 770 grow with the screen.

#include "test_shell_fixture.h"
#include "ui/panels.h"

// Each case scales a design geometry from the 1280 × 770 design screen to a given screen, by a
// percentage of the way between design size and full scale. Geometries are listed as top, left,
// height, width. At 50 % on 1920 × 1080 the horizontal factor is 1 + 0.5 × 0.5 = 1.25 and the
// vertical factor is 1 + 0.5 × 0.4026 ≈ 1.2013, so the values become 66 → 79, 385 → 481, 103 → 123
// and 259 → 323. Fractions are dropped, and VAL_AUTO_CENTER passes through unchanged.
TEST(PanelScaling, DesignGeometryFollowsTheScreen)
{
    const struct {
        int adj, screenWidth, screenHeight;
        PanelGeometry design, expected;
    } cases[] = {
        {100, 1920, 1080, {0, 0, 632, 1231}, {0, 0, 886, 1846}},     // 1231 × 1.5, 632 × 1.4026
        {100, 1280, 770, {0, 0, 632, 1231}, {0, 0, 632, 1231}},
        {0, 1920, 1080, {66, 385, 103, 259}, {66, 385, 103, 259}},   // no adjustment: design size
        {50, 1920, 1080, {66, 385, 103, 259}, {79, 481, 123, 323}},
        {100, 1024, 600, {36, 546, 139, 522}, {28, 436, 108, 417}},  // smaller screens shrink
        {100, 1920, 1080, {VAL_AUTO_CENTER, VAL_AUTO_CENTER, 632, 1231},
         {VAL_AUTO_CENTER, VAL_AUTO_CENTER, 886, 1846}},
    };
    for (const auto& c : cases) {
        const PanelGeometry g = ScalePanelGeometry(c.design, c.adj, c.screenWidth, c.screenHeight);
        // The trace names the adjustment and the screen so that a failure shows which case it came
        // from.
        SCOPED_TRACE(testing::Message() << c.adj << "% " << c.screenWidth << "x" << c.screenHeight);
        EXPECT_EQ(g.top, c.expected.top);
        EXPECT_EQ(g.left, c.expected.left);
        EXPECT_EQ(g.height, c.expected.height);
        EXPECT_EQ(g.width, c.expected.width);
    }
}

namespace {

// The panel attributes these tests compare: the size, and whether contents scale when the panel is
// resized.
struct PanelSize { int width, height, scaleContents; };

// Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function; a failed read is
// reported and leaves zero in that field.
PanelSize SizeOf(int panel)
{
    PanelSize s{};
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_PANEL_WIDTH, &s.width), 0);
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_PANEL_HEIGHT, &s.height), 0);
    EXPECT_EQ(GetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, &s.scaleContents), 0);
    return s;
}

}  // namespace

// The fixture's 1280 × 770 screen is the design screen, so at 100 % each panel keeps its design
// size, for example 1231 × 632 for the main panel.
TEST_F(ShellTest, PanelsKeepTheirDesignSizeOnTheDesignScreen)
{
    int adj = 0;
    ASSERT_EQ(GetSystemAttribute(ATTR_RESOLUTION_ADJUSTMENT, &adj), 0);
    EXPECT_EQ(adj, 100);
    const PanelSize mn = SizeOf(g_hMN);
    EXPECT_EQ(mn.width, 1231);
    EXPECT_EQ(mn.height, 632);
    EXPECT_EQ(mn.scaleContents, 1);
    const PanelSize rp = SizeOf(g_hRP);
    EXPECT_EQ(rp.width, 259);
    EXPECT_EQ(rp.height, 103);
    EXPECT_EQ(rp.scaleContents, 0);   // switched off again after scaling
    EXPECT_EQ(SizeOf(g_hCC).width, 522);
    EXPECT_EQ(SizeOf(g_hSG).height, 504);
    EXPECT_EQ(SizeOf(g_hFS).height, 507);
}

TEST_F(ShellTest, OnALargeScreenTheMainPanelGrowsAndStaysCentred)
{
    // Ends the window the fixture started and starts it again on a 1920 × 1080 screen; TearDown
    // ends this second start.
    End();
    ASSERT_EQ(Start(1920, 1080), 0) << StartupErrorText();
    const PanelSize mn = SizeOf(g_hMN);
    EXPECT_EQ(mn.width, 1846);
    EXPECT_EQ(mn.height, 886);
    int top = 0;
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_TOP, &top), 0);
    int left = 0;
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_LEFT, &left), 0);
    // Centred: either the toolkit keeps the request or reports the centred position.
    EXPECT_TRUE(top == VAL_AUTO_CENTER || top == (1080 - 886) / 2) << top;
    EXPECT_TRUE(left == VAL_AUTO_CENTER || left == (1920 - 1846) / 2) << left;
    const PanelSize rp = SizeOf(g_hRP);
    EXPECT_EQ(rp.width, 388);    // 259 × 1.5
    EXPECT_EQ(rp.height, 144);   // 103 × 1.4026
}
