// The File menu's "Export Recording as CSV..." through the headless window: a
// generated recording chosen in the dialogs, the layout panel, the export on
// its worker with its progress dialog, the user's Cancel, and files that are
// not recordings.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record/csv_export.h"
#include "tests/shell/test_shell_fixture.h"
#include "tools/sftgen/generate.h"
#include "ui/csv_export.h"
#include "ui/panel_ids.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CsvExportTest : public ShellTest {
protected:
    std::string Generate(const std::string& name, int sections) {
        sftgen::Options options;
        options.sections = sections;
        const std::string path = (workDir_ / name).string();
        std::string error;
        EXPECT_TRUE(sftgen::WriteRecording(path, options, &error)) << error;
        return path;
    }

    // Chooses the menu item and the recording; the layout panel opens.
    void OpenLayoutPanel(const std::string& recording) {
        headless::AnswerFileSelect(recording, "Export Recording as CSV: the recording");
        ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_EXPORTCSV), 0);
        ASSERT_GT(CsvExportPanel(), 0);
        int visible = 0;
        GetPanelAttribute(CsvExportPanel(), ATTR_PANEL_VISIBLE, &visible);
        EXPECT_EQ(visible, 1);
    }

    // Chooses the layout and the CSV file and waits for the export's end.
    void Export(int layoutIndex, const std::string& csv) {
        const int panel = CsvExportPanel();
        ASSERT_EQ(headless::ChooseIndex(panel, EX_LAYOUT, layoutIndex), 0);
        headless::AnswerFileSelect(csv, "Export Recording as CSV: the CSV file");
        ASSERT_EQ(headless::Press(panel, EX_EXPORT), 0);
        EXPECT_EQ(CsvExportPanel(), 0) << "the layout panel closes when the export starts";
        ASSERT_TRUE(headless::ProcessUntil([] { return !CsvExportRunning(); }, 60));
        headless::ProcessEvents();
    }

    std::vector<headless::PopupRecord> Messages() {
        std::vector<headless::PopupRecord> messages;
        for (const auto& record : headless::PopupLog())
            if (record.kind == headless::PopupKind::Message) messages.push_back(record);
        return messages;
    }
};

}  // namespace

TEST_F(CsvExportTest, TheMenuEntryStandsBeforeQuitWithAMnemonicOfItsOwn) {
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_EXPORTCSV), "__Export Recording as CSV...");
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_QUIT), "__Quit");
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_HELP_ABOUT), "About") << "the numbers before it stay";
}

// Both layouts: the file is the one the library writes (and tivarel-sft
// export --csv), the progress dialog went from 0 to 100 and was discarded, and
// a message tells the rows written.
TEST_F(CsvExportTest, ExportsEitherLayoutOnAWorkerWithItsProgress) {
    const std::string recording = Generate("band.sft", 300);
    struct Case {
        int layoutIndex;
        sft::CsvLayout layout;
        const char* csv;
    };
    for (const Case& c : {Case{0, sft::CsvLayout::Sweep, "rows"}, Case{1, sft::CsvLayout::Matrix, "matrix"}}) {
        SCOPED_TRACE(c.csv);
        headless::ClearPopupLog();
        OpenLayoutPanel(recording);
        Export(c.layoutIndex, (workDir_ / c.csv).string());
        const std::filesystem::path written = workDir_ / (std::string(c.csv) + ".csv");
        ASSERT_TRUE(std::filesystem::exists(written)) << "the save dialog added .csv";

        sft::CsvExportOptions options;
        options.layout = c.layout;
        sft::CsvExportResult expected;
        const std::string reference = (workDir_ / "reference.out").string();
        ASSERT_TRUE(sft::ExportCsvFile(recording, reference, options, {}, nullptr, &expected)) << expected.error;
        EXPECT_EQ(ReadAll(written), ReadAll(reference));
        std::filesystem::remove(reference);

        const std::vector<headless::ProgressRecord> progress = headless::ProgressLog();
        ASSERT_FALSE(progress.empty());
        const headless::ProgressRecord& dialog = progress.back();
        EXPECT_EQ(dialog.title, "Export Recording as CSV");
        EXPECT_EQ(dialog.message, "Exporting band.sft to " + written.filename().string());
        EXPECT_EQ(dialog.percents.front(), 0);
        EXPECT_EQ(dialog.percents.back(), 100);
        EXPECT_GT(dialog.percents.size(), 2u) << "the progress was seen on the way";
        EXPECT_TRUE(std::is_sorted(dialog.percents.begin(), dialog.percents.end()));
        EXPECT_TRUE(dialog.discarded);
        EXPECT_FALSE(dialog.cancelled);
        EXPECT_EQ(headless::OpenProgressDialogs(), 0);

        const std::vector<headless::PopupRecord> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "Export Recording as CSV");
        EXPECT_EQ(messages[0].text, "300 sweeps of band.sft are written to\n" + written.string() + ".");
        int dimmed = 1;
        GetMenuBarAttribute(g_hMenuM, M_FILE_EXPORTCSV, ATTR_MENU_DIMMED, &dimmed);
        EXPECT_EQ(dimmed, 0) << "the menu entry is usable again";
    }
    EXPECT_TRUE(headless::ScriptErrors().empty());
}

