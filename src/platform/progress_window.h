#pragma once

#include <cstdint>
#include <string>

namespace vormlift {

/// What a progress window shows at one moment.
struct ProgressState {
    std::string job;          ///< the job's name
    std::string object;       ///< the object being worked on (its source)
    std::string file;         ///< the file being worked on; empty between files
    std::uint64_t done = 0;   ///< units of the object done: bytes of its files, or archive entries
    std::uint64_t total = 0;  ///< units of the whole object; 0 when unknown
};

/// A window (or terminal line) that shows how far a job is. Closed when destroyed.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    /// Shows `state`. Returns at once: the work never waits for painting.
    virtual void Show(const ProgressState& state) = 0;

    /// True once the user asked to stop (the "Abbrechen" button, Escape, the close button).
    virtual bool CancelRequested() = 0;

    /// A message is about to be shown: a window stays behind it, a terminal line is cleared
    /// so that the message's record starts a line of its own.
    virtual void MakeRoomForMessage() {}
};

}  // namespace vormlift
