// Deciding conditions with a version service set up in memory.
#include <gtest/gtest.h>

#include "fakes/app_harness.h"
#include "report/messages.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
// P gives the fake file system's path for a name; conditions naming ".\app.dll" are expected to
// read P("app.dll").
const auto P = FakeFileSystem::P;
using Texts = std::vector<std::string>;

class ConditionEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        FakeVersionService::Resource resource;
        // The translation lists language 0x0409 with code page 1200, which is 0x04B0, so the
        // strings are stored under the block name 040904B0 that this pair selects.
        resource.binaries["\\VarFileInfo\\Translation"] = FakeVersionService::TranslationTable({{0x0409, 1200}});
        resource.strings["\\StringFileInfo\\040904B0\\PrivateBuild"] = "45";
        resource.strings["\\StringFileInfo\\040904B0\\FileVersion"] = "2.10";
        h.versions.files[P("app.dll")] = resource;
    }

    // Adds a condition through the harness with result -1, which stays undecided until evaluation,
    // and fills in the fields that are read when it is decided.
    CCondition& Add(const std::string& name, const std::string& file, const std::string& block,
                    const std::string& method, const std::string& op, const std::string& reference) {
        CCondition& condition = h.AddCondition(name, -1);
        condition.m_strFile = file, condition.m_strBlock = block, condition.m_strMethod = method;
        condition.m_strOperator = op, condition.m_strReference = reference;
        return condition;
    }

    testing::AppHarness h;
};

// The reference is the left side: "higher" holds when the reference is above the block value, as
// with 50 against the file's 45.
TEST_F(ConditionEvaluation, OperatorsApplyToTheReferenceComparedWithTheBlock) {
    struct Case {
        const char* block;
        const char* method;
        const char* op;
        const char* reference;
        int result;
    } cases[] = {
        {"privatebuild", "numeric", "higher", "50", 1},   // the file's build 45 is older than 50
        {"privatebuild", "numeric", "higher", "45", 0},
        {"privatebuild", "numeric", "higherequal", "45", 1},
        {"privatebuild", "numeric", "lower", "45", 1},     // "lower" includes equality
        {"privatebuild", "numeric", "lowerequal", "45", 0},  // "lowerequal" does not
        {"privatebuild", "numeric", "lowerequal", "44", 1},
        {"privatebuild", "", "", "45", 1},                 // logical, equal
        {"privatebuild", "", "unequal", "45", 0},
        {"fileversion", "valence", "higher", "2.9", 1},    // by bytes, 9 after 1
        {"fileversion", "logical", "higher", "2.9", 0},    // by runs, 9 before 10
        {"specialbuild", "numeric", "higher", "1", 1},     // a missing string counts as empty
    };
    // Every condition reads the same file, and all of them are decided in one call.
    for (const auto& c : cases) Add("c", R"(.\app.dll)", c.block, c.method, c.op, c.reference);
    h.evaluator.EvaluateConditions(h.conditions);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(h.conditions[i]->m_nResult, cases[i].result)
            << cases[i].block << " " << cases[i].method << " " << cases[i].op << " " << cases[i].reference;
    }
    // No message is shown for any case, not even for the missing special build string.
    EXPECT_TRUE(h.desktop.shown.empty());
    EXPECT_EQ(h.versions.loads.front(), P("app.dll"));
}

TEST_F(ConditionEvaluation, FailuresAreReportedAndLeaveTheConditionUndecided) {
    Add("missing", R"(.\gone.dll)", "fileversion", "", "", "1");
    Add("block", R"(.\app.dll)", "version", "", "", "1");
    Add("method", R"(.\app.dll)", "fileversion", "newest", "", "1");
    Add("operator", R"(.\app.dll)", "fileversion", "numeric", "above", "1");
    Add("good", R"(.\app.dll)", "privatebuild", "numeric", "equal", "45");
    h.evaluator.EvaluateConditions(h.conditions);
    // Messages come in the order of the conditions, and the missing file reports code 2, written
    // as 0x2.
    EXPECT_EQ(h.Messages(), (Texts{messages::VersionUnreadable("missing", P("gone.dll"), 2),
                                   messages::BlockUnreadable("block", "version"), messages::UnknownMethod("method"),
                                   messages::UnknownOperator("operator")}));
    EXPECT_EQ(h.Messages()[0], "Bei der Verifizierung der Bedingung 'missing' konnte folgendes Objekt nicht "
                               "ausgelesen werden:\r\n> " + P("gone.dll") + "\r\n\r\nError Code: 0x2");
    for (const auto& shown : h.desktop.shown) EXPECT_EQ(shown.style, 49u);
    // The four failures stay at -1, while the good condition after them is still decided.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h.conditions[i]->m_nResult, -1);
    EXPECT_EQ(h.conditions[4]->m_nResult, 1);
}

TEST_F(ConditionEvaluation, CancelEndsTheRunAndSilentModeGoesOn) {
    Add("first", R"(.\gone.dll)", "fileversion", "", "", "1");
    Add("second", R"(.\app.dll)", "privatebuild", "", "", "45");
    h.desktop.answers = {kAnswerCancel};
    // Answering Cancel at the first failure throws RunCancelled, so the second condition is never
    // decided.
    EXPECT_THROW(h.evaluator.EvaluateConditions(h.conditions), RunCancelled);
    EXPECT_EQ(h.conditions[1]->m_nResult, -1);

    h.desktop.shown.clear();
    // In silent mode the same failure shows nothing, and evaluation goes on to decide the second
    // condition.
    h.reporter.SetSilent(true);
    h.evaluator.EvaluateConditions(h.conditions);
    EXPECT_TRUE(h.desktop.shown.empty());
    EXPECT_EQ(h.conditions[1]->m_nResult, 1);
}

}  // namespace
}  // namespace vormlift
