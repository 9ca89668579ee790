#include "base/shell_words.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

using Words = std::vector<std::string>;

TEST(SplitShellWords, SplitsAsAShellDoesWithoutExpandingAnything) {
    struct Case {
        const char* text;
        Words words;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"--restarted", {"--restarted"}},
        {"  a   b\tc\n", {"a", "b", "c"}},
        {"\"C:/Program Files/x\" --mode=1", {"C:/Program Files/x", "--mode=1"}},
        {"'it''s' x", {"its", "x"}},
        {"'a \"b\" \\c'", {"a \"b\" \\c"}},           // single quotes keep everything
        {"\"a \\\"b\\\" \\c \\$HOME\"", {"a \"b\" \\c $HOME"}},  // double quotes: \" \\ \$ only
        {"a\\ b \\'c", {"a b", "'c"}},                 // a backslash outside quotes takes the next character
        {"'' \"\"", {"", ""}},                         // quotes make empty words
        {"x\"y z\"'w'", {"xy zw"}},                    // parts of one word
        {"$HOME `id` ; rm -rf *", {"$HOME", "`id`", ";", "rm", "-rf", "*"}},  // nothing runs, nothing expands
        {"a\\\nb", {"ab"}},                            // a continued line
    };
    for (const Case& c : cases) {
        const auto words = SplitShellWords(c.text);
        ASSERT_TRUE(words) << c.text;
        EXPECT_EQ(*words, c.words) << c.text;
    }
}

TEST(SplitShellWords, RefusesQuotesThatDoNotClose) {
    for (const char* text : {"'a", "\"a", "a\\", "\"a\\\"", "ok 'x\"y"}) EXPECT_FALSE(SplitShellWords(text)) << text;
}

}  // namespace
}  // namespace vormlift
