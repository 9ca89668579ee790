#pragma once

#include <memory>
#include <string>

#include "platform/progress_window.h"

namespace vormlift {

/// A GTK 3 progress window captioned `caption` where a display is reachable; else one line on
/// standard error when that is a terminal; else null.
std::unique_ptr<ProgressWindow> OpenPosixProgressWindow(const std::string& caption);

}  // namespace vormlift
