#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace vormlift::testing {

/// Records every message, opened file, sleep and wait for a closed window; answers messages
/// from a script.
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

    /// A window found: records each wait for it in `waits` and is gone unless it is listed
    /// in `lingering`.
    std::unique_ptr<ClosingWindow> CloseApplicationWindow(const std::string& windowClass,
                                                          const std::string& title) override {
        closeRequests.push_back({windowClass, title});
        for (const auto& window : windows) {
            if ((windowClass.empty() || window.first == windowClass) && (title.empty() || window.second == title)) {
                const bool goes = std::find(lingering.begin(), lingering.end(), window) == lingering.end();
                return std::make_unique<Closing>(*this, window, goes);
            }
        }
        return nullptr;
    }

    bool OpenFile(const std::string& path, const std::string& arguments, std::uint32_t& error) override {
        opened.push_back(path);
        openedArguments.push_back(arguments);
        error = openError;
        return openError == 0;
    }

    void Sleep(unsigned milliseconds) override {
        sleeps.push_back(milliseconds);
        if (onSleep) onSleep();
    }

private:
    class Closing : public ClosingWindow {
    public:
        Closing(FakeDesktop& desktop, std::pair<std::string, std::string> window, bool goes)
            : m_desktop(desktop), m_window(std::move(window)), m_goes(goes) {}
        bool WaitUntilGone(unsigned milliseconds) override {
            m_desktop.waits.push_back({m_window.first, m_window.second, milliseconds});
            if (m_desktop.onWait) m_desktop.onWait();
            return m_goes;
        }

    private:
        FakeDesktop& m_desktop;
        std::pair<std::string, std::string> m_window;
        bool m_goes;
    };

public:
    struct Wait {
        std::string windowClass;
        std::string title;
        unsigned milliseconds;
    };

    std::vector<std::pair<std::string, std::string>> windows;        // class and title of open windows
    std::vector<std::pair<std::string, std::string>> lingering;      // of those, the ones that never go
    std::vector<std::pair<std::string, std::string>> closeRequests;  // criteria asked for, in order
    std::vector<Wait> waits;  // the waits for closed windows (by the window's class and title), in order
    std::function<void()> onWait;  // called during each of them
    std::deque<int> answers;  // given in order; when used up: OK, or No for a question
    std::vector<Shown> shown;
    std::vector<std::string> opened;  // every file asked to be opened, also when that failed
    std::vector<std::string> openedArguments;  ///< the arguments of each opened file
    std::uint32_t openError = 0;               ///< not 0: OpenFile fails with this code
    std::vector<unsigned> sleeps;
    std::function<void()> onSleep;  // called during each sleep
};

}  // namespace vormlift::testing
