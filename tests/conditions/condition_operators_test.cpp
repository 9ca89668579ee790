#include "conditions/condition_operators.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

TEST(ApplyOperator, OperatorTable) {
    struct Case {
        const char* op;
        int whenGreater;  // r > 0: the reference is the greater
        int whenEqual;    // r == 0
        int whenLess;     // r < 0: the block value is the greater
    } cases[] = {
        {"higher", 1, 0, 0},
        {"higherequal", 1, 1, 0},
        {"equal", 0, 1, 0},
        {"", 0, 1, 0},
        {"unequal", 1, 0, 1},
        // The lower pair is the reverse of the higher pair: "lower" includes equality.
        {"lowerequal", 0, 0, 1},
        {"lower", 0, 1, 1},
    };
    for (const auto& c : cases) {
        const struct {
            int r;
            int expected;
        } results[] = {{1, c.whenGreater}, {2147483647, c.whenGreater}, {0, c.whenEqual},
                       {-1, c.whenLess}, {-2147483647, c.whenLess}};
        for (const auto& r : results) {
            int holds = -1;
            ASSERT_TRUE(ApplyOperator(c.op, r.r, holds)) << "'" << c.op << "'";
            EXPECT_EQ(holds, r.expected) << "'" << c.op << "' with r = " << r.r;
        }
    }
}

TEST(ApplyOperator, UnknownOperatorLeavesResultUntouched) {
    for (const char* op : {"Higher", "greater", "lowerEqual", "=", " equal", "less"}) {
        int holds = -1;
        EXPECT_FALSE(ApplyOperator(op, 0, holds)) << "'" << op << "'";
        EXPECT_EQ(holds, -1);
    }
}

}  // namespace
}  // namespace vormlift
