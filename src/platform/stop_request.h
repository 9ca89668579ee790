#pragma once

#include <memory>

namespace vormlift {

/// Whether the system asked the run to end: Linux SIGINT, SIGTERM and SIGHUP; Windows the
/// console control events and the end of the session. Such a request is a Cancel: the run ends
/// at the next file boundary, a job that rolls back is rolled back first.
class StopRequest {
public:
    virtual ~StopRequest() = default;

    /// True once a stop was asked for; stays true. Safe from any thread.
    virtual bool Requested() const = 0;

    /// Waits up to `milliseconds`, ending early once a stop is asked for. True when the whole
    /// time passed without one.
    virtual bool Wait(unsigned milliseconds) = 0;

    /// While held (a job that rolls back runs, or is rolled back), a further request never ends
    /// the process outright and the end of the session is held back with a reason where the
    /// platform can. Outside of it, a second request while the first is still being served ends
    /// the process as the system would have, so that it can never be made unkillable. Holds nest.
    virtual void Hold(bool hold) = 0;
};

/// Holds `stop` (when given) for the life of the scope.
class StopHold {
public:
    explicit StopHold(StopRequest* stop) : m_stop(stop) {
        if (m_stop != nullptr) m_stop->Hold(true);
    }
    ~StopHold() {
        if (m_stop != nullptr) m_stop->Hold(false);
    }
    StopHold(const StopHold&) = delete;
    StopHold& operator=(const StopHold&) = delete;

private:
    StopRequest* m_stop;
};

/// The process's one stop request: installs the signal or console handlers (and on Windows a
/// hidden window on a thread of its own that hears of the end of the session) and takes them
/// away when destroyed. Make one at most.
std::unique_ptr<StopRequest> MakeStopRequest();

}  // namespace vormlift
