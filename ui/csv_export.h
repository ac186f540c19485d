#pragma once
// The File menu's "Export Recording as CSV...": the recording, the layout and
// the CSV file are chosen on the user-interface thread; the export itself runs
// on a worker of its own, which reports its progress to a progress dialog
// (the toolkit's thread-safe update) and stops at the user's Cancel, leaving
// no partial file. The end is handed back to the user-interface thread through
// the toolkit's deferred call.

// The menu command: asks for the recording, then shows the layout panel.
void ExportRecordingAsCsv();
// Whether an export's worker is at work.
bool CsvExportRunning();
// Cancels an export under way and waits for its worker; discards the layout
// panel (the end of the window).
void EndCsvExport();

// Callbacks of the layout panel.
int CB_CsvExportStart(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CB_CsvExportClose(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The panel handle of the layout panel while it is open (0 otherwise).
int CsvExportPanel();
