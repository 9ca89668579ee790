#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/progress_window.h"

namespace vormlift {

/// Message box styles and answers, with the values of the Windows message box.
enum MessageStyle : unsigned {
    kStyleOk = 0x00,
    kStyleOkCancel = 0x01,
    kStyleYesNo = 0x04,
    kStyleError = 0x10,
    kStyleWarning = 0x30,
    kStyleInformation = 0x40,
    kStyleButtonMask = 0x0F,
    kStyleIconMask = 0xF0,
};

enum MessageAnswer : int {
    kAnswerNone = 0,
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

/// A top-level window that was asked to close.
class ClosingWindow {
public:
    virtual ~ClosingWindow() = default;
    /// Waits up to `milliseconds` until the window's application has ended: its process has
    /// exited where the platform can tell which process showed the window, else the window is
    /// gone. True when it ended in time; false when the time passed first or it cannot be told.
    virtual bool WaitUntilGone(unsigned milliseconds) = 0;
};

/// What the user sees and the programs around this one.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// Shows a modal message box with the caption, the text (lines separated by CR LF) and
    /// the style's icon and buttons, and returns the answer. When no answer can be asked
    /// for, returns kAnswerOk, or kAnswerNo for a Yes/No question.
    virtual int ShowMessage(const std::string& caption, const std::string& text, unsigned style) = 0;

    /// Asks the first top-level window whose class and title match every given criterion to
    /// close (an empty criterion is none; text compared ignoring case where the platform does),
    /// without waiting; the result waits for its application to end. Null when no such window
    /// was found; never matches with no criterion.
    virtual std::unique_ptr<ClosingWindow> CloseApplicationWindow(const std::string& windowClass,
                                                                  const std::string& title) = 0;

    /// Starts `path` when it is a program, else opens it with its associated program, without
    /// waiting for it. `arguments` go to a started program: on Windows as one command-line
    /// string, on Linux split into words as a shell splits them (SplitShellWords; no shell
    /// runs); a document's opener gets the path alone. False when the start could not even be
    /// requested, with the system's error code in `error` (on Linux EINVAL for arguments whose
    /// quotes do not close).
    virtual bool OpenFile(const std::string& path, const std::string& arguments, std::uint32_t& error) = 0;

    /// OpenFile without arguments, for a document.
    bool OpenFile(const std::string& path) {
        std::uint32_t error = 0;
        return OpenFile(path, std::string(), error);
    }

    /// Blocks the calling thread for `milliseconds`.
    virtual void Sleep(unsigned milliseconds) = 0;

    /// Opens a progress window captioned `caption`, to be used from the calling thread only.
    /// Null when this desktop has none to show (no display and no terminal to draw on).
    virtual std::unique_ptr<ProgressWindow> OpenProgressWindow(const std::string& caption) {
        (void)caption;
        return nullptr;
    }
};

/// The real desktop of this platform.
std::unique_ptr<Desktop> MakeDesktop();

}  // namespace vormlift
