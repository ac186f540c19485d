#pragma once
// How a run's worker tells the user something: a message with a short title,
// shown by the window (a popup) or written by a command-line tool. The worker
// never shows anything itself.

#include <string>

namespace core {

class RunReporter {
public:
    virtual ~RunReporter() = default;
    virtual void message(const std::string& title, const std::string& text) = 0;
};

}  // namespace core
