#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vormlift {

/// Splits `text` into words as a POSIX shell splits a simple command, without running one and
/// without expanding anything: blanks (space, tab, line end) separate words; within single
/// quotes every character is itself; within double quotes a backslash keeps only \ " $ ` and
/// a line end special; outside quotes a backslash takes the next character as it is. Quotes
/// make an empty word possible ('' is one). Nothing when a quote is not closed or the text
/// ends in a lone backslash.
std::optional<std::vector<std::string>> SplitShellWords(std::string_view text);

}  // namespace vormlift
