// JPEG screenshots of the spectrum and history sheets: the sheet as drawn,
// taken from the toolkit as a bitmap, converted to 8-bit red, green, blue and
// compressed with libjpeg.

#include "ui/screenshot.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "ui/file_memory.h"
#include "ui/window.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int kScreenshotQuality = 75;
constexpr const char* kPopupTitleBitmapError = "PNG Error";
constexpr const char* kColorDepthMessage =
    "SaveAsJpeg can handle only 16/24 or 32 bits colors.\n"
    "Change you color setting with [Control Panel][Display][Settings][Colors]\nSorry...";
constexpr const char* kMaskMessage = "SaveAsJpeg can handle only unmasked 24-bits bitmaps.\nSorry...";
constexpr const char* kSavedMessage = "The Diagram has been saved successfully!";

// libjpeg reports a fatal error by calling error_exit, whose default ends the
// process; ours jumps back to the compressing function instead.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(stderr, "JPEG error: %s\n", message);
    std::longjmp(manager->jump, 1);
}

// The compression itself. Only trivially destructible locals live here,
// because JpegErrorExit may jump back to the setjmp below.
int CompressRows(const unsigned char* bits, int bytesPerRow, int components, int width, int height, FILE* file,
                 int quality) {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return 1;
    }
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bits + static_cast<std::size_t>(cinfo.next_scanline) * bytesPerRow);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

// Converts each row of 32-bit pixels into 24-bit pixels at the start of the
// same buffer; rows are packed afterwards (width × 3 bytes each).
void PackRowsTo24(unsigned char* bits, int bytesPerRow, int width, int height) {
    for (int row = 0; row < height; ++row)
        Jpg_CopyRGB32to24(bits + static_cast<std::size_t>(row) * width * 3,
                          bits + static_cast<std::size_t>(row) * bytesPerRow, width);
}

std::string FolderOf(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? ui::Window().projectDir : folder.string();
}

// The save command of one sheet. titleWithPath is the dialog title when an
// earlier dialog left a path behind, titleFresh the one in the program's
// directory; successTitleFresh is the title of the success popup after the
// latter.
int SaveSheetScreenshot(int sheet, const char* titleWithPath, const char* titleFresh,
                        const char* successTitleFresh) {
    std::string chosen;
    const char* successTitle = "SaveScreenshot:";
    int selected;
    if (ui::Window().lastPath.size() > 2) {
        selected = FileSelectPopup(FolderOf(ui::Window().lastPath), "*.jpg", "*.jpg", titleWithPath, VAL_SAVE_BUTTON, 0, 0, 1, 1,
                                   &chosen);
    } else {
        selected = FileSelectPopup(ui::DialogFolder("Screenshots"), " *.jpg", "*.jpg", titleFresh, VAL_SAVE_BUTTON, 0, 0,
                                   1, 1, &chosen);
        successTitle = successTitleFresh;
    }
    if (selected == VAL_NO_FILE_SELECTED || selected < 0) return 1;
    ui::Window().lastPath = chosen;
    ui::RememberFolder("Screenshots", chosen);
    if (Jpg_SavePanelControlToFile(sheet, 0, ui::Window().lastPath, kScreenshotQuality) != 0) return 1;
    MessagePopup(successTitle, kSavedMessage);
    return 0;
}

}  // namespace

int Jpg_CopyRGB32to24(unsigned char* destination, const unsigned char* source, int pixelCount) {
    for (int i = 0; i < pixelCount; ++i) {
        // Read all three before writing: destination may be the source itself.
        unsigned char red = source[2], green = source[1], blue = source[0];
        destination[0] = red;
        destination[1] = green;
        destination[2] = blue;
        destination += 3;
        source += 4;
    }
    return pixelCount;
}

int Jpg_SaveBitmapToFile(const unsigned char* bits, int bytesPerRow, int pixelDepth, int width, int height,
                         const std::string& file, int quality) {
    int components = pixelDepth / 8;
    // Refuse what cannot be compressed before the file exists, so that a
    // refused bitmap (a 16-bit display gives 2 components) leaves no empty file.
    if (components != 1 && components != 3 && components != 4) return 1;
    if (!bits || width <= 0 || height <= 0 || bytesPerRow < width * components) return 1;

    std::vector<unsigned char> packed;
    if (components == 4) {
        packed.resize(static_cast<std::size_t>(width) * 3 * height);
        for (int row = 0; row < height; ++row)
            Jpg_CopyRGB32to24(packed.data() + static_cast<std::size_t>(row) * width * 3,
                              bits + static_cast<std::size_t>(row) * bytesPerRow, width);
        bits = packed.data();
        bytesPerRow = width * 3;
        components = 3;
    }

    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "can't open %s\n", file.c_str());
        return 1;
    }
    int result = CompressRows(bits, bytesPerRow, components, width, height, out, quality);
    if (std::fclose(out) != 0) result = 1;
    if (result != 0) std::remove(file.c_str());   // no half-written picture is left behind
    return result;
}

int Jpg_SavePanelControlToFile(int panel, int control, const std::string& file, int quality) {
    int bitmap = 0;
    int status = control == 0 ? GetPanelDisplayBitmap(panel, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), &bitmap)
                              : GetCtrlDisplayBitmap(panel, control, 0, &bitmap);
    if (status < 0 || bitmap <= 0) return 1;

    int* colorTable = nullptr;
    unsigned char* bits = nullptr;
    unsigned char* mask = nullptr;
    int bytesPerRow = 0, pixelDepth = 0, width = 0, height = 0;
    int colorTableBytes = 0, bitsBytes = 0, maskBytes = 0;
    int result = 1;
    if (GetBitmapInfo(bitmap, &colorTableBytes, &bitsBytes, &maskBytes) >= 0 &&
        AllocBitmapData(bitmap, &colorTable, &bits, &mask) >= 0 &&
        GetBitmapData(bitmap, &bytesPerRow, &pixelDepth, &width, &height, colorTable, bits, mask) >= 0 && bits) {
        if (colorTableBytes > 0 || pixelDepth < 16) {
            MessagePopup(kPopupTitleBitmapError, kColorDepthMessage);
        } else if (maskBytes > 0) {
            MessagePopup(kPopupTitleBitmapError, kMaskMessage);
        } else {
            if (pixelDepth == 32) {
                PackRowsTo24(bits, bytesPerRow, width, height);
                pixelDepth = 24;
                bytesPerRow = width * 3;
            }
            result = Jpg_SaveBitmapToFile(bits, bytesPerRow, pixelDepth, width, height, file, quality);
        }
    }
    FreeBitmapData(colorTable, bits, mask);
    DiscardBitmap(bitmap);
    return result;
}

int SaveHistoryScreenshot() {
    return SaveSheetScreenshot(g_hSG, "Save Spectrum History Screenshot:", "Save Spectrum History Screenshot:",
                               "SaveDSaveScreenshotiagram:");
}

int SaveSpectrumScreenshot() {
    return SaveSheetScreenshot(g_hFS, "Save Spectrum Screenshot:", "Save Spectrum Diagram:", "SaveScreenshot:");
}
