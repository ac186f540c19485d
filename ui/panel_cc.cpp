// The history configuration window "Spectrum History Config": number of
// lines, the six colours of the scale, the dynamic range and its preview.

#include "ui/callbacks.h"
#include "ui/panel_builder.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

// The palette row added at the bottom.
constexpr int kPaletteTop = 152;
// Height 139 + 42 = 181 leaves room below the palette row at 152. The same geometry is used to
// create the panel and to scale it to the screen.
constexpr PanelGeometry kDesign{36, 546, 139 + 42, 522};
constexpr int kColorTop = 22;
constexpr int kColorLeft = 112;
// Six swatches 26 wide at a 32 step start at 112, 144 and so on up to 272, with 6 pixels between
// them.
constexpr int kColorStep = 32;

}  // namespace

// Controls are added in the order of their identifiers, and each must receive the expected one, so
// moving an add call makes the build fail. Returns the panel handle or the first toolkit error.
int BuildCC(int parentPanel)
{
    PanelBuilder b(parentPanel, "Spectrum History Config", "CC", kDesign.top, kDesign.left, kDesign.height,
                   kDesign.width);

    // The number of lines ranges from 20 to 250 in steps of 1 and starts at 50.
    b.add(CC_NUMLINE, "NUMLINE", CTRL_NUMERIC, "Number of Line:", kColorTop, 8, 80, 20, VAL_INTEGER)
        .intRange(20, 250, 1).attr(ATTR_PRECISION, 0).value(50).callback(CB_ColorChange);
    b.add(CC_TEXTMSG, "TEXTMSG", CTRL_TEXT_MSG, "Color Define:", kColorTop - 16, kColorLeft, 100, 14)
        .value("Color Define:");
    // The frame starts 6 left of the first swatch and is 6 * 32 + 8 = 200 wide, ending at 306,
    // past the last swatch's right edge at 298.
    b.add(CC_DECORATION, "DECORATION", CTRL_DECORATION, "", kColorTop - 3, kColorLeft - 6, 6 * kColorStep + 8, 28)
        .attr(ATTR_ACCESSIBLE_NAME, "Colours");
    constexpr struct { int id; const char* name; int color; } kColors[] = {
        {CC_COLORNUM_1, "COLORNUM_1", 0xFF0000}, {CC_COLORNUM_2, "COLORNUM_2", 0xFFFF00},
        {CC_COLORNUM_3, "COLORNUM_3", 0x00FF00}, {CC_COLORNUM_4, "COLORNUM_4", 0x0099FF},
        {CC_COLORNUM_5, "COLORNUM_5", 0x0033FF}, {CC_COLORNUM_6, "COLORNUM_6", 0x9900CC},
    };
    int column = 0;
    for (const auto& c : kColors) {
        // The left edge grows by kColorStep per column, and the accessible names run from "Colour
        // 1" to "Colour 6".
        b.add(c.id, c.name, CTRL_COLOR_NUMERIC, "", kColorTop, kColorLeft + kColorStep * column, 26, 20, VAL_INTEGER)
            .value(c.color).attr(ATTR_ACCESSIBLE_NAME, "Colour " + std::to_string(column + 1))
            .callback(CB_ColorChange);
        ++column;
    }
    // The ring is created hidden, with index 2 selecting the item "1/4", valued 4.
    b.add(CC_DENSITY, "DENSITY", CTRL_RING, "Point Density:", kColorTop, 320, 70, 20, VAL_INTEGER)
        .items({{"1", 1}, {"1/2", 2}, {"1/4", 4}, {"1/6", 6}, {"1/8", 8}, {"1/10", 10}}).index(2).hidden();
    b.add(CC_TEXTMSG_2, "TEXTMSG_2", CTRL_TEXT_MSG, "Color Scale:", 108, 8, 80, 14).value("Color Scale:");
    // Items 0 to 12 shift the range in 5 dB steps from -135/-35 to -75/25 dBm, and item 13 is
    // "User Define". Index 3 selects -120 to -20 dBm.
    b.add(CC_RING, "RING", CTRL_RING, "Dynamic Range:", 72, 8, 270, 20, VAL_INTEGER)
        .items({{"Min: -135dBm                 Max: -35dBm", 0}, {"Min: -130dBm                 Max: -30dBm", 1},
                {"Min: -125dBm                 Max: -25dBm", 2}, {"Min: -120dBm                 Max: -20dBm", 3},
                {"Min: -115dBm                 Max: -15dBm", 4}, {"Min: -110dBm                 Max: -10dBm", 5},
                {"Min: -105dBm                 Max: -5dBm", 6},  {"Min: -100dBm                 Max: 0dBm", 7},
                {"Min: -95dBm                   Max: 5dBm", 8},  {"Min: -90dBm                   Max: 10dBm", 9},
                {"Min: -85dBm                   Max: 15dBm", 10}, {"Min: -80dBm                   Max: 20dBm", 11},
                {"Min: -75dBm                   Max: 25dBm", 12}, {"User Define", 13}})
        .index(3).callback(CB_ColorChange);
    b.add(CC_CANVAS, "CANVAS", CTRL_CANVAS, "", 104, 92, 370, 23).picture(PICTURE_CANVAS_BACKGROUND)
        .attr(ATTR_ACCESSIBLE_NAME, "Colour scale");
    b.add(CC_OK, "OK", CTRL_COMMAND_BUTTON, "__OK", 8, 430, 84, 24).callback(CB_SpecConfOK);
    b.add(CC_CANCEL, "CANCEL", CTRL_COMMAND_BUTTON, "__Cancel", 38, 430, 84, 24).callback(CB_SpecConfCancel);
    b.add(CC_DEF_COLOR, "DEF_COLOR", CTRL_COMMAND_BUTTON, "Default Color", 68, 430, 84, 24).callback(CB_DefaultColor);
    // The Max and Min fields start hidden with 20 and -50 dBm.
    b.add(CC_DYNMAX, "DYNMAX", CTRL_NUMERIC, "Max (dBm):", 72, 356, 64, 20, VAL_DOUBLE)
        .unbounded(1.0, 1).value(20.0).hidden();
    b.add(CC_DYNMIN, "DYNMIN", CTRL_NUMERIC, "Min (dBm):", 72, 286, 64, 20, VAL_DOUBLE)
        .unbounded(1.0, 1).value(-50.0).hidden();
    // The palette starts on "Color Define", the entry at index 0.
    b.add(CC_PALETTE, "PALETTE", CTRL_RING, "Palette", kPaletteTop, 8, 140, 20, VAL_INTEGER)
        .items({{"Color Define", 0}, {"Viridis", 1}, {"Inferno", 2}, {"Turbo", 3}, {"Grayscale", 4}}).index(0)
        .callback(CB_ColorChange);
    b.add(CC_AUTORANGE, "AUTORANGE", CTRL_COMMAND_BUTTON, "__Auto range", kPaletteTop - 2, 160, 100, 24)
        .callback(CB_AutoRange);

    // Scaling is tried only when every control was created, and its error is recorded like any
    // other.
    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), kDesign));
    return b.result();
}