// Cancel in the progress dialog stops the export at its next section: no CSV
// file, no file left beside it, an older file of that name as it was, and no
// message beyond the user's own Cancel.
TEST_F(CsvExportTest, CancelLeavesNoPartialFileAndAnOlderFileAsItWas) {
    const std::string recording = Generate("long.sft", 3000);
    const std::filesystem::path csv = workDir_ / "long.csv";
    std::ofstream(csv) << "an older export\n";
    const std::vector<std::string> before = FilesIn(workDir_);
    headless::ClearPopupLog();
    headless::CancelProgressAt(30);
    OpenLayoutPanel(recording);
    Export(0, csv.string());

    const std::vector<headless::ProgressRecord> progress = headless::ProgressLog();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_TRUE(progress[0].cancelled);
    EXPECT_TRUE(progress[0].discarded);
    EXPECT_LT(progress[0].percents.back(), 100);
    EXPECT_EQ(ReadAll(csv), "an older export\n");
    EXPECT_EQ(FilesIn(workDir_), before) << "no temporary file is left";
    EXPECT_TRUE(Messages().empty());
}

// A file that is no recording is told at once; the layout panel's Cancel
// closes it without writing anything.
TEST_F(CsvExportTest, AFileThatIsNoRecordingIsToldAndCancelWritesNothing) {
    const std::filesystem::path text = workDir_ / "notes.sft";
    std::ofstream(text) << "these are notes, not a recording\n";
    headless::ClearPopupLog();
    headless::AnswerFileSelect(text.string());
    ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_EXPORTCSV), 0);
    EXPECT_EQ(CsvExportPanel(), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(Messages()[0].text.empty());

    // No recording chosen: nothing happens.
    headless::ClearPopupLog();
    ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_EXPORTCSV), 0);
    EXPECT_EQ(CsvExportPanel(), 0);
    EXPECT_TRUE(Messages().empty());

    const std::string recording = Generate("short.sft", 5);
    const std::vector<std::string> before = FilesIn(workDir_);
    OpenLayoutPanel(recording);
    ASSERT_EQ(headless::Press(CsvExportPanel(), EX_CANCEL), 0);
    EXPECT_EQ(CsvExportPanel(), 0);
    EXPECT_EQ(FilesIn(workDir_), before);
    EXPECT_EQ(headless::ProgressLog().size(), 0u);
}

// The window ends while an export runs: the export is cancelled and its
// worker waited for before the toolkit closes. Whatever point the export had
// reached, no partial or temporary file is left: the CSV file is there whole,
// or not at all.
TEST_F(CsvExportTest, EndingTheWindowDuringAnExportLeavesNoPartialFile) {
    const std::string recording = Generate("long.sft", 6000);
    const std::filesystem::path folder = workDir_ / "out";
    std::filesystem::create_directories(folder);
    OpenLayoutPanel(recording);
    headless::AnswerFileSelect((folder / "quit.csv").string());
    ASSERT_EQ(headless::Press(CsvExportPanel(), EX_EXPORT), 0);
    ASSERT_TRUE(CsvExportRunning());
    EndTivarel();
    started_ = false;
    const std::vector<std::string> left = FilesIn(folder);
    if (!left.empty()) {
        ASSERT_EQ(left, std::vector<std::string>{"quit.csv"});
        sft::CsvExportResult expected;
        ASSERT_TRUE(sft::ExportCsvFile(recording, (workDir_ / "reference.out").string(), {}, {}, nullptr, &expected));
        EXPECT_EQ(ReadAll(folder / "quit.csv"), ReadAll(workDir_ / "reference.out"));
    }
    EXPECT_FALSE(CsvExportRunning());
    std::filesystem::remove_all(workDir_);
}
