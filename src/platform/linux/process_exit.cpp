/*
 * Waits for a process that this one did not start to end. The constructor asks the kernel for a
 * pidfd at once, so the watch keeps referring to that process even if its id is later reused.
 * WaitForExit polls the pidfd until it becomes readable or the deadline passes. Without a pidfd,
 * it calls HasEnded every 50 ms. HasEnded treats a process as ended when kill reports no such
 * process or when /proc shows it as a zombie.
 */
#include "platform/linux/process_exit.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434  // the same number on every architecture
#endif

namespace vormlift::posix {

namespace {
constexpr unsigned long long kPollMilliseconds = 50;
}  // namespace

unsigned long long MonotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
           static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
}

ProcessExitWatch::ProcessExitWatch(pid_t pid)
    : m_pid(pid), m_pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

bool ProcessExitWatch::WaitForExit(unsigned milliseconds) {
    const unsigned long long end = MonotonicMilliseconds() + milliseconds;
    for (;;) {
        const unsigned long long now = MonotonicMilliseconds();
        const unsigned long long left = end > now ? end - now : 0;
        if (m_pidfd.IsValid()) {
            // The descriptor becomes readable when the process ends.
            pollfd watched{m_pidfd.Get(), POLLIN, 0};
            // The remaining time is clamped so that it fits poll's int timeout.
            const int ready = ::poll(&watched, 1, static_cast<int>(std::min<unsigned long long>(left, 1u << 30)));
            if (ready > 0) return true;
            if (ready == 0) return false;
            // A poll failure other than an interruption falls back to asking /proc directly.
            if (errno != EINTR) return HasEnded();
            continue;
        }
        if (HasEnded()) return true;
        if (left == 0) return false;
        const unsigned long long step = std::min(left, kPollMilliseconds);
        timespec pause{0, static_cast<long>(step) * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
}

bool ProcessExitWatch::HasEnded() const {
    if (::kill(m_pid, 0) != 0 && errno == ESRCH) return true;
    // A process that ended but whose parent has not collected it yet is a zombie ("Z").
    std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    // The state letter comes two places after the last ')', since the command name in parentheses
    // may itself hold ')'. For example, in "12 (a)b) Z 1", the last ')' is at index 7, so index 9
    // holds 'Z'.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace vormlift::posix
