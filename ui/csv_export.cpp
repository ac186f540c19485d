// "Export Recording as CSV...": dialogs, the layout panel and the export's worker.

#include "ui/csv_export.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "record/csv_export.h"
#include "record/sft_file.h"
#include "toolkit/toolkit.h"
#include "ui/file_memory.h"
#include "ui/panel_builder.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"
#include "ui/window.h"

namespace {

constexpr const char* kTitle = "Export Recording as CSV";
// The fields are read as top, left, height and width, and the built panel is scaled from this
// design size to the screen.
constexpr PanelGeometry kDesign{120, 380, 132, 440};
constexpr int kLayoutSweepRows = 0;
// Values of the layout ring: StartExport maps kLayoutMatrix to the matrix layout and any other
// value to one row per sweep.
constexpr int kLayoutMatrix = 1;

// One export: owned by the user-interface thread, shared with its worker
// until the worker has handed back its end.
struct ExportJob {
    std::string recording, csv;
    sft::CsvExportOptions options;
    int dialog = 0;
    // Set by the progress callback when the dialog's cancel is pressed, or by EndCsvExport; the
    // exporter polls it through the pointer it is handed.
    std::atomic<bool> cancel{false};
    sft::CsvExportResult result;   // written by the worker before it hands back its end
    // Written by the worker together with result; read only in Finished, after the worker has been
    // joined.
    bool ok = false;
    std::thread worker;
};

struct ExportState {
    int panel = 0;                 // the layout panel while open
    std::string recording;         // the recording chosen for it
    std::shared_ptr<ExportJob> job;
};

// A single function-local instance, created on first use and shared by every function here.
ExportState& State() {
    static ExportState state;
    return state;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Returns the new panel handle, or a negative value when building failed; ExportRecordingAsCsv
// treats a negative value as "cannot be shown".
int BuildLayoutPanel(int parentPanel, const std::string& recording) {
    PanelBuilder b(parentPanel, kTitle, "EX", kDesign.top, kDesign.left, kDesign.height, kDesign.width);
    b.add(EX_RECORDING, "RECORDING", CTRL_TEXT_MSG, "Recording:", 12, 10, 420, 16)
        .value("Recording: " + FileName(recording));
    b.add(EX_LAYOUT, "LAYOUT", CTRL_RING, "__Layout:", 56, 10, 420, 22, VAL_INTEGER)
        .items({{"One row per sweep (the rtl_power and hackrf_sweep layout)", kLayoutSweepRows},
                {"Matrix: frequencies across, one row per sweep", kLayoutMatrix}})
        .index(0);
    b.add(EX_EXPORT, "EXPORT", CTRL_COMMAND_BUTTON, "__Export...", 96, 230, 96, 24).callback(CB_CsvExportStart);
    b.add(EX_CANCEL, "CANCEL", CTRL_COMMAND_BUTTON, "__Cancel", 96, 334, 96, 24).callback(CB_CsvExportClose);
    b.panelAttr(ATTR_CLOSE_CTRL, EX_CANCEL);
    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), kDesign));
    return b.result();
}

void CloseLayoutPanel() {
    ExportState& state = State();
    if (state.panel > 0) DiscardPanel(state.panel);
    state.panel = 0;
}

void SetMenuDimmed(bool dimmed) {
    if (g_hMenuM > 0) SetMenuBarAttribute(g_hMenuM, M_FILE_EXPORTCSV, ATTR_MENU_DIMMED, dimmed ? 1 : 0);
}

// The end of an export, on the user-interface thread.
void Finished(const std::shared_ptr<ExportJob>& job) {
    ExportState& state = State();
    if (state.job != job) return;   // ended already (the window closed)
    // The worker posts its deferred call as its last step, so this join returns quickly; a
    // std::thread destroyed while still joinable would end the program.
    if (job->worker.joinable()) job->worker.join();
    state.job.reset();
    DiscardProgressDialog(job->dialog);
    SetMenuDimmed(false);
    if (job->result.cancelled) return;   // the user knows; no file was left
    if (!job->ok) {
        MessagePopup("Error:", "The recording " + job->recording + " was not exported:\n" + job->result.error);
        return;
    }
    // For example, 120 rows from /d/a.sft give "120 sweeps of a.sft are written to" followed by
    // the CSV's full path.
    std::string text = std::to_string(job->result.rows) + " sweeps of " + FileName(job->recording) +
                       " are written to\n" + job->csv + ".";
    if (job->result.incompleteSections > 0)
        text += "\n" + std::to_string(job->result.incompleteSections) +
                " sections without all their values were left out.";
    MessagePopup(kTitle, text);
}

