#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vormlift {

/// What a progress window shows at one moment.
struct ProgressState {
    static constexpr unsigned kShareScale = 1000;  ///< `share` of a finished job

    std::string job;          ///< the job's name
    std::string object;       ///< the object being worked on (its source)
    std::string file;         ///< the file being worked on; empty between files
    std::string waiting;      ///< what the job waits for (German); empty while it works
    std::uint64_t done = 0;   ///< units of the object done: bytes of its files, or archive entries
    std::uint64_t total = 0;  ///< units of the whole object; 0 when unknown
    std::size_t objectNumber = 0;  ///< the object being worked on, from 1; 0 before the first
    std::size_t objectCount = 0;   ///< the job's objects
    unsigned share = 0;            ///< how far the whole job is, in thousandths
};

/// "Objekt 2 von 6", for an object being worked on.
std::string ObjectCounter(const ProgressState& state);

/// "Objekt 2 von 6: <object>"; before the first object "Objekte: 6".
std::string ObjectLine(const ProgressState& state);

/// What the job waits for while it waits, else "Datei: <file>".
std::string DetailLine(const ProgressState& state);

/// The whole job's share as a percentage, "43 %".
std::string SharePercent(const ProgressState& state);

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
