/*
 * Tests CCommandLine, which groups the words after the program path into name and argument pairs,
 * and CIndicatedParam, which classes a single word. The cases cover a raw command line under both
 * NameRules, argv-style word lists, empty input and the raw word split.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

// Equality and the stream operator let EXPECT_EQ compare whole vectors of parameters and print
// both sides when they differ.
struct Param {
    std::string name;
    std::string argument;
    bool operator==(const Param& other) const { return name == other.name && argument == other.argument; }
};

std::ostream& operator<<(std::ostream& out, const Param& param) {
    return out << "{'" << param.name << "', '" << param.argument << "'}";
}

// Copies the ParamList into plain Params. When `gotAny` is given, it receives GetIndicatedParams's
// return value.
std::vector<Param> ParamsOf(const CCommandLine& line, bool* gotAny = nullptr) {
    ParamList params;
    const bool result = line.GetIndicatedParams(&params);
    if (gotAny != nullptr) *gotAny = result;
    std::vector<Param> out;
    for (const auto& param : params) out.push_back({param->m_strParam, param->m_strArgument});
    return out;
}

std::vector<Param> ParamsOf(const std::string& commandLine, bool* gotAny = nullptr,
                            NameRule rule = NameRule::kEveryIndicatedWord) {
    return ParamsOf(CCommandLine(commandLine, rule), gotAny);
}

// With a quoted program path first, that path is dropped. Each word starting with '/' opens a
// name, and the following words, joined by single blanks, become its argument, with quotes kept:
// "a  b" gives "a b". Words before any name form an entry with an empty name. A word starting with
// '-' is never a name, and a lone "/" is one.
TEST(CommandLine, GroupsWordsIntoParameters) {
    struct Case {
        const char* commandLine;
        std::vector<Param> expected;
    } cases[] = {
        {R"("C:\Tools\Vormlift.exe" /silent /JOBFILE C:\My Jobs\a.xml)",
         {{"/silent", ""}, {"/JOBFILE", R"(C:\My Jobs\a.xml)"}}},
        {R"("C:\Tools\Vormlift.exe" /jobfile "C:\My Jobs\a.xml")", {{"/jobfile", R"("C:\My Jobs\a.xml")"}}},
        {R"("prog" /jobfile a  b)", {{"/jobfile", "a b"}}},
        {R"(C:\Tools\Vormlift.exe /silent)", {{"", R"(C:\Tools\Vormlift.exe)"}, {"/silent", ""}}},
        // Without a leading quote, everything up to the first later quote is skipped.
        {R"(C:\Tools\Vormlift.exe /jobfile "C:\My Jobs\a.xml")", {{"", R"(C:\My Jobs\a.xml")"}}},
        {R"("prog" x y /silent)", {{"", "x y"}, {"/silent", ""}}},
        {R"("prog" /runjob /silent)", {{"/runjob", ""}, {"/silent", ""}}},
        {R"("prog" / x)", {{"/", "x"}}},
        {R"("prog" -silent)", {{"", "-silent"}}},
        {"\"prog\" /runjob a\tb", {{"/runjob", "a\tb"}}},
        {R"(   "prog"    /silent   )", {{"/silent", ""}}},
        {R"("prog" /runjob a /runjob b)", {{"/runjob", "a"}, {"/runjob", "b"}}},
        {"x", {{"", "x"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParamsOf(c.commandLine), c.expected) << c.commandLine;
    }
}

// Under kKnownNamesOnly, a slash word is a name only if it is one of the program's names, in any
// letter case. So "/update.xml" and "/x" become arguments of the name before them.
TEST(CommandLine, OnlyTheProgramsOwnNamesAreNamesWhereTheSeparatorIsASlash) {
    const char* commandLine = R"("/opt/vormlift" /jobfile /update.xml /SILENT /runjob /x /Log /tmp/l /? /HELP /version)";
    EXPECT_EQ(ParamsOf(commandLine, nullptr, NameRule::kKnownNamesOnly),
              (std::vector<Param>{{"/jobfile", "/update.xml"},
                                  {"/SILENT", ""},
                                  {"/runjob", "/x"},
                                  {"/Log", "/tmp/l"},
                                  {"/?", ""},
                                  {"/HELP", ""},
                                  {"/version", ""}}));
    // Under kEveryIndicatedWord, every slash word is a name, so none of the names here receives an
    // argument.
    EXPECT_EQ(ParamsOf(commandLine, nullptr, NameRule::kEveryIndicatedWord),
              (std::vector<Param>{{"/jobfile", ""},
                                  {"/update.xml", ""},
                                  {"/SILENT", ""},
                                  {"/runjob", ""},
                                  {"/x", ""},
                                  {"/Log", ""},
                                  {"/tmp/l", ""},
                                  {"/?", ""},
                                  {"/HELP", ""},
                                  {"/version", ""}}));
}

// Linux passes the arguments as words: they are grouped as they come, never split or joined
// again, so blanks inside a path stay and an empty word stays a word.
TEST(CommandLine, ArgvWordsKeepTheirBlanks) {
    // Words given as a list are grouped without being split again. An empty word shows as the
    // argument "\"\"", and words without a name before them get an empty name.
    struct Case {
        std::vector<std::string> words;
        std::vector<Param> expected;
    } cases[] = {
        {{"/jobfile", "/home/u/My  Jobs/a b.xml"}, {{"/jobfile", "/home/u/My  Jobs/a b.xml"}}},
        {{"/jobfile", "/update.xml", "/silent"}, {{"/jobfile", "/update.xml"}, {"/silent", ""}}},
        {{"/runjob", ""}, {{"/runjob", "\"\""}}},
        {{"/runjob", "a", "b"}, {{"/runjob", "a b"}}},
        {{"x", "/silent", "--help"}, {{"", "x"}, {"/silent", "--help"}}},
        {{"-h"}, {{"", "-h"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParamsOf(CCommandLine(c.words, NameRule::kKnownNamesOnly)), c.expected) << c.words.front();
    }
    // An empty word list yields no parameters, and GetIndicatedParams returns false.
    bool gotAny = true;
    EXPECT_TRUE(ParamsOf(CCommandLine(std::vector<std::string>{}, NameRule::kKnownNamesOnly), &gotAny).empty());
    EXPECT_FALSE(gotAny);
}

TEST(CommandLine, NothingAfterTheProgramPathGivesNoParameters) {
    // A program path alone, an empty line or blanks only: SplitCommandLine returns false, and
    // GetIndicatedParams returns false with an empty list.
    for (const char* commandLine : {R"("C:\Tools\Vormlift.exe")", "", "   ", R"("prog"   )"}) {
        CCommandLine line(commandLine);
        EXPECT_FALSE(line.SplitCommandLine()) << commandLine;
        bool gotAny = true;
        EXPECT_TRUE(ParamsOf(commandLine, &gotAny).empty()) << commandLine;
        EXPECT_FALSE(gotAny) << commandLine;
    }
    CCommandLine line(R"("prog" /silent)");
    // With a null list, the result is false even though the line holds a parameter.
    EXPECT_FALSE(line.GetIndicatedParams(nullptr));
}

TEST(CommandLine, SplitKeepsQuotesAndDropsEmptyWords) {
    // The split drops the program path and breaks at blanks, even inside quotes. Quote characters
    // stay on their words, and runs of blanks make no empty words.
    CCommandLine line(R"("prog"  a "b c"  d)");
    EXPECT_TRUE(line.SplitCommandLine());
    EXPECT_EQ(line.Words(), (std::vector<std::string>{"a", "\"b", "c\"", "d"}));
}

// The word's first character decides: '/' makes it a name under kEveryIndicatedWord. Under
// kKnownNamesOnly, "/x.xml" is not a known name and becomes an argument.
TEST(IndicatedParam, NameOrArgumentByFirstCharacter) {
    EXPECT_EQ(CIndicatedParam("/Silent", NameRule::kEveryIndicatedWord).m_strParam, "/Silent");
    EXPECT_EQ(CIndicatedParam("/x.xml", NameRule::kEveryIndicatedWord).m_strParam, "/x.xml");
    EXPECT_EQ(CIndicatedParam("/x.xml", NameRule::kKnownNamesOnly).m_strArgument, "/x.xml");
    // Without an explicit rule, "/Silent" is a name with an empty argument, and a word without '/'
    // is an argument with an empty name.
    EXPECT_EQ(CIndicatedParam("/Silent").m_strParam, "/Silent");
    EXPECT_EQ(CIndicatedParam("/Silent").m_strArgument, "");
    EXPECT_EQ(CIndicatedParam("word").m_strParam, "");
    EXPECT_EQ(CIndicatedParam("word").m_strArgument, "word");
}

}  // namespace
}  // namespace vormlift
