// Waiting for another process to end, bounded.
#include "platform/linux/process_exit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vormlift::posix {
namespace {

// A child that sleeps `milliseconds` and exits; killed and collected at the end of the test.
class Sleeper {
public:
    explicit Sleeper(unsigned milliseconds) : m_pid(::fork()) {
        if (m_pid == 0) {
            ::usleep(milliseconds * 1000);
            ::_exit(0);
        }
    }
    ~Sleeper() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid;
};

TEST(ProcessExitWatch, WaitsUntilTheProcessEndsOrTheBoundPasses) {
    Sleeper quick(100);
    Sleeper slow(30000);
    ASSERT_GT(quick.Pid(), 0);
    ASSERT_GT(slow.Pid(), 0);
    ProcessExitWatch quickWatch(quick.Pid());
    ProcessExitWatch slowWatch(slow.Pid());
    // Not collected by its parent yet, the quick one is a zombie: it has ended all the same.
    EXPECT_TRUE(quickWatch.WaitForExit(20000));
    const unsigned long long start = MonotonicMilliseconds();
    EXPECT_FALSE(slowWatch.WaitForExit(150));
    EXPECT_GE(MonotonicMilliseconds() - start, 150u);
    EXPECT_FALSE(slowWatch.WaitForExit(0));
}

TEST(ProcessExitWatch, AProcessThatIsGoneHasEnded) {
    pid_t gone;
    {
        Sleeper child(0);
        gone = child.Pid();
    }  // collected: no such process any more
    EXPECT_TRUE(ProcessExitWatch(gone).WaitForExit(1000));
}

}  // namespace
}  // namespace vormlift::posix
