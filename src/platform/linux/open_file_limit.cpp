#include "platform/linux/open_file_limit.h"

#include <sys/resource.h>

namespace vormlift::posix {

namespace {

constexpr rlim_t kWanted = 8192;

// The limit as the process was started; set once, before any other thread runs.
struct rlimit g_original {};
bool g_raised = false;

}  // namespace

void RaiseOpenFileLimit() {
    if (g_raised || ::getrlimit(RLIMIT_NOFILE, &g_original) != 0) return;
    if (g_original.rlim_cur != RLIM_INFINITY && g_original.rlim_cur < kWanted) {
        struct rlimit raised = g_original;
        raised.rlim_cur = g_original.rlim_max == RLIM_INFINITY || g_original.rlim_max > kWanted ? kWanted
                                                                                                 : g_original.rlim_max;
        g_raised = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
}

void RestoreOpenFileLimit() {
    // Programs that still use select() expect the usual limit.
    if (g_raised) ::setrlimit(RLIMIT_NOFILE, &g_original);
}

}  // namespace vormlift::posix
