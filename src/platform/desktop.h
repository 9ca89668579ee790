#pragma once

#include <memory>
#include <string>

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
    /// without waiting. False when no such window was found; never matches with no criterion.
    virtual bool CloseApplicationWindow(const std::string& windowClass, const std::string& title) = 0;

    /// Opens `path` with its associated program, without waiting for it.
    /// Returns false when the start could not even be requested.
    virtual bool OpenFile(const std::string& path) = 0;

    /// Blocks the calling thread for `milliseconds`.
    virtual void Sleep(unsigned milliseconds) = 0;
};

/// The real desktop of this platform.
std::unique_ptr<Desktop> MakeDesktop();

}  // namespace vormlift
