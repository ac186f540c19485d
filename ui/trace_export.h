#pragma once
// The window's ASCII export of one trace.

#include <string>

// Writes path from the settings on show, the values and the time text, then
// opens the file in the desktop's text viewer. Returns 0, or -1 after telling
// the user the file cannot be written.
int ExportDataTrace(const std::string& path, const double* values, int count, const std::string& timeText);
