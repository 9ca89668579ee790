#pragma once

#include <string>

namespace vormlift {

/// Applies the condition operator `op` (lower case) to the comparison result `r` of the
/// reference against the block value (positive when the reference is the greater):
///   "higher" r > 0, "higherequal" r >= 0, "equal" or empty r == 0, "unequal" r != 0,
///   "lowerequal" r < 0, "lower" r <= 0.
/// In the lower pair the name without "equal" is the one that includes equality, the reverse
/// of the higher pair; job files rely on it.
/// Returns false, leaving `holds` untouched, when `op` is none of these; otherwise sets
/// `holds` to 1 when the operator holds and to 0 when it does not.
bool ApplyOperator(const std::string& op, int r, int& holds);

}  // namespace vormlift
