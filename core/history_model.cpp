/*
 * Keeps the lines of the history diagram and the numbering that places them. add decides fill or
 * scroll behaviour for each line and reports it in a HistoryChange for the view. pick and lineAt
 * look lines up by their offset within the visible window, which starts at yFrom in scroll mode
 * and at 0 in fill mode.
 */
#include "core/history_model.h"

#include <algorithm>
#include <cmath>

namespace core {

void HistoryModel::setNumLines(int lines) { numLines_ = std::clamp(lines, 1, kMaxHistoryLines); }

void HistoryModel::clear() {
    lines_.clear();
    curLine_ = 0;
    yFrom_ = 0;
    yTo_ = numLines_;
}

HistoryChange HistoryModel::add(FramePtr frame, std::string stampText, int64_t section) {
    HistoryChange change;
    change.added = curLine_;
    lines_.push_back(HistoryLine{curLine_, std::move(frame), std::move(stampText), section});

    if (!scrollMode_) {
        startText_ = lines_.front().stampText;
        if (curLine_ < numLines_) {
            ++curLine_;
        } else {
            lines_.clear();
            curLine_ = 0;
            change.clearedAfterDrawing = true;
        }
        return change;
    }

    ++curLine_;
    if (curLine_ <= numLines_) {
        yFrom_ = 0;
        yTo_ = numLines_;
    } else {
        // Keep numLines lines: drop the oldest (more than one when the number
        // of lines was lowered meanwhile) and move the window up.
        while (static_cast<int>(lines_.size()) > numLines_) {
            lines_.pop_front();
            ++change.dropped;
        }
        yTo_ = curLine_;
        yFrom_ = yTo_ - numLines_;
        change.scrolled = true;
    }
    // The oldest line on display: the bottom of the window once it scrolls.
    const int64_t oldest = scrollMode_ ? yFrom_ : 0;
    for (const HistoryLine& line : lines_) {
        if (line.number >= oldest) {
            startText_ = line.stampText;
            break;
        }
    }
    return change;
}

int64_t HistoryModel::takeBackNewest() {
    if (lines_.empty() || curLine_ <= 0 || curLine_ >= numLines_) return -1;
    const int64_t number = lines_.back().number;
    lines_.pop_back();
    curLine_ -= 1;
    return number;
}

HistoryModel::Picked HistoryModel::pick(int v) const {
    Picked picked;
    const int64_t oldest = scrollMode_ ? yFrom_ : 0;
    const int64_t newest = curLine_ - 1;
    if (newest < oldest || lines_.empty()) return picked;
    v = static_cast<int>(std::clamp<int64_t>(v, 0, newest - oldest));
    const int64_t number = oldest + v;
    for (const HistoryLine& line : lines_) {
        if (line.number != number) continue;
        picked.valid = true;
        picked.v = v;
        picked.line = number;
        picked.section = line.section;
        picked.text = line.stampText;
        picked.frame = line.frame;
        return picked;
    }
    return picked;
}

HistoryModel::Picked HistoryModel::lineAt(double y) const {
    const int64_t oldest = scrollMode_ ? yFrom_ : 0;
    if (!std::isfinite(y)) return {};
    const int64_t number = static_cast<int64_t>(std::floor(y));
    // Above the newest line there is none (pick would hold v to the newest).
    if (number < oldest || number >= curLine_) return {};
    // The offset is capped at 2^30 so that it fits in an int.
    return pick(static_cast<int>(std::min<int64_t>(number - oldest, 1 << 30)));
}

}  // namespace core
