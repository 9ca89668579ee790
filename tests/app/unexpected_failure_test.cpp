// Running out of memory, or any other failure nothing below handles, ends the run with a report
// instead of a crash; a Cancel is never taken for such a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

#include "app/internal_error.h"
#include "app/vormlift_app.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_notification_area.h"
#include "fakes/fake_process.h"
#include "fakes/fake_version_service.h"
#include "fakes/forwarding_file_system.h"
#include "platform/path_style.h"
#include "report/messages.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

const char kThreeCopies[] = R"(<vormlift>
  <job><name>first</name><object><source>.\in.txt</source><target>.\out\first.txt</target></object></job>
  <job><name>second</name><object><source>.\in.txt</source><target>.\out\second.txt</target></object></job>
  <job><name>third</name><object><source>.\in.txt</source><target>.\out\third.txt</target></object></job>
</vormlift>)";

// The real file system, with a failure at the first search or copy whose path holds `marker`:
// `fail` throws, or, without it, the copy is refused with error 5.
class FailingFileSystem : public testing::ForwardingFileSystem {
public:
    SearchResult Find(const std::string& pattern) override {
        if (Hits(pattern)) fail();
        return ForwardingFileSystem::Find(pattern);
    }
    bool CopyOver(const std::string& from, const std::string& to) override {
        if (!Hits(to)) return ForwardingFileSystem::CopyOver(from, to);
        if (fail) fail();
        injectedError = 5;
        return false;
    }

    std::string marker;
    std::function<void()> fail;

private:
    bool Hits(const std::string& path) const { return !marker.empty() && path.find(marker) != std::string::npos; }
};

// A message as its record on standard error: CR LF as LF, caption first, LF last.
std::string Record(const std::string& text) {
    std::string record = "Vormlift: ";
    for (char c : text) {
        if (c != '\r') record += c;
    }
    return record + "\n";
}

TEST(UnexpectedFailure, EndsTheRunWithOneReportAndExitProcessingWhileCancelStaysCancel) {
    const std::string internal = "Vormlift: Der Vorgang wurde wegen eines internen Fehlers abgebrochen: ";
    struct Case {
        const char* name;
        const char* marker;
        std::function<void()> fail;  // none: the copy is refused and answered with Cancel
        std::vector<std::string> shown;
        std::string diagnostics;
        std::vector<std::string> copied;
        int exitCode;
    };
    const auto outOfMemory = [] { throw std::bad_alloc(); };
    const std::string sep(1, kPathSeparator);
    testing::TempDir programDir;
    const Case cases[] = {
        {"memory runs out while the job file is read", "Vormlift.xml", outOfMemory,
         {messages::JobFileNotWellFormed()}, Record(messages::JobFileNotWellFormed()), {}, kExitReported},
        {"memory runs out in the second job", "second.txt", outOfMemory, {}, internal + "std::bad_alloc\n",
         {"first.txt"}, kExitReported},
        {"another failure in the second job", "second.txt", [] { throw std::runtime_error("Datenträger entfernt"); },
         {}, internal + "Datenträger entfernt\n", {"first.txt"}, kExitReported},
        {"Cancel in the second job", "second.txt", nullptr,
         {messages::TransferFailed("second", false, programDir.Path() + "in.txt",
                                   programDir.Path() + "out" + sep + "second.txt", 5)},
         Record(messages::TransferFailed("second", false, programDir.Path() + "in.txt",
                                         programDir.Path() + "out" + sep + "second.txt", 5)),
         {"first.txt"}, kExitCancelled},
    };
    programDir.Write("in.txt", "neu");
    programDir.Write("Vormlift.xml", kThreeCopies);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingFileSystem files;
        files.marker = c.marker;
        files.fail = c.fail;
        testing::FakeDesktop desktop;
        desktop.answers = {kAnswerCancel};
        testing::FakeProcess process(programDir.Path() + "Vormlift.exe", "\"" + programDir.Path() + "Vormlift.exe\"");
        testing::FakeNotificationArea notifications;
        FakeVersionService versions;
        {
            CVormliftApp app(PlatformServices{files, desktop, process, notifications, versions});
            EXPECT_FALSE(app.InitInstance());  // returns: nothing escapes it
            EXPECT_EQ(app.ExitCode(), c.exitCode);
        }
        std::vector<std::string> shown;
        for (const auto& message : desktop.shown) shown.push_back(message.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(process.diagnostics, c.diagnostics);
        for (const char* name : {"first.txt", "second.txt", "third.txt"}) {
            const bool expected = std::find(c.copied.begin(), c.copied.end(), name) != c.copied.end();
            EXPECT_EQ(programDir.Read("out" + sep + name), expected ? "neu" : "") << name;
            EXPECT_EQ(programDir.Contains("out" + sep + name), expected) << name;
        }
        files.real->RemoveFile(programDir.Path() + "out" + sep + "first.txt");
    }
}

TEST(UnexpectedFailure, TheRecordIsOneLineCutAtACharacterBoundaryWhenTooLong) {
    const std::string text = ": Der Vorgang wurde wegen eines internen Fehlers abgebrochen: ";
    std::string umlauts;
    for (int i = 0; i < 1000; ++i) umlauts += "Ä";  // two bytes each
    // The longest record holds 1,023 bytes and the LF; one caption leaves an odd number of
    // bytes for the umlauts, the other an even one.
    const auto cut = [&](const std::string& caption) {
        const std::string start = caption + text;
        return start + umlauts.substr(0, (1023 - start.size()) / 2 * 2) + "\n";
    };
    struct Case {
        std::string caption;
        std::string what;
        std::string record;
    } cases[] = {
        {"Setup2", "std::bad_alloc", "Setup2" + text + "std::bad_alloc\n"},
        {"", "kaputt", "Vormlift" + text + "kaputt\n"},
        {"Vormlift", umlauts, cut("Vormlift")},
        {"Vormlift2", umlauts, cut("Vormlift2")},
    };
    for (const auto& c : cases) {
        testing::FakeProcess process("Vormlift.exe", "\"Vormlift.exe\"");
        WriteInternalErrorRecord(process, c.caption, c.what);
        EXPECT_EQ(process.diagnostics, c.record) << c.caption;
        EXPECT_LE(process.diagnostics.size(), 1024u);
    }
}

}  // namespace
}  // namespace vormlift