// When the progress dialog cannot be created, the function returns before the job is stored, so no
// worker starts and the menu item stays enabled.
void StartExport(const std::string& recording, const std::string& csv, int layout) {
    auto job = std::make_shared<ExportJob>();
    job->recording = recording;
    job->csv = csv;
    job->options.layout = layout == kLayoutMatrix ? sft::CsvLayout::Matrix : sft::CsvLayout::Sweep;
    job->dialog = CreateProgressDialog(kTitle, "Exporting " + FileName(recording) + " to " + FileName(csv), 1);
    if (job->dialog < 0) {
        MessagePopup("Error:", "The export cannot show its progress (toolkit error " + std::to_string(job->dialog) + ").");
        return;
    }
    // Stored before the worker starts, so that CsvExportRunning reports true and a second export
    // is refused until Finished or EndCsvExport resets it.
    State().job = job;
    SetMenuDimmed(true);
    // The worker touches no widget: the dialog is the toolkit's to draw, and
    // the end comes back through the deferred call.
    job->worker = std::thread([job] {
        auto progress = [&job](int64_t done, int64_t total) {
            // The multiplication is done in 64 bits, so large byte counts do not overflow: 250 of
            // 1000 gives 25, and a total of 0 gives 100.
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
            if (UpdateProgressDialog(job->dialog, percent) == 1) job->cancel = true;
        };
        job->ok = sft::ExportCsvFile(job->recording, job->csv, job->options, progress, &job->cancel, &job->result);
        // The captured shared pointer keeps the job alive until Finished has run on the
        // user-interface thread, even after the worker thread has ended.
        PostDeferredCall([job] { Finished(job); });
    });
}

}  // namespace

bool CsvExportRunning() { return State().job != nullptr; }

int CsvExportPanel() { return State().panel; }

void ExportRecordingAsCsv() {
    ExportState& state = State();
    // Only one export runs at a time, because the state holds a single job.
    if (state.job) {
        MessagePopup("Notice:", "A recording is being exported. Wait for it to end, or cancel it, first.");
        return;
    }
    std::string recording;
    if (FileSelectPopup(ui::DialogFolder("CSV"), "*.sft", "*.sft", "Export Recording as CSV: the recording",
                        VAL_LOAD_BUTTON, 0, 1, 1, 0, &recording) <= 0)
        return;
    // The folder is remembered even when the chosen file turns out not to be a recording.
    ui::RememberFolder("CSV", recording);
    // A file that is no recording is told now, before any further question.
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    // Only the first line and the header are read, to check the file; the reader's own failure
    // title and text are shown when it set them.
    if (!reader.Open(recording) || !reader.ReadFirstLine(&count) || !reader.ReadHeader(&items)) {
        MessagePopup(reader.failure().title.empty() ? "Error:" : reader.failure().title,
                     reader.failure().text.empty() ? "Cannot open " + recording : reader.failure().text);
        return;
    }
    // A layout panel still open from an earlier choice is discarded before the new one is built.
    CloseLayoutPanel();
    state.recording = recording;
    state.panel = BuildLayoutPanel(g_hMN, recording);
    if (state.panel < 0) {
        state.panel = 0;
        MessagePopup("Error:", "The export's window cannot be shown.");
        return;
    }
    DisplayPanel(state.panel);
    SetActivePanel(state.panel);
}

int CB_CsvExportStart(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ExportState& state = State();
    // Sweep rows is the starting value before the ring is read.
    int layout = kLayoutSweepRows;
    GetCtrlVal(panel, EX_LAYOUT, &layout);
    const std::filesystem::path recording(state.recording);
    // A bare file name has an empty parent path; the save dialog then opens in the project folder.
    const std::string folder = recording.parent_path().string();
    std::string csv;
    // Next to the recording; the save dialog adds ".csv" and asks before an
    // existing file is replaced.
    if (FileSelectPopup(folder.empty() ? ui::Window().projectDir : folder, recording.stem().string() + ".csv",
                        "*.csv", "Export Recording as CSV: the CSV file", VAL_SAVE_BUTTON, 0, 0, 1, 1, &csv) <= 0)
        return 0;
    const std::string chosen = state.recording;
    // The layout panel is closed before the export starts, so only the progress dialog remains on
    // screen.
    CloseLayoutPanel();
    StartExport(chosen, csv, layout);
    return 0;
}

int CB_CsvExportClose(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) CloseLayoutPanel();
    return 0;
}

// Cancels and waits for a running export synchronously, then clears all state, for example when
// the window closes.
void EndCsvExport() {
    ExportState& state = State();
    if (std::shared_ptr<ExportJob> job = state.job) {
        job->cancel = true;
        // Blocks until the exporter notices the cancel flag and returns.
        if (job->worker.joinable()) job->worker.join();
        DiscardProgressDialog(job->dialog);
        // A Finished call the worker already posted then finds a different job (or none) and
        // returns at once.
        state.job.reset();
    }
    CloseLayoutPanel();
    state.recording.clear();
}
