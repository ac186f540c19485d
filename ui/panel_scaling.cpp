// Scaling of the panels, designed for a 1280 × 770 screen, to the real screen.

#include "ui/panels.h"

#include "toolkit/toolkit.h"

namespace {

// Scales one design coordinate. The toolkit's auto-centre marker passes through unchanged, so a
// centred panel stays centred instead of becoming a scaled number.
int ScaleCoordinate(int design, double factor)
{
    if (design == VAL_AUTO_CENTER) return design;
    return static_cast<int>(design * factor);   // truncated toward zero
}

}  // namespace

PanelGeometry ScalePanelGeometry(PanelGeometry design, int adj, int screenWidth, int screenHeight)
{
    if (adj == 0 || screenWidth <= 0 || screenHeight <= 0) return design;
    // adj is a percentage of the full screen-to-design ratio. With adj 100 and a 1080-pixel
    // screen, fy = 1080/770 ≈ 1.403. With adj 50, fy = 1 + 0.5 × 0.403 ≈ 1.201, so a design height
    // of 103 becomes 123 after truncation.
    const double fy = 1.0 + 0.01 * adj * (static_cast<double>(screenHeight) / kDesignScreenHeight - 1.0);
    const double fx = 1.0 + 0.01 * adj * (static_cast<double>(screenWidth) / kDesignScreenWidth - 1.0);
    return PanelGeometry{ScaleCoordinate(design.top, fy), ScaleCoordinate(design.left, fx),
                         ScaleCoordinate(design.height, fy), ScaleCoordinate(design.width, fx)};
}

int ScalePanelToScreen(int panel, PanelGeometry design)
{
    int adj = 0;
    int err = GetSystemAttribute(ATTR_RESOLUTION_ADJUSTMENT, &adj);
    if (err < 0) return err;
    if (adj == 0) return 0;
    int screenWidth = 0, screenHeight = 0;
    err = GetScreenSize(&screenWidth, &screenHeight);
    if (err < 0) return err;

    const PanelGeometry scaled = ScalePanelGeometry(design, adj, screenWidth, screenHeight);
    // The controls grow with the panel.
    if ((err = SetPanelAttribute(panel, ATTR_SCALE_CONTENTS_ON_RESIZE, 1)) < 0) return err;
    // Size is set before position. Each step stops at the first negative toolkit error, leaving
    // the attributes set before it applied.
    if ((err = SetPanelAttribute(panel, ATTR_PANEL_HEIGHT, scaled.height)) < 0) return err;
    if ((err = SetPanelAttribute(panel, ATTR_PANEL_WIDTH, scaled.width)) < 0) return err;
    if ((err = SetPanelAttribute(panel, ATTR_PANEL_TOP, scaled.top)) < 0) return err;
    if ((err = SetPanelAttribute(panel, ATTR_PANEL_LEFT, scaled.left)) < 0) return err;
    return 0;
}
