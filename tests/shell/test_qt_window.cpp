// The main window drawn by the Qt front end (offscreen platform).

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "app/startup.h"
#include "app/state.h"
#include "toolkit/toolkit.h"

TEST(QtWindow, MainPanelIsDrawnAtItsSize)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ResetApplicationState();
    char name[] = "test_shell_qt";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(StartTivarel(1, argv), 0) << StartupErrorText();
    ProcessSystemEvents();

    int width = 0, height = 0;
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_WIDTH, &width), 0);
    ASSERT_EQ(GetPanelAttribute(g_hMN, ATTR_PANEL_HEIGHT, &height), 0);

    int bitmap = 0;
    ASSERT_EQ(GetPanelDisplayBitmap(g_hMN, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), 0);
    int colorTableBytes = 0, bitsBytes = 0, maskBytes = 0;
    ASSERT_EQ(GetBitmapInfo(bitmap, &colorTableBytes, &bitsBytes, &maskBytes), 0);
    int* colorTable = nullptr;
    unsigned char* bits = nullptr;
    unsigned char* mask = nullptr;
    ASSERT_EQ(AllocBitmapData(bitmap, &colorTable, &bits, &mask), 0);
    int bytesPerRow = 0, depth = 0, bmWidth = 0, bmHeight = 0;
    ASSERT_EQ(GetBitmapData(bitmap, &bytesPerRow, &depth, &bmWidth, &bmHeight, colorTable, bits, mask), 0);
    EXPECT_EQ(depth, 32);
    EXPECT_GE(bmWidth, width);   // the panel's content, perhaps with its menu bar
    EXPECT_GE(bmHeight, height);
    EXPECT_LE(bmWidth, width + 4);

    // Something is drawn: the panel is not one flat colour.
    std::set<unsigned> colours;
    for (int y = 0; y < bmHeight && colours.size() < 16; y += 7)
        for (int x = 0; x < bmWidth; x += 7) {
            const unsigned char* p = bits + y * bytesPerRow + x * 4;
            colours.insert(p[0] | p[1] << 8 | p[2] << 16);
        }
    EXPECT_GE(colours.size(), 8u);

    FreeBitmapData(colorTable, bits, mask);
    DiscardBitmap(bitmap);
    EndTivarel();
}
