#pragma once
// JPEG screenshots of the spectrum and history sheets.

#include <string>

// Saves control (0: the whole panel) of panel as drawn, as a JPEG file.
// Returns 0 when the file was written, 1 on any failure.
int Jpg_SavePanelControlToFile(int panel, int control, const std::string& file, int quality);

// Compresses 24-bit RGB (or 8-bit grey) rows, top to bottom, into file.
// Returns 0 on success, 1 on failure.
int Jpg_SaveBitmapToFile(const unsigned char* bits, int bytesPerRow, int pixelDepth, int width, int height,
                         const std::string& file, int quality);

// Converts pixelCount 32-bit pixels (blue, green, red, unused) into 24-bit
// red, green, blue; destination may equal source. Returns the count.
int Jpg_CopyRGB32to24(unsigned char* destination, const unsigned char* source, int pixelCount);

// The two save commands: file dialog, then the sheet as JPEG. Return 0 when a
// file was written, 1 when cancelled or failed (the user has been told).
int SaveHistoryScreenshot();
int SaveSpectrumScreenshot();
