#pragma once
// Builders of the five panels of Tivarel. Each takes the parent panel (0 for a
// top-level window), creates the panel and all its controls in the order of
// ui/panel_ids.h, scales it to the screen and returns the panel handle, or a
// negative toolkit error (TK_ERR_BAD_CONTROL when a control did not get its
// identifier).

int BuildMN(int parentPanel);   // main panel "Tivarel"
int BuildRP(int parentPanel);   // "Record&Play"
int BuildCC(int parentPanel);   // "Spectrum History Config"
int BuildSG(int parentPanel);   // "Spectrum History" sheet
int BuildFS(int parentPanel);   // "Freq Spectrum" sheet

// Design screen of every panel.
constexpr int kDesignScreenWidth = 1280;
constexpr int kDesignScreenHeight = 770;

struct PanelGeometry { int top, left, height, width; };

// The design geometry scaled to a screen of screenWidth × screenHeight with the
// resolution adjustment adj (per cent); adj 0 keeps the design geometry.
// Positions given as VAL_AUTO_CENTER are kept.
PanelGeometry ScalePanelGeometry(PanelGeometry design, int adj, int screenWidth, int screenHeight);

// Applies ScalePanelGeometry to panel with the toolkit's adjustment and screen
// size, switching scale-contents-on-resize on first. Returns 0 or a negative error.
int ScalePanelToScreen(int panel, PanelGeometry design);
