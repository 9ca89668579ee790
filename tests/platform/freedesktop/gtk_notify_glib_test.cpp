// Texts handed to GTK and to the notification service are made valid UTF-8 first.
#include "platform/freedesktop/gtk_notify_glib.h"

#include <gtest/gtest.h>

namespace vormlift {
namespace {

TEST(GLibText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    void* glib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (glib == nullptr) GTEST_SKIP() << "GLib is not installed";
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"Bei der Ausführung > /home/jörg/a.txt", "Bei der Ausführung > /home/jörg/a.txt"},
        {"> /daten/caf\xE9.txt", "> /daten/caf" + replacement + ".txt"},  // a Latin-1 file name
        {"Ende \xC3", "Ende " + replacement},                              // cut inside a character
        {"\xED\xA0\x80", replacement + replacement + replacement},          // a UTF-16 surrogate
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(glib::MakeValidUtf8(glib, c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vormlift
