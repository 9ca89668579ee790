/*
 * Checks ResolveRelativePath against a tool directory that ends with a separator. Only one leading
 * ".\" (or, with '/' as the separator, also "./") is replaced by the directory; anything after it
 * is kept as written. Other paths, including "..\x", are left unresolved. A trailing separator is
 * dropped unless the path is only a root. On the '/' rules every backslash becomes a slash first.
 */
#include "jobfile/resolve_path.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

TEST(ResolvePath, WindowsRules) {
    const std::string dir = R"(C:\Tools\)";
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {R"(.\Updates\app.exe)", R"(C:\Tools\Updates\app.exe)"},
        {R"(.\)", R"(C:\Tools)"},
        {R"(.\sub\)", R"(C:\Tools\sub)"},
        {R"(.\.\x)", R"(C:\Tools\.\x)"},
        {R"(.\\x)", R"(C:\Tools\\x)"},
        {R"(..\x)", R"(..\x)"},
        {"./x", "./x"},
        {R"(x\y)", R"(x\y)"},
        {"app.exe", "app.exe"},
        {".", "."},
        {R"(D:\Data\)", R"(D:\Data)"},
        {R"(D:\)", "D:"},
        {R"(\\server\share\dir\)", R"(\\server\share\dir)"},
        {"", ""},
        {R"(\\\)", R"(\)"},
    };
    // For example, ".\" alone gives the directory without its trailing separator, "C:\Tools", and
    // "D:\" loses its backslash to become "D:".
    for (const auto& c : cases) EXPECT_EQ(ResolveRelativePath(c.path, dir, '\\'), c.expected) << c.path;
}

TEST(ResolvePath, LinuxRulesTurnBackslashesIntoSlashes) {
    const std::string dir = "/opt/tools/";
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {R"(.\Updates\app.exe)", "/opt/tools/Updates/app.exe"},
        {"./Updates/app.exe", "/opt/tools/Updates/app.exe"},
        {R"(.\)", "/opt/tools"},
        {R"(.\sub\)", "/opt/tools/sub"},
        {"././x", "/opt/tools/./x"},
        {R"(..\x)", "../x"},
        {"/var/lib/app/", "/var/lib/app"},
        {"/", "/"},
        {"//", "/"},
        {"app", "app"},
        {"", ""},
    };
    // Backslashes are turned into slashes before the prefix check, so ".\x" and "./x" resolve
    // alike; "//" shrinks to the root "/".
    for (const auto& c : cases) EXPECT_EQ(ResolveRelativePath(c.path, dir, '/'), c.expected) << c.path;
}

}  // namespace
}  // namespace vormlift
