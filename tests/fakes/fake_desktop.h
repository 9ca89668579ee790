#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace vormlift::testing {

/// Records every message, opened file and sleep; answers messages from a script.
class FakeDesktop : public Desktop {
public:
    struct Shown {
        std::string caption;
        std::string text;
        unsigned style;
    };

    int ShowMessage(const std::string& caption, const std::string& text, unsigned style) override {
        shown.push_back({caption, text, style});
        if (answers.empty()) return (style & kStyleButtonMask) == kStyleYesNo ? kAnswerNo : kAnswerOk;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool CloseApplicationWindow(const std::string& windowClass, const std::string& title) override {
        closeRequests.push_back({windowClass, title});
        for (const auto& window : windows) {
            if ((windowClass.empty() || window.first == windowClass) && (title.empty() || window.second == title))
                return true;
        }
        return false;
    }

    bool OpenFile(const std::string& path) override {
        opened.push_back(path);
        return true;
    }

    void Sleep(unsigned milliseconds) override { sleeps.push_back(milliseconds); }

    std::vector<std::pair<std::string, std::string>> windows;        // class and title of open windows
    std::vector<std::pair<std::string, std::string>> closeRequests;  // criteria asked for, in order
    std::deque<int> answers;  // given in order; when used up: OK, or No for a question
    std::vector<Shown> shown;
    std::vector<std::string> opened;
    std::vector<unsigned> sleeps;
};

}  // namespace vormlift::testing
