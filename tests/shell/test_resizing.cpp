// Which edges the controls of the window follow when the user resizes it,
// on the headless toolkit.

#include "control_geometry.h"
#include "test_shell_fixture.h"
#include "ui/panel_ids.h"

// The main panel grows by dx × dy, and each listed control must then equal its geometry before
// plus its case's change: the tab control keeps its corner and gains 200 × 100, while "centre"
// moves 100 right (dx / 2) and 100 down.
TEST_F(ShellTest, MainWindowGivesTheRoomToTheGraphsAndTheStatusLine)
{
    int width = 0, height = 0;
    GetPanelAttribute(g_hMN, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &height);
    constexpr int dx = 200, dy = 100;
    struct Case {
        int panel, control;
        const char* name;
        Geometry change;   // left, top, width, height
    } cases[] = {
        {g_hMN, MN_CANVAS, "tab control", {0, 0, dx, dy}},
        {g_hFS, FS_GRAPH, "spectrum graph", {0, 0, dx, dy}},
        {g_hSG, SG_GRAPH, "history graph", {0, 0, dx, dy}},
        {g_hSG, SG_SLIDE, "history line slide", {dx, 0, 0, dy}},
        {g_hFS, FS_HF, "upper edge", {dx, dy, 0, 0}},
        {g_hFS, FS_LF, "lower edge", {0, dy, 0, 0}},
        {g_hFS, FS_CF, "centre", {dx / 2, dy, 0, 0}},
        {g_hSG, SG_CANVAS, "colour bar", {0, dy, 0, 0}},
        {g_hMN, MN_TEXTMSG, "status line", {0, dy, dx, 0}},
        {g_hMN, MN_RPRECORDTIME, "time left", {0, dy, 0, 0}},
        {g_hMN, MN_QUIT, "Quit", {dx, 0, 0, 0}},
        {g_hMN, MN_RPTIME, "replay time", {dx, 0, 0, 0}},
        {g_hMN, MN_DECORATION_13, "record group", {dx, 0, 0, 0}},
        {g_hMN, MN_IDN_STRING, "identification", {0, 0, dx, 0}},
        {g_hMN, MN_ZOOMIN, "Zoom", {0, 0, 0, 0}},
    };
    // The expected geometry is relative, so every control is measured before the resize, in the
    // same order as the cases.
    std::vector<Geometry> before;
    for (const Case& c : cases) before.push_back(GeometryOf(c.panel, c.control));

    ASSERT_EQ(headless::ResizePanel(g_hMN, width + dx, height + dy), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Geometry& b = before[i];
        const Geometry& d = cases[i].change;
        // Worked case: the status line keeps its left, moves down by dy = 100 and widens by dx =
        // 200, its height unchanged.
        EXPECT_EQ(GeometryOf(cases[i].panel, cases[i].control),
                  (Geometry{b.left + d.left, b.top + d.top, b.width + d.width, b.height + d.height}))
            << cases[i].name;
    }

    // Narrower than the minimum is not possible; no shorter at all.
    int minWidth = 0;
    GetPanelAttribute(g_hMN, ATTR_PANEL_MIN_WIDTH, &minWidth);
    EXPECT_LT(minWidth, width);
    // The asked 100 × 100 is below both limits: the width stops at the minimum, and the height
    // check against the starting height shows the window cannot be made shorter than it starts.
    ASSERT_EQ(headless::ResizePanel(g_hMN, 100, 100), 0);
    int now = 0;
    GetPanelAttribute(g_hMN, ATTR_PANEL_WIDTH, &now);
    EXPECT_EQ(now, minWidth);
    GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &now);
    EXPECT_EQ(now, height);
    // Back at the starting size every control must match its first measurement exactly, so the two
    // resizes leave no rounding behind.
    ASSERT_EQ(headless::ResizePanel(g_hMN, width, height), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(GeometryOf(cases[i].panel, cases[i].control), before[i]) << cases[i].name;
}

// The record-and-play window keeps its controls; enlarged, it shows the
// play-file field below its design height.
TEST_F(ShellTest, RecordWindowEnlargedShowsThePlayFileField)
{
    int width = 0, height = 0;
    GetPanelAttribute(g_hRP, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(g_hRP, ATTR_PANEL_HEIGHT, &height);
    const Geometry field = GeometryOf(g_hRP, RP_PLAYFILENAME);
    // At design size the play-file field's bottom edge lies below the panel's height, so the field
    // is not visible.
    EXPECT_GT(field.top + field.height, height);
    // Four pixels below the field's bottom edge make room for the whole field.
    ASSERT_EQ(headless::ResizePanel(g_hRP, width, field.top + field.height + 4), 0);
    // Enlarging the record window moves and stretches none of its controls.
    EXPECT_EQ(GeometryOf(g_hRP, RP_PLAYFILENAME), field);
    EXPECT_EQ(headless::ResizePanel(g_hCC, 600, 200), TK_ERR_BAD_PANEL);   // a fixed window
}
