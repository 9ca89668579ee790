/*
 * Turns the sign of a comparison into whether a condition's operator holds, choosing the test by
 * the operator's name.
 */
#include "conditions/condition_operators.h"

namespace vormlift {

bool ApplyOperator(const std::string& op, int r, int& holds) {
    // Only the sign of r matters; its size carries no meaning here.
    bool result;
    if (op == "higher") {
        result = r > 0;
    } else if (op == "higherequal") {
        result = r >= 0;
    } else if (op == "equal" || op.empty()) {
        result = r == 0;
    } else if (op == "unequal") {
        result = r != 0;
    } else if (op == "lowerequal") {
        result = r < 0;
    } else if (op == "lower") {
        result = r <= 0;
    } else {
        return false;
    }
    holds = result ? 1 : 0;
    return true;
}

}  // namespace vormlift
