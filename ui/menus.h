#pragma once
// The menu bars of Tivarel and the commands behind them.

#include <string>

// Main menu bar M (File, Settings, Help), attached to the main panel.
// Returns the menu bar handle or a negative toolkit error.
int BuildM(int mainPanel);
// Free menu bar S whose menu S_SPEC is the history graph's popup menu.
int BuildS(int mainPanel);

// Callback of every entry of M; dispatches on the entry's identifier.
void CB_Menu(int menuBar, int menuItem, void* callbackData, int panel);

// on = 1 enlarges, on = 0 shrinks the text of the listed controls by one
// point; any other value does nothing. Returns 0.
int SetLargeFonts(int on);

// Writes a display form of path of at most 33 characters into *out; returns 0.
int GetShortPath(const std::string& path, std::string* out);
