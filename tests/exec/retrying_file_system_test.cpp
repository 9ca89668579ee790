// Files in use by another program, ridden out on fakes: the pauses, the bound, which failures
// count, and the unpacker's commits.
#include "exec/retrying_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_desktop.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_progress.h"
#include "platform/path_style.h"
#include "report/reporter.h"
#include "support/temp_dir.h"
#include "unzip/action_fixtures.h"
#include "unzip/unzip_action.h"

namespace vormlift {
namespace {

using namespace testing;
using Pauses = std::vector<unsigned>;
const auto P = FakeFileSystem::P;

class NoteRecorder : public Reporter {
public:
    int ReportMessage(const std::string&, unsigned, bool) override { return kAnswerOk; }
    void Log(LogLevel, const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
};

// A desktop whose pauses are fake time: the lock on a file is let go once `releaseAfter`
// milliseconds have passed in pauses.
class PausingDesktop : public FakeDesktop {
public:
    void Sleep(unsigned milliseconds) override {
        FakeDesktop::Sleep(milliseconds);
        slept += milliseconds;
        if (release && slept >= releaseAfter) {
            release();
            release = nullptr;
        }
    }
    unsigned slept = 0;
    unsigned releaseAfter = 0;
    std::function<void()> release;
};

// One file operation that a lock can block: what the fake fails, how the operation is run,
// and what is on disk when it succeeded or failed.
struct Operation {
    const char* name;
    const char* failing;  // the fake's name for the step a lock blocks
    std::string lockedPath;
    std::function<bool(FileSystem&, std::uint32_t& code)> run;  // `code`: the failure's
    std::function<void(const FakeFileSystem&)> expectDone;
    std::function<void(const FakeFileSystem&)> expectUntouched;
};

std::vector<Operation> Operations() {
    const auto write = [](FileSystem& files, std::uint32_t& code) {
        auto out = files.CreateOutputFile(P("app/app.dll"));
        if (out && out->Write("new", 3) && out->Commit()) return true;
        code = out ? out->Error() : files.LastError();
        return false;
    };
    // A call of the file system, with its LastError as the failure's code.
    const auto call = [](std::function<bool(FileSystem&)> operation) {
        return [operation](FileSystem& files, std::uint32_t& code) {
            if (operation(files)) return true;
            code = files.LastError();
            return false;
        };
    };
    const auto replaced = [](const FakeFileSystem& fake) { EXPECT_EQ(fake.Content(P("app/app.dll")), "new"); };
    const auto kept = [](const FakeFileSystem& fake) {
        EXPECT_EQ(fake.Content(P("app/app.dll")), "old");
        EXPECT_EQ(fake.Content(P("update/app.dll")), "new");
        EXPECT_EQ(fake.OpenOutputFiles(), 0);
    };
    return {
        {"copy", "copy", P("update/app.dll"),
         call([](FileSystem& files) { return files.CopyOver(P("update/app.dll"), P("app/app.dll")); }), replaced, kept},
        {"move", "move", P("update/app.dll"),
         call([](FileSystem& files) { return files.MoveOver(P("update/app.dll"), P("app/app.dll")); }),
         [](const FakeFileSystem& fake) {
             EXPECT_EQ(fake.Content(P("app/app.dll")), "new");
             EXPECT_FALSE(fake.IsFile(P("update/app.dll")));
         },
         kept},
        {"delete", "remove", P("app/app.dll"),
         call([](FileSystem& files) { return files.RemoveFile(P("app/app.dll")); }),
         [](const FakeFileSystem& fake) { EXPECT_FALSE(fake.IsFile(P("app/app.dll"))); }, kept},
        {"commit", "commit", P("app/app.dll"), write, replaced, kept},
        {"whole file", "commit", P("app/app.dll"),
         call([](FileSystem& files) { return files.WriteWholeFile(P("app/app.dll"), "new", 3); }), replaced, kept},
    };
}

// The fake with an old application file and its update, a desktop that pauses in fake time
// and the notes of the run.
struct Scene {
    explicit Scene(int bound) : files(fake, desktop, notes, bound) {
        fake.AddDirectory(P("app"));
        fake.AddDirectory(P("update"));
        fake.AddFile(P("app/app.dll"), "old");
        fake.AddFile(P("update/app.dll"), "new");
    }
    // `operation` is blocked by a file in use until `releaseAfter` ms have passed in pauses.
    void Lock(const Operation& operation, std::uint32_t code, unsigned releaseAfter = ~0u) {
        fake.FailOn(operation.failing, operation.lockedPath, code);
        desktop.releaseAfter = releaseAfter;
        desktop.release = [this, operation] { fake.StopFailing(operation.failing, operation.lockedPath); };
    }
    FakeFileSystem fake;
    PausingDesktop desktop;
    NoteRecorder notes;
    RetryingFileSystem files;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RetryingFileSystem, AFileLetGoWithinTheBoundIsDoneAfterGrowingPauses) {
    for (const Operation& operation : Operations()) {
        Scene scene(5000);
        scene.Lock(operation, InUseError(), 1200);

        std::uint32_t code = 0;
        EXPECT_TRUE(operation.run(scene.files, code)) << operation.name;
        EXPECT_EQ(scene.desktop.sleeps, (Pauses{50, 100, 200, 400, 800})) << operation.name;
        operation.expectDone(scene.fake);
        ASSERT_EQ(scene.notes.notes.size(), 2u) << operation.name;
        EXPECT_TRUE(Contains(scene.notes.notes[0], "in Benutzung")) << scene.notes.notes[0];
        EXPECT_TRUE(Contains(scene.notes.notes[0], P("app/app.dll"))) << scene.notes.notes[0];
        EXPECT_TRUE(Contains(scene.notes.notes[1], "nach 1550 ms wieder frei")) << scene.notes.notes[1];
    }
}

TEST(RetryingFileSystem, AFileStillHeldFailsWithItsCodeOncePausesReachTheBound) {
    struct Case {
        int bound;
        Pauses pauses;
    } cases[] = {
        {5000, {50, 100, 200, 400, 800, 1000, 1000, 1000, 450}},
        {120, {50, 70}},
        {50, {50}},
        {0, {}},  // no retry: the failure at once, as before
        {-1, {}},
    };
    for (const Operation& operation : Operations()) {
        for (const Case& c : cases) {
            Scene scene(c.bound);
            scene.Lock(operation, InUseError());
            const std::string what = std::string(operation.name) + " bound " + std::to_string(c.bound);

            std::uint32_t failure = 0;
            EXPECT_FALSE(operation.run(scene.files, failure)) << what;
            EXPECT_EQ(failure, InUseError()) << what;
            EXPECT_EQ(scene.desktop.sleeps, c.pauses) << what;
            operation.expectUntouched(scene.fake);
            if (c.bound > 0) {
                ASSERT_EQ(scene.notes.notes.size(), 2u) << what;
                EXPECT_TRUE(Contains(scene.notes.notes[1], "nach " + std::to_string(c.bound) + " ms noch in Benutzung"))
                    << scene.notes.notes[1];
            } else {
                EXPECT_TRUE(scene.notes.notes.empty()) << what;
            }
        }
    }
}

TEST(RetryingFileSystem, TheProgressHearsOfTheWaitAndItsCancelEndsTheRunWithTheFileUntouched) {
    for (const Operation& operation : Operations()) {
        // Let go after 1200 ms: the wait is told in slices, none longer than the progress's.
        Scene scene(5000);
        FakeProgressSink sink;
        RetryingFileSystem files(scene.fake, scene.desktop, scene.notes, 5000, nullptr, &sink);
        scene.Lock(operation, InUseError(), 1200);
        std::uint32_t code = 0;
        EXPECT_TRUE(operation.run(files, code)) << operation.name;
        operation.expectDone(scene.fake);
        unsigned slept = 0;
        for (const unsigned pause : scene.desktop.sleeps) {
            EXPECT_LE(pause, RetryingFileSystem::kProgressSlice) << operation.name;
            slept += pause;
        }
        EXPECT_EQ(slept, 1550u) << operation.name;  // the same pauses, only cut finer
        EXPECT_EQ(sink.calls.size(), scene.desktop.sleeps.size()) << operation.name;
        for (const std::string& call : sink.calls)
            EXPECT_EQ(call, "wait Warte, bis die Datei frei ist: " + P("app/app.dll")) << operation.name;

        // "Abbrechen" at the third slice: the run ends, the file as it was.
        Scene held(5000);
        FakeProgressSink cancelling;
        cancelling.cancelAtWait = 3;
        RetryingFileSystem cancelled(held.fake, held.desktop, held.notes, 5000, nullptr, &cancelling);
        held.Lock(operation, InUseError());
        EXPECT_THROW(operation.run(cancelled, code), RunCancelled) << operation.name;
        EXPECT_EQ(cancelling.waits, 3) << operation.name;
        operation.expectUntouched(held.fake);
        ASSERT_FALSE(held.notes.notes.empty());
        EXPECT_TRUE(Contains(held.notes.notes.back(), "Warten abgebrochen")) << held.notes.notes.back();
    }
}

TEST(RetryingFileSystem, OnlyTheJobsOwnThreadTellsTheProgress) {
    const Operation operation = Operations().front();
    Scene scene(5000);
    FakeProgressSink sink;
    RetryingFileSystem files(scene.fake, scene.desktop, scene.notes, 5000, nullptr, &sink);
    scene.Lock(operation, InUseError(), 300);
    bool done = false;
    std::thread helper([&] {
        std::uint32_t code = 0;
        done = operation.run(files, code);
    });
    helper.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(scene.desktop.sleeps, (Pauses{50, 100, 200}));  // not cut into slices either
}

TEST(RetryingFileSystem, ACopyThatTookADigestIsRetriedOnlyWithTheSameBytes) {
    // Let go after 1200 ms; meanwhile the source keeps its bytes or gets others.
    for (const bool swapped : {false, true}) {
        Scene scene(5000);
        scene.fake.FailOn("copy", P("update/app.dll"), InUseError());
        scene.desktop.releaseAfter = 1200;
        scene.desktop.release = [&] {
            scene.fake.StopFailing("copy", P("update/app.dll"));
            if (swapped) scene.fake.AddFile(P("update/app.dll"), "evil");
        };
        auto copy = scene.files.StartCopy(P("update/app.dll"), P("app/app.dll"), CopyDigest::kTake);
        copy->Prepare();
        const std::optional<Sha256::Digest> checked = copy->Digest();
        ASSERT_TRUE(checked);
        EXPECT_EQ(copy->Commit(), !swapped) << swapped;
        EXPECT_EQ(copy->Digest(), checked);
        EXPECT_EQ(scene.fake.Content(P("app/app.dll")), swapped ? "old" : "new") << swapped;
        if (swapped) {
            EXPECT_EQ(copy->Error(), kInvalidArgumentError);
        }
    }
}

TEST(RetryingFileSystem, AnyOtherFailureIsReportedAtOnce) {
    // Access denied on a path that is no file on the disk: on Windows too it is no file in use.
    for (const Operation& operation : Operations()) {
        // Not found, access denied, and a full disk on either platform (ERROR_DISK_FULL, ENOSPC).
        for (std::uint32_t code : {NotFoundError(), AccessDeniedError(), 112u, 28u}) {
            Scene scene(5000);
            scene.Lock(operation, code);
            std::uint32_t failure = 0;
            EXPECT_FALSE(operation.run(scene.files, failure)) << operation.name << " " << code;
            EXPECT_EQ(failure, code) << operation.name;
            EXPECT_TRUE(scene.desktop.sleeps.empty()) << operation.name << " " << code;
            EXPECT_TRUE(scene.notes.notes.empty()) << operation.name;
            operation.expectUntouched(scene.fake);
        }
    }
}

// On the disk: a read-only file is refused with access denied on both platforms, which on
// Windows is also the code of a running program's file.
TEST(RetryingFileSystem, AReadOnlyTargetOnTheDiskIsRefusedAtOnce) {
    TempDir dir;
    const std::string source = dir.Write("new.dll", "new");
    const std::string target = dir.Write("app.dll", "old");
    namespace fs = std::filesystem;
    const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(fs::u8path(target), writeBits, fs::perm_options::remove);
    const std::unique_ptr<FileSystem> disk = MakeFileSystem();
    PausingDesktop desktop;
    NoteRecorder notes;
    RetryingFileSystem files(*disk, desktop, notes, 5000);
    EXPECT_FALSE(files.CopyOver(source, target));
    EXPECT_EQ(files.LastError(), AccessDeniedError());
    EXPECT_FALSE(files.MoveOver(source, target));
    EXPECT_FALSE(files.WriteWholeFile(target, "new", 3));
    EXPECT_TRUE(desktop.sleeps.empty());
    EXPECT_EQ(dir.Read("app.dll"), "old");
    EXPECT_EQ(dir.Read("new.dll"), "new");
    fs::permissions(fs::u8path(target), fs::perms::owner_write, fs::perm_options::add);  // for the clean-up
}

TEST(RetryingFileSystem, AFailureThatChangesWhileWaitingEndsTheRetries) {
    Scene scene(5000);
    const Operation copy = Operations()[0];
    scene.Lock(copy, InUseError(), 300);
    // Let go of, and gone: the copy's source went meanwhile.
    scene.desktop.release = [&] {
        scene.fake.StopFailing("copy", copy.lockedPath);
        scene.fake.FailOn("copy", copy.lockedPath, NotFoundError());
    };
    std::uint32_t failure = 0;
    EXPECT_FALSE(copy.run(scene.files, failure));
    EXPECT_EQ(failure, NotFoundError());
    EXPECT_EQ(scene.desktop.sleeps, (Pauses{50, 100, 200}));
    EXPECT_EQ(scene.fake.Content(P("app/app.dll")), "old");
}

TEST(RetryingFileSystem, UnpackingSideBySideRidesOutAFileInUse) {
    for (const int bound : {5000, 300}) {
        Scene scene(bound);
        scene.fake.AddDirectory(P("out"));
        scene.fake.AddFile(P("u.zip"), Text(LoadFixture("action/tree.zip")));
        scene.fake.AddFile(P("out/top.txt"), "old");
        scene.fake.FailOn("commit", P("out/top.txt"), InUseError());
        scene.desktop.releaseAfter = 700;
        scene.desktop.release = [&] { scene.fake.StopFailing("commit", P("out/top.txt")); };

        const bool unpacked = UnzipArchive(scene.files, P("u.zip"), P("out"), 4);
        EXPECT_EQ(unpacked, bound > 700) << bound;
        EXPECT_EQ(scene.fake.Content(P("out/top.txt")), bound > 700 ? "x" : "old") << bound;
        if (unpacked) {
            EXPECT_EQ(scene.fake.Listing(P("out")), PathsOf(TreeFiles()));
        }
        EXPECT_EQ(scene.fake.OpenOutputFiles(), 0);
    }
}

}  // namespace
}  // namespace vormlift
