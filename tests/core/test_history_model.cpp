// The history model on its own: line numbers, the fill and scroll modes, the
// start text, picking and taking a line back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/history_model.h"

namespace {

// Every frame is the same 11 points at -60, since the tests only check line numbers, texts and
// sections.
core::FramePtr Frame() {
    auto frame = std::make_shared<core::TraceFrame>();
    frame->levels.assign(11, -60.0);
    return frame;
}

// Adds one line for each section from "from" to "to", inclusive, with the text "t" plus the
// section number.
void Add(core::HistoryModel& model, int from, int to) {
    for (int n = from; n <= to; ++n) model.add(Frame(), "t" + std::to_string(n), n);
}

}  // namespace

TEST(HistoryModel, FillModeClearsAfterTheLineAboveTheTop) {
    core::HistoryModel model;
    model.setNumLines(20);
    model.clear();
    Add(model, 1, 20);
    EXPECT_EQ(model.curLine(), 20);
    EXPECT_EQ(model.lines().back().number, 19);
    const core::HistoryChange change = model.add(Frame(), "t21", 21);
    EXPECT_EQ(change.added, 20);
    EXPECT_TRUE(change.clearedAfterDrawing);
    EXPECT_TRUE(model.lines().empty());
    EXPECT_EQ(model.startText(), "t1") << "the page just cleared, until the next line";
    EXPECT_FALSE(model.pick(0).valid);
    Add(model, 22, 22);
    EXPECT_EQ(model.lines().front().number, 0);
    EXPECT_EQ(model.pick(0).section, 22);
    EXPECT_EQ(model.startText(), "t22");
}

// In scroll mode, the 21st line drops the oldest one and moves the y window from 0 … 20 to 1 … 21.
// Lowering the count to 5 drops 20 + 1 − 5 = 16 lines at the next add.
TEST(HistoryModel, ScrollModeKeepsTheNewestLinesAndMovesItsWindow) {
    core::HistoryModel model;
    model.setNumLines(20);
    model.setScrollMode(true);
    model.clear();
    Add(model, 1, 20);
    EXPECT_EQ(model.yFrom(), 0);
    EXPECT_EQ(model.yTo(), 20);
    const core::HistoryChange change = model.add(Frame(), "t21", 21);
    EXPECT_EQ(change.dropped, 1);
    EXPECT_TRUE(change.scrolled);
    EXPECT_EQ(model.yFrom(), 1);
    EXPECT_EQ(model.yTo(), 21);
    EXPECT_EQ(model.lines().size(), 20u);
    EXPECT_EQ(model.startText(), "t2");
    // Picks count from the oldest line on display and are held to the lines drawn.
    EXPECT_EQ(model.pick(0).section, 2);
    EXPECT_EQ(model.pick(19).section, 21);
    // A pick past the newest line is held to the last drawn one, index 19.
    EXPECT_EQ(model.pick(500).v, 19);
    // A lower line count drops several lines at the next line.
    model.setNumLines(5);
    EXPECT_EQ(model.add(Frame(), "t22", 22).dropped, 16);
    EXPECT_EQ(model.lines().size(), 5u);
    EXPECT_EQ(model.pick(0).section, 18);
}

// 700 lines in a 50-line window keep sections 651 … 700. lineAt maps a y position to a line: yFrom
// + 10.5 falls in the 11th line, section 661.
TEST(HistoryModel, LinesKeepTheirStampsPastAnyRing) {
    core::HistoryModel model;
    model.setNumLines(50);
    model.setScrollMode(true);
    model.clear();
    Add(model, 1, 700);
    EXPECT_EQ(model.startText(), "t651");
    EXPECT_EQ(model.pick(49).text, "t700");
    EXPECT_EQ(model.lineAt(model.yFrom() + 10.5).section, 661);
    EXPECT_EQ(model.lineAt(model.yTo() - 0.5).section, 700);
    EXPECT_FALSE(model.lineAt(model.yTo() + 0.5).valid) << "above the newest line";
    EXPECT_FALSE(model.lineAt(model.yFrom() - 0.5).valid) << "below the oldest";
}

// takeBackNewest returns the number of the line it frees (4 after five lines), or -1 when the
// model is empty or the page is full.
TEST(HistoryModel, TheNewestLineIsTakenBackOnlyWhileTheDiagramIsPartlyFilled) {
    core::HistoryModel model;
    model.setNumLines(20);
    model.clear();
    EXPECT_EQ(model.takeBackNewest(), -1) << "empty";
    Add(model, 1, 5);
    EXPECT_EQ(model.takeBackNewest(), 4);
    EXPECT_EQ(model.curLine(), 4);
    Add(model, 6, 6);
    EXPECT_EQ(model.pick(4).section, 6) << "the next line takes the place of the one taken back";
    Add(model, 7, 21);
    EXPECT_EQ(model.curLine(), 20);
    EXPECT_EQ(model.takeBackNewest(), -1) << "full";
}
