#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vormlift {

/// Columns `text` (UTF-8) takes on a terminal, whatever the process's locale: wide East Asian
/// characters two, combining marks none, everything else one (an invalid byte one).
std::size_t TerminalWidth(std::string_view text);

/// `text` made safe to write to a terminal: control characters and invalid bytes become "?",
/// so that no name can move the cursor or send an escape sequence.
std::string TerminalSafe(std::string_view text);

/// The parts of one progress line.
struct ProgressLineParts {
    std::string caption;  ///< names the job
    std::string percent;  ///< "43 %": always kept
    std::string counter;  ///< "Objekt 2 von 6"; may be empty
    std::string name;     ///< the file, the object or what the job waits for; may be empty
};

/// "<caption>: <percent>, <counter>: <name>" made safe (TerminalSafe) and fitted into
/// `columns` - 1 columns, so that it never wraps: the name gives way in its middle first, then
/// it goes, then the end of the caption, then the counter; the percentage stays. Only where the
/// percentage alone is wider than the terminal is the line wider.
std::string FitProgressLine(const ProgressLineParts& parts, std::size_t columns);

}  // namespace vormlift
