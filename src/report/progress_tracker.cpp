/*
 * The sink methods only record where the job is (object number, file, wait text, units done) and
 * then call Tick, which alone touches the window. Tick opens the window once the job has run past
 * the delay, repaints it at most once per interval and reads Cancel back into m_cancelled, which
 * AtFile and Waiting return. BeginJob resets all of this, including a window left from an earlier
 * job; EndJob closes the window. SteadyProgressClock hands out one shared clock.
 */
#include "report/progress_tracker.h"

#include <chrono>

#include "platform/desktop.h"
#include "report/job_share.h"

namespace vormlift {

namespace {

class SteadyClock : public ProgressClock {
public:
    std::int64_t NowMilliseconds() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

ProgressClock& SteadyProgressClock() {
    static SteadyClock clock;
    return clock;
}

ProgressTracker::ProgressTracker(Desktop& desktop, ProgressClock& clock, std::string caption)
    : m_desktop(desktop), m_clock(clock), m_caption(std::move(caption)) {}

ProgressTracker::~ProgressTracker() = default;

void ProgressTracker::BeginJob(const std::string& job, const ObjectSizes& objects) {
    // Drops any window from an earlier job, so a new job starts hidden and waits out the delay
    // again.
    m_window.reset();
    m_state = ProgressState{};
    m_state.job = job;
    m_state.objectCount = objects.size();
    m_objects = objects;
    m_working = true;
    // A job may get a window even when the job before found none.
    m_noWindow = false;
    m_cancelled = false;
    m_start = m_clock.NowMilliseconds();
}

void ProgressTracker::AtObject(std::size_t index, const std::string& object) {
    // Stored from 1; 0 means no object yet (closing applications), which Tick maps back to index
    // 0.
    m_state.objectNumber = index + 1;
    m_state.object = object;
    m_state.file.clear();
    m_state.waiting.clear();
    m_state.done = 0;
    m_state.total = 0;
    Tick();
}

void ProgressTracker::BeginObject(const std::string& object, std::uint64_t total) {
    m_state.object = object;
    m_state.file.clear();
    m_state.waiting.clear();
    m_state.done = 0;
    m_state.total = total;
    Tick();
}

bool ProgressTracker::AtFile(const std::string& file, std::uint64_t done) {
    m_state.file = file;
    m_state.waiting.clear();
    m_state.done = done;
    Tick();
    // Reflects the last repaint only: a Cancel clicked since then is seen after the next Tick that
    // paints.
    return !m_cancelled;
}

bool ProgressTracker::Waiting(const std::string& what) {
    m_state.waiting = what;
    Tick();
    return !m_cancelled;
}

void ProgressTracker::EndJob() {
    m_window.reset();
    m_working = false;
}

void ProgressTracker::MakeRoomForMessage() {
    if (m_window) m_window->MakeRoomForMessage();
}

void ProgressTracker::Tick() {
    // Once the desktop offered no window, this job stops asking for one.
    if (!m_working || m_noWindow) return;
    const std::int64_t now = m_clock.NowMilliseconds();
    if (!m_window) {
        // A job that is done within the delay shows nothing.
        if (now - m_start <= kDelayMilliseconds) return;
        // Titled with the job, so that it is told apart from the messages at a glance.
        m_window = m_desktop.OpenProgressWindow(m_caption + " - " + m_state.job);
        if (!m_window) {
            m_noWindow = true;
            return;
        }
    } else if (now - m_lastShown < kIntervalMilliseconds) {
        return;
    }
    // Before the first object (closing applications) nothing of the objects is done.
    const std::size_t index = m_state.objectNumber > 0 ? m_state.objectNumber - 1 : 0;
    m_state.share = JobShare(m_objects, index, m_state.done, m_state.total);
    m_window->Show(m_state);
    m_lastShown = now;
    // Asked only when a paint happened, so skipped ticks keep the previous answer.
    m_cancelled = m_window->CancelRequested();
}

}  // namespace vormlift
