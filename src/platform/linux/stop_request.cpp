// SIGINT, SIGTERM and SIGHUP as a Cancel. The handler only sets a flag and wakes waiters
// through a pipe: both are async-signal-safe, and the run itself decides when to stop.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <iterator>

#include "platform/stop_request.h"
#include "platform/linux/stop_request.h"

namespace vormlift {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<int> g_requested{0};  // the first signal that asked, 0 before
std::atomic<int> g_holds{0};
std::atomic<int> g_wakeRead{-1};
std::atomic<int> g_wakeWrite{-1};

extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno;
    if (g_requested.exchange(signal) != 0 && g_holds.load() == 0) {
        // Asked again while nothing must be finished: the end the system would have given.
        // The signal is blocked while its handler runs, so it arrives once this returns.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    const int wake = g_wakeWrite.load();
    if (wake >= 0) {
        const char byte = 1;
        (void)!::write(wake, &byte, 1);  // non-blocking: a full pipe is awake already
    }
    errno = savedErrno;
}

std::int64_t NowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class PosixStopRequest : public StopRequest {
public:
    PosixStopRequest() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = ends[0];
            g_wakeWrite = ends[1];
        }
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            struct sigaction before {};
            ::sigaction(kStopSignals[i], nullptr, &before);
            // A signal ignored by whoever started the run (nohup, a background job) stays ignored.
            if (before.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = OnStopSignal;
            sigemptyset(&action.sa_mask);
            // Interrupted calls restart: waits poll the pipe, nothing else needs to learn of it.
            action.sa_flags = SA_RESTART;
            if (::sigaction(kStopSignals[i], &action, &m_before[i]) == 0) m_installed[i] = true;
        }
    }

    ~PosixStopRequest() override {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            if (m_installed[i]) ::sigaction(kStopSignals[i], &m_before[i], nullptr);
        }
        const int read = g_wakeRead.exchange(-1);
        const int write = g_wakeWrite.exchange(-1);
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }

    bool Requested() const override { return g_requested.load() != 0; }

    bool Wait(unsigned milliseconds) override {
        const std::int64_t end = NowMilliseconds() + milliseconds;
        for (;;) {
            if (Requested()) return false;
            const std::int64_t left = end - NowMilliseconds();
            if (left <= 0) return true;
            pollfd wake{g_wakeRead.load(), POLLIN, 0};
            // Without the pipe the wait still ends within a tenth of a second of a request.
            const int slice = wake.fd >= 0 ? static_cast<int>(left) : static_cast<int>(std::min<std::int64_t>(left, 100));
            ::poll(&wake, wake.fd >= 0 ? 1 : 0, slice);
        }
    }

    void Hold(bool hold) override { g_holds += hold ? 1 : -1; }

private:
    struct sigaction m_before[std::size(kStopSignals)] {};
    bool m_installed[std::size(kStopSignals)] = {};
};

}  // namespace

int StopRequestDescriptor() { return g_wakeRead.load(); }

std::unique_ptr<StopRequest> MakeStopRequest() { return std::make_unique<PosixStopRequest>(); }

}  // namespace vormlift
