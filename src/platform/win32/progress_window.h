#pragma once

#include <memory>
#include <string>

#include "platform/progress_window.h"

namespace vormlift {

/// A progress window captioned `caption` on a thread of its own; null when no thread can be
/// started for it.
std::unique_ptr<ProgressWindow> OpenWin32ProgressWindow(const std::string& caption);

}  // namespace vormlift
