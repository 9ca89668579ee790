#pragma once

#include <cstddef>
#include <string>

namespace vormlift {

/// Compares `reference` with `blockValue` by `method`: "valence" (the bytes, in order),
/// "numeric" (all digits of each text joined into one number), "logical" or the empty
/// method (runs of digits by value, other runs by bytes). Texts are compared as they
/// stand: nothing is trimmed, no case is folded, bytes count as unsigned.
/// Returns false, leaving `result` untouched, when the method is none of these; otherwise
/// sets `result` to a value whose sign tells: positive when the reference is the greater,
/// zero when both count as equal, negative when the block value is the greater.
bool CompareValues(const std::string& method, const std::string& reference, const std::string& blockValue,
                   int& result);

/// The logical comparison: both texts are cut into alternating runs of digits and of other
/// bytes, compared pairwise; two digit runs by their numbers, any other pair by bytes.
/// The text that is used up first is the smaller (exactly -1 or 1).
int CompareLogical(const std::string& reference, const std::string& blockValue);

/// The run of `text` that begins at `start`: the longest stretch whose bytes are all digits
/// (0x30 to 0x39) or all other bytes, as the byte at `start` decides. At or beyond the end of
/// the text returns the empty text with `isDigitRun` false.
std::string ExtractRun(const std::string& text, std::size_t start, bool& isDigitRun);

}  // namespace vormlift
