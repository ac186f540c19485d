#pragma once
// ASCII export of one trace (".dat").

#include <string>

// Writes the ".dat" file for the n levels in values (the caller's g_data),
// with timeText as the time stamp of the section. Returns 0, or -1 when the
// file cannot be opened.
int ExportDataTrace(const std::string& path, const double* values, int n, const std::string& timeText);
