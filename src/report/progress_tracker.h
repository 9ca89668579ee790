#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/progress_window.h"
#include "report/progress.h"
#include "report/reporter.h"

namespace vormlift {

class Desktop;

/// A clock in milliseconds that only moves forward.
class ProgressClock {
public:
    virtual ~ProgressClock() = default;
    virtual std::int64_t NowMilliseconds() = 0;
};

/// The steady clock of the standard library.
ProgressClock& SteadyProgressClock();

/// Decides when the progress window appears and how often it is painted: it opens once a job
/// has closed applications, worked on its objects or waited for more than kDelayMilliseconds,
/// is shown at most once every kIntervalMilliseconds, and closes when the job's objects are
/// done. It shows the object's number and how far the whole job is (JobShare). Cancel in the
/// window is seen at the first file boundary or wait after the next update.
class ProgressTracker : public ProgressSink {
public:
    static constexpr std::int64_t kDelayMilliseconds = 1000;
    static constexpr std::int64_t kIntervalMilliseconds = 100;

    /// The window comes from `desktop`, captioned `caption`, " - " and the job's name. Both
    /// must outlive the tracker.
    ProgressTracker(Desktop& desktop, ProgressClock& clock, std::string caption);
    ~ProgressTracker() override;

    void BeginJob(const std::string& job, const ObjectSizes& objects) override;
    void AtObject(std::size_t index, const std::string& object) override;
    void BeginObject(const std::string& object, std::uint64_t total) override;
    bool AtFile(const std::string& file, std::uint64_t done) override;
    bool Waiting(const std::string& what) override;
    void EndJob() override;

    /// A message is about to be shown in front of the window.
    void MakeRoomForMessage();

private:
    void Tick();

    Desktop& m_desktop;
    ProgressClock& m_clock;
    std::string m_caption;
    ProgressState m_state;
    ObjectSizes m_objects;
    std::unique_ptr<ProgressWindow> m_window;
    bool m_working = false;
    bool m_noWindow = false;  // the desktop has none to offer for this job
    bool m_cancelled = false;
    std::int64_t m_start = 0;
    std::int64_t m_lastShown = 0;
};

/// Passes every report on to `inner`, letting the progress window make room first.
class ProgressAwareReporter : public Reporter {
public:
    ProgressAwareReporter(Reporter& inner, ProgressTracker& tracker) : m_inner(inner), m_tracker(tracker) {}
    int ReportMessage(const std::string& text, unsigned style, bool cancellable) override {
        m_tracker.MakeRoomForMessage();
        return m_inner.ReportMessage(text, style, cancellable);
    }
    void Log(LogLevel level, const std::string& text) override { m_inner.Log(level, text); }

private:
    Reporter& m_inner;
    ProgressTracker& m_tracker;
};

}  // namespace vormlift
