#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_desktop.h"
#include "platform/progress_window.h"
#include "report/progress.h"
#include "report/progress_tracker.h"

namespace vormlift::testing {

/// A clock that moves only when told.
class FakeProgressClock : public ProgressClock {
public:
    std::int64_t NowMilliseconds() override { return now; }
    std::int64_t now = 5000;
};

/// What the progress windows of a FakeProgressDesktop saw, in order.
struct ProgressWindowLog {
    std::vector<std::string> opened;  // captions
    std::vector<ProgressState> shown;
    std::vector<std::int64_t> shownAt;  // the fake clock's time of each Show
    int closed = 0;
    int madeRoom = 0;
    bool cancel = false;  // what CancelRequested answers
};

/// A desktop whose progress windows write into a log.
class FakeProgressDesktop : public FakeDesktop {
public:
    explicit FakeProgressDesktop(FakeProgressClock& clock) : m_clock(clock) {}

    std::unique_ptr<ProgressWindow> OpenProgressWindow(const std::string& caption) override {
        ++requests;
        if (!offersWindows) return nullptr;
        windows.opened.push_back(caption);
        return std::make_unique<Window>(windows, m_clock);
    }

    ProgressWindowLog windows;
    bool offersWindows = true;
    int requests = 0;  // windows asked for, offered or not

private:
    class Window : public ProgressWindow {
    public:
        Window(ProgressWindowLog& log, FakeProgressClock& clock) : m_log(log), m_clock(clock) {}
        ~Window() override { ++m_log.closed; }
        void Show(const ProgressState& state) override {
            m_log.shown.push_back(state);
            m_log.shownAt.push_back(m_clock.now);
        }
        bool CancelRequested() override { return m_log.cancel; }
        void MakeRoomForMessage() override { ++m_log.madeRoom; }

    private:
        ProgressWindowLog& m_log;
        FakeProgressClock& m_clock;
    };

    FakeProgressClock& m_clock;
};

/// Records what the work tells; asks to stop at the file numbered `cancelAtFile` (from 1), or
/// at the wait call numbered `cancelAtWait`.
class FakeProgressSink : public ProgressSink {
public:
    void BeginJob(const std::string& job, const ObjectSizes& objects) override {
        std::string sizes;
        for (const auto& size : objects) sizes += " " + (size ? std::to_string(*size) : std::string("?"));
        calls.push_back("job " + job + sizes);
    }
    void AtObject(std::size_t index, const std::string& object) override {
        calls.push_back("at " + std::to_string(index) + " " + object);
    }
    void BeginObject(const std::string& object, std::uint64_t total) override {
        calls.push_back("object " + object + " " + std::to_string(total));
    }
    bool AtFile(const std::string& file, std::uint64_t done) override {
        calls.push_back("file " + file + " " + std::to_string(done));
        return ++files != cancelAtFile;
    }
    bool Waiting(const std::string& what) override {
        calls.push_back("wait " + what);
        return ++waits != cancelAtWait;
    }
    void EndJob() override { calls.push_back("end"); }

    std::vector<std::string> calls;
    int files = 0;
    int cancelAtFile = -1;
    int waits = 0;
    int cancelAtWait = -1;  // asks to stop at the wait call numbered so (from 1)
};

}  // namespace vormlift::testing
