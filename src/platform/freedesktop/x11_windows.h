#pragma once

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace vormlift {

/// Sends the window manager's close request to the first top-level client window on the X11
/// display whose class (WM_CLASS instance or class) and title (_NET_WM_NAME, else WM_NAME)
/// match every non-empty criterion, ignoring case. libX11 is loaded only when this is called.
/// The result waits for the window's process (_NET_WM_PID) when the window says it runs on
/// this host (WM_CLIENT_MACHINE), else until the window is destroyed. Null when there is no
/// display, no libX11, no criterion or no such window.
std::unique_ptr<ClosingWindow> CloseX11Window(const std::string& windowClass, const std::string& title);

}  // namespace vormlift
