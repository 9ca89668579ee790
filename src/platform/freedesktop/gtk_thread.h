#pragma once

// GTK is used from one thread of its own: it loads GTK, connects to the display and then runs
// GTK's main loop until the process ends, so that windows are drawn and answer while the
// work goes on, and the work never waits for GTK to load or to paint. Every GTK call of the
// program is made on that thread.
#include <functional>

namespace vormlift {

/// Hands `task` to the GTK thread without waiting, starting the thread on the first call. It
/// runs there with true once GTK is loaded, in the order handed over; when GTK cannot be had
/// (no display, no GTK, or the process is ending) it runs with false instead, on the GTK
/// thread or, once that has ended, at once on the caller's.
void PostToGtkThread(std::function<void(bool gtkReady)> task);

/// Runs `task` on the GTK thread and returns once it has run. False, with `task` not run, when
/// GTK cannot be had.
bool RunOnGtkThread(const std::function<void()>& task);

}  // namespace vormlift
