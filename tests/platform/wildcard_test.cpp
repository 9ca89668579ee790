/*
 * Checks wildcard matching of file names, and the test for whether a pattern holds any wildcard at
 * all.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

TEST(Wildcard, MatchesLikeTheFileSearch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "readme", true},     {"*.*", "a.b.c", true},     {"*", "", true},
        {"*.xml", "job.xml", true},  {"*.xml", "job.xmlx", false}, {"job?.xml", "job1.xml", true},
        {"job?.xml", "job.xml", false}, {"?", "ä", true},        {"??", "ä", false},
        {"a*b*c", "aXXbYYc", true},  {"a*b*c", "aXXbYY", false}, {"Job.xml", "job.xml", false},
        {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
    };
    // As the cases show, "*.*" also takes a name without a dot, "?" takes one whole character even
    // when it is two bytes, and case counts.
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
    EXPECT_TRUE(HasWildcards("a*"));
    EXPECT_TRUE(HasWildcards("a?"));
    EXPECT_FALSE(HasWildcards("a.b"));
}

}  // namespace
}  // namespace vormlift
