// Screenshots through the Qt front end (offscreen): the JPEG is decoded again
// and its colours and size checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "ui/startup.h"
#include "ui/window.h"
#include "tests/settings/test_files.h"
#include "toolkit/toolkit.h"
#include "ui/panel_ids.h"
#include "ui/screenshot.h"

namespace fs = std::filesystem;

namespace {

// Decoded image held as packed 8-bit RGB triples, one row after another; when the file cannot be
// opened every size stays 0 and the buffer stays empty.
struct Picture {
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> rgb;
    // The pixel (x, y) starts at byte (y * width + x) * 3, so (25, 30) in a 100-wide picture is
    // (3000 + 25) * 3 = 9075. There is no bounds check, so callers must stay inside width and
    // height.
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Reads the whole JPEG with libjpeg and asks for RGB output, so every decoded row is width * 3
// bytes however the file stores its colours.
Picture Decode(const fs::path& file) {
    Picture picture;
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return picture;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    // The output colour space has to be chosen after jpeg_read_header, which fills in the
    // defaults, and before jpeg_start_decompress, which fixes the output layout.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    picture.width = static_cast<int>(cinfo.output_width);
    picture.height = static_cast<int>(cinfo.output_height);
    // num_components is the file's own count, not the output's, so a greyscale file would report 1
    // here even though rgb still holds three bytes per pixel.
    picture.components = cinfo.num_components;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    // Each call reads one row straight into place; output_scanline advances after every row and
    // gives the next row's offset.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &picture.rgb[static_cast<std::size_t>(cinfo.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
    return picture;
}

class QtScreenshot : public ::testing::Test {
protected:
    // The toolkit is started once for the whole suite. An overwrite flag of 0 keeps a platform
    // already set in the environment. The name and argv arrays are static so they outlive this
    // call, and they are non-const because argv needs char*.
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "test_screenshot";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitToolkit(1, argv), 0);
    }
    static void TearDownTestSuite() { CloseToolkit(); }

    void SetUp() override {
        dir_ = test_files::MakeTempFolder("tivarel-shot");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Takes one panel bitmap and frees any handle it got at once. Only TK_ERR_NO_DISPLAY counts as
    // failure, so other error statuses still return true.
    bool CanGrab(int panel) {
        int bitmap = 0;
        int status = GetPanelDisplayBitmap(panel, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap);
        if (bitmap > 0) DiscardBitmap(bitmap);
        return status != TK_ERR_NO_DISPLAY;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(QtScreenshot, RedStaysRed) {
    int panel = NewPanel(0, "Shot", 40, 40, 120, 200);
    ASSERT_GT(panel, 0);
    int canvas = NewCtrl(panel, CTRL_CANVAS, "", 10, 10);
    ASSERT_GT(canvas, 0);
    SetCtrlAttribute(panel, canvas, ATTR_WIDTH, 100);
    SetCtrlAttribute(panel, canvas, ATTR_HEIGHT, 60);
    // Red left half, blue right half: a swapped conversion would show at once.
    SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, 0xFF0000);
    SetCtrlAttribute(panel, canvas, ATTR_PEN_FILL_COLOR, 0xFF0000);
    // MakeRect(top, left, height, width): the red block covers columns 0 to 49 and the blue block
    // covers columns 50 to 99. The samples at x = 25 and x = 75 lie in the middle of each block.
    CanvasDrawRect(panel, canvas, MakeRect(0, 0, 60, 50), VAL_DRAW_FRAME_AND_INTERIOR);
    SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, 0x0000FF);
    SetCtrlAttribute(panel, canvas, ATTR_PEN_FILL_COLOR, 0x0000FF);
    CanvasDrawRect(panel, canvas, MakeRect(0, 50, 60, 50), VAL_DRAW_FRAME_AND_INTERIOR);
    DisplayPanel(panel);
    ProcessSystemEvents();
    // The grab check comes after the panel is displayed and events are processed, so without a
    // display the test stops before writing any file.
    ASSERT_TRUE(CanGrab(panel));

    const fs::path whole = dir_ / "panel.jpg";
    // Control 0 takes the whole panel, so the decoded size must equal the panel's own width and
    // height.
    ASSERT_EQ(Jpg_SavePanelControlToFile(panel, 0, whole.string(), 75), 0);
    Picture picture = Decode(whole);
    int width = 0, height = 0;
    GetPanelAttribute(panel, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(panel, ATTR_PANEL_HEIGHT, &height);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    EXPECT_EQ(picture.components, 3);

    const fs::path part = dir_ / "canvas.jpg";
    ASSERT_EQ(Jpg_SavePanelControlToFile(panel, canvas, part.string(), 75), 0);
    Picture shot = Decode(part);
    ASSERT_EQ(shot.width, 100);
    ASSERT_EQ(shot.height, 60);
    const unsigned char* red = shot.at(25, 30);
    // The limits 200 and 60 leave room for quality-75 compression loss while still catching a red
    // and blue swap.
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(red[2], 60);
    const unsigned char* blue = shot.at(75, 30);
    EXPECT_LT(blue[0], 60);
    EXPECT_LT(blue[1], 60);
    EXPECT_GT(blue[2], 200);
    DiscardPanel(panel);
}

TEST_F(QtScreenshot, HistorySheetAtItsSize) {
    const fs::path previous = fs::current_path();
    // Files the window writes with relative names land in the temporary folder, and the previous
    // directory is restored at the end.
    fs::current_path(dir_);
    ui::ResetWindowState();
    ui::Window().projectDir = dir_.string();
    ASSERT_EQ(StartTivarelWindow(), 0) << StartupErrorText();
    ProcessSystemEvents();
    // The history sheet lies behind the spectrum sheet and is still taken whole.
    const fs::path file = dir_ / "history.jpg";
    ASSERT_EQ(Jpg_SavePanelControlToFile(g_hSG, 0, file.string(), 75), 0);
    Picture picture = Decode(file);
    int width = 0, height = 0;
    GetPanelAttribute(g_hSG, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(g_hSG, ATTR_PANEL_HEIGHT, &height);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    EXPECT_GT(width, 400);
    EXPECT_GT(height, 200);
    DiscardPanel(g_hMN);
    DiscardPanel(g_hRP);
    // Handles are zeroed after their panels are discarded, so nothing later uses the freed panels.
    g_hMN = g_hRP = 0;
    fs::current_path(previous);
}
