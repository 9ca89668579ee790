#pragma once

// Waiting for another process, not a child of this one, to end.
#include <sys/types.h>

#include "platform/linux/descriptor.h"

namespace vormlift::posix {

/// Watches the process `pid` from the moment it is made: through a pidfd where the kernel has
/// them (the process cannot be mistaken for a later one with the same id), else by polling.
class ProcessExitWatch {
public:
    explicit ProcessExitWatch(pid_t pid);

    /// Waits up to `milliseconds` for the process to end (a zombie has ended). True when it has.
    bool WaitForExit(unsigned milliseconds);

private:
    bool HasEnded() const;

    pid_t m_pid;
    Descriptor m_pidfd;  // invalid where the kernel has no pidfd
};

/// Milliseconds of a clock that never jumps.
unsigned long long MonotonicMilliseconds();

}  // namespace vormlift::posix
