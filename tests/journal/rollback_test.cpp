// Jobs that roll back, on the fake file system: commit, rollback after a failed object or a
// Cancel, a death or a failure at every single change, and the recovery at the next start.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "exec/source_digest.h"
#include "fakes/app_harness.h"
#include "journal/journal.h"
#include "journal/journaling_file_system.h"
#include "journal/rollback.h"
#include "report/messages.h"
#include "unzip/zip_fixtures.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
const auto P = FakeFileSystem::P;
using Disk = std::map<std::string, std::string>;  // path under the root: content, or "/" for a directory
using Texts = std::vector<std::string>;
constexpr std::uint32_t kIoError = 5;

// An application folder, an update beside it and a job that copies, deletes, moves and unpacks
// into the folder.
struct Update {
    explicit Update(bool rollback = true) {
        files.AddFile(P("app/app.exe"), "old exe");
        files.AddFile(P("app/lib/one.dll"), "old one");
        files.AddFile(P("app/lib/keep.dll"), "keep");
        files.AddFile(P("app/plugins/old.plg"), "old plugin");
        files.AddFile(P("app/plugins/deep/x.cfg"), "x");
        files.AddFile(P("app/config.ini"), "old config");
        files.AddFile(P("app/data/top.txt"), "old top");
        files.AddFile(P("new/app.exe"), "new exe");
        files.AddFile(P("new/lib/one.dll"), "new one");
        files.AddFile(P("new/lib/two.dll"), "new two");
        files.AddFile(P("new/lib/sub/three.dll"), "three");
        files.AddFile(P("stage/config.ini"), "new config");
        const auto archive = testing::LoadFixture("action/tree.zip");
        files.AddFile(P("update.zip"), std::string(archive.begin(), archive.end()));
        job.m_bRollback = rollback;
        Give(P("new/app.exe"), P("app/app.exe"), "copy");
        Give(P("new/lib"), P("app/lib"), "copy");
        Give(P("app/plugins"), "", "delete");
        Give(P("stage/config.ini"), P("app/config.ini"), "move");
        Give(P("update.zip"), P("app/data"), "unzip");
    }

    /// A journal begun for the job, as a run begins it.
    std::unique_ptr<Journal> BeginJournal() {
        std::uint32_t error = 0;
        std::string where;
        return Journal::Begin(h.journals, "update", {P("")}, error, where);
    }

    void Give(const std::string& source, const std::string& target, const std::string& action) {
        job.m_arrSources.push_back(source);
        job.m_arrTargets.push_back(target);
        job.m_arrActions.push_back(action);
    }

    // Everything but the journal store.
    Disk OnDisk() const {
        Disk disk;
        for (const std::string& path : files.Listing(P(""))) {
            if (path.compare(0, 6, "state/") == 0) continue;
            if (path.back() == '/') {
                disk[path] = "/";
                continue;
            }
            // Short enough to read in a failure: the small contents as they are, the rest by digest.
            const std::string content = files.Content(P(path));
            disk[path] = content.size() <= 16 ? content
                                              : std::to_string(content.size()) + " bytes #" +
                                                    std::to_string(std::hash<std::string>{}(content) % 1000000);
        }
        return disk;
    }
    Texts Journals() const { return files.Listing(P("state/vormlift")); }
    bool Run() { return h.Run(job); }
    void NextStart() { RecoverJournals(files, h.journals, h.reporter); }

    testing::AppHarness h;
    FakeFileSystem& files = h.files;
    CVormlift& job = h.AddJob("update");
};

bool HasBackupOrTemporary(const Disk& disk) {
    for (const auto& entry : disk) {
        if (entry.first.find(".vormlift-") != std::string::npos) return true;
    }
    return false;
}

Disk WithoutDirectoriesUnder(Disk disk, const std::string& prefix) {
    for (auto at = disk.begin(); at != disk.end();) {
        const bool drop = at->first.compare(0, prefix.size(), prefix) == 0 && at->second == "/";
        at = drop ? disk.erase(at) : std::next(at);
    }
    return disk;
}

TEST(RollbackJob, CommitsToWhatTheSameJobWithoutRollbackLeaves) {
    Update plain(false), all;
    EXPECT_FALSE(plain.Run());
    EXPECT_FALSE(all.Run());
    EXPECT_EQ(all.OnDisk(), plain.OnDisk());
    EXPECT_TRUE(all.h.Messages().empty());
    const Disk disk = all.OnDisk();
    EXPECT_EQ(disk.at("app/app.exe"), "new exe");
    EXPECT_EQ(disk.at("app/lib/sub/three.dll"), "three");
    EXPECT_EQ(disk.at("app/config.ini"), "new config");
    EXPECT_EQ(disk.count("app/plugins/"), 0u);
    EXPECT_EQ(disk.count("stage/config.ini"), 0u);
    EXPECT_EQ(disk.count("app/data/docs/sub/mixed.bin"), 1u);
    EXPECT_EQ(disk.at("app/data/top.txt"), "x");
    EXPECT_FALSE(HasBackupOrTemporary(disk));
    EXPECT_TRUE(all.Journals().empty());

}

TEST(RollbackJob, AFailedObjectOrACancelUndoesTheWholeJobAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::function<void(Update&)> arrange;
        std::string failure;  // the object's own message
        bool cancel;
    };
    // The archive's digest, to name in a mismatch.
    const std::string wrong(64, '0');
    FakeFileSystem scratch;
    const auto archive = testing::LoadFixture("action/tree.zip");
    scratch.AddFile(P("u.zip"), std::string(archive.begin(), archive.end()));
    const std::string archiveDigest = CheckSourceDigest(scratch, P("u.zip"), wrong).found;
    const Case cases[] = {
        {"an archive that is not the one its sha256 names",
         [&](Update& u) { u.job.m_arrSha256 = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, wrong}; },
         messages::SourceDigestDiffers("update", P("update.zip"), wrong, archiveDigest), false},
        {"a read-only file in the deleted folder", [](Update& u) { u.files.MakeReadOnly(P("app/plugins/old.plg")); },
         messages::DeleteFailed("update", P("app/plugins/old.plg"), testing::AccessDeniedError()), false},
        {"a read-only target of the move", [](Update& u) { u.files.MakeReadOnly(P("app/config.ini")); },
         messages::TransferFailed("update", true, P("stage/config.ini"), P("app/config.ini"),
                                  testing::AccessDeniedError()),
         false},
        {"a copy that fails half-way through a folder",
         [](Update& u) { u.files.FailOn("copy", P("new/lib/sub/three.dll"), kIoError); },
         messages::TransferFailed("update", false, P("new/lib/sub/three.dll"), P("app/lib/sub/three.dll"), kIoError),
         false},
        {"an archive entry that cannot be written, answered with Cancel",
         [](Update& u) { u.files.FailOn("create", P("app/data/docs/readme.txt"), kIoError); },
         messages::UnzipFailed("update", P("update.zip"), P("app/data")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        c.arrange(u);
        const Disk before = u.OnDisk();
        if (c.cancel) u.h.desktop.answers = {kAnswerCancel};
        EXPECT_EQ(u.Run(), c.cancel);
        EXPECT_EQ(u.h.Messages(), (Texts{c.failure, messages::JobRolledBack("update")}));
        EXPECT_EQ(u.OnDisk(), before);
        EXPECT_TRUE(u.Journals().empty());
    }
}

// Every change of the job is counted, journal records included; the job is then run again and
// stopped at each: either the process dies there with the power (every later change fails, as
// nothing more reaches the disk, and what the journal did not force onto the disk is lost) or
// that one change fails. After the next start the disk is the old one or
// the new one, with no backup, temporary file or journal left.
TEST(RollbackJob, ADeathOrAFailureAtAnyChangeEndsInTheOldOrTheNewDisk) {
    Update reference;
    const Disk before = reference.OnDisk();
    const int start = reference.files.Changes();
    reference.Run();
    const Disk after = reference.OnDisk();
    const int changes = reference.files.Changes() - start;
    ASSERT_GT(changes, 30);
    for (const bool death : {true, false}) {
        int endedOld = 0, endedNew = 0;
        for (int n = 1; n <= changes; ++n) {
            SCOPED_TRACE((death ? "death at change " : "failure of change ") + std::to_string(n));
            Update u;
            u.files.FailChange(n, kIoError, death);
            u.Run();
            u.files.StopFailingChanges();
            if (death) u.h.journals.LoseUnflushed();  // the power went with the process
            u.NextStart();
            const Disk disk = u.OnDisk();
            // A directory that cannot be removed stays without a report, as in any job.
            const bool keptDeletedDirectories = !death && WithoutDirectoriesUnder(disk, "app/plugins/") == after;
            EXPECT_TRUE(disk == before || disk == after || keptDeletedDirectories) << ::testing::PrintToString(disk);
            endedOld += disk == before;
            endedNew += disk == after;
            EXPECT_FALSE(HasBackupOrTemporary(disk));
            EXPECT_TRUE(u.Journals().empty());
        }
        // Before the commit is recorded a job goes back; after it, it stands.
        EXPECT_GT(endedOld, 0);
        EXPECT_GT(endedNew, 0);
    }
}

// The last object fails; then each change of the rollback fails in turn. The rollback reports
// the file it could not restore and keeps the journal; the next start finishes it.
TEST(RollbackJob, AFailureAtAnyStepOfTheRollbackIsFinishedByTheNextStart) {
    const auto arrange = [](Update& u) {
        u.files.AddFile(P("new/extra.txt"), "extra");
        u.Give(P("new/extra.txt"), P("app/extra.txt"), "copy");
        u.files.FailOn("copy", P("new/extra.txt"), kIoError);
    };
    Update reference;
    arrange(reference);
    const Disk before = reference.OnDisk();
    const int start = reference.files.Changes();
    reference.Run();
    ASSERT_EQ(reference.OnDisk(), before);
    const int changes = reference.files.Changes() - start;
    int incomplete = 0;
    for (int n = 1; n <= changes; ++n) {
        SCOPED_TRACE("failure of change " + std::to_string(n));
        Update u;
        arrange(u);
        u.files.FailChange(n, kIoError);
        u.Run();
        const Texts shown = u.h.Messages();
        ASSERT_FALSE(shown.empty());
        if (shown.back() != messages::JobRolledBack("update")) {
            ++incomplete;
            EXPECT_EQ(shown.back().rfind("Der Job 'update' konnte nicht vollständig zurückgesetzt werden.", 0), 0u);
            EXPECT_EQ(u.Journals().size(), 1u);
            u.NextStart();
            EXPECT_EQ(u.h.Messages().back(), messages::JobRolledBack("update"));
        } else {
            u.NextStart();  // a journal whose removal failed goes without a word
            EXPECT_EQ(u.h.Messages(), shown);
        }
        EXPECT_EQ(u.OnDisk(), before);
        EXPECT_TRUE(u.Journals().empty());
    }
    EXPECT_GT(incomplete, 5);
}

// The run dies with the power just before its commit; before the next start the user saves a
// note in a folder the job made and edits a file the job replaced. Both stay and are named;
// everything else goes back. The folder is named for the note: the job never knew of it.
TEST(Recovery, LeavesWhatTheUserChangedAfterTheCrashAndNamesIt) {
    Update reference;
    const Disk before = reference.OnDisk();
    const int start = reference.files.Changes();
    reference.Run();
    const int changes = reference.files.Changes() - start;
    // The latest death that still ends in the old folder: the commit record is the next change.
    int lastBeforeCommit = 0;
    for (int n = changes; n >= 1 && lastBeforeCommit == 0; --n) {
        Update u;
        u.files.FailChange(n, kIoError, true);
        u.Run();
        u.files.StopFailingChanges();
        u.h.journals.LoseUnflushed();
        u.NextStart();
        if (u.OnDisk() == before) lastBeforeCommit = n;
    }
    ASSERT_GT(lastBeforeCommit, 0);

    Update u;
    u.files.FailChange(lastBeforeCommit, kIoError, true);
    u.Run();
    u.files.StopFailingChanges();
    u.h.journals.LoseUnflushed();
    ASSERT_EQ(u.files.Content(P("app/app.exe")), "new exe");
    ASSERT_TRUE(u.files.IsDirectory(P("app/lib/sub")));
    u.files.AddFile(P("app/lib/sub/my-notes.txt"), "mine");
    u.files.AddFile(P("app/app.exe"), "edited");
    const std::size_t shownBefore = u.h.Messages().size();
    u.NextStart();

    Disk expected = before;
    expected["app/lib/sub/"] = "/";
    expected["app/lib/sub/my-notes.txt"] = "mine";
    expected["app/app.exe"] = "edited";
    Disk disk = u.OnDisk();
    // The old app.exe stays in its backup beside the edited one.
    for (auto at = disk.begin(); at != disk.end();) {
        const bool backup = at->first.rfind("app/.app.exe.vormlift-backup-", 0) == 0 && at->second == "old exe";
        at = backup ? disk.erase(at) : std::next(at);
    }
    EXPECT_EQ(disk, expected);
    const Texts shown = u.h.Messages();
    EXPECT_EQ(Texts(shown.begin() + shownBefore, shown.end()),
              Texts{messages::JobRolledBackWithRemarks("update", {P("app/lib/sub"), P("app/app.exe")},
                                                       false)});
}

// A journal whose tail the power cut left as NUL bytes, and one with a forged record naming a
// folder of the user's: each is undone as far as it reads, nothing outside what it recorded is
// touched, and the message says the journal was damaged.
TEST(Recovery, AJournalIsUndoneAsFarAsItsChecksHoldAndTheDamageIsNamed) {
    Update reference;
    const int start = reference.files.Changes();
    reference.Run();
    const int changes = reference.files.Changes() - start;
    const struct {
        const char* name;
        std::function<std::string(const JournalContent&)> tail;
        bool endsOld;
    } cases[] = {
        {"NUL bytes", [](const JournalContent&) { return std::string(4096, '\0'); }, true},
        {"a record naming a folder of the user's, with a wrong check",
         [](const JournalContent& content) {
             std::string forged = EncodeEntry({JournalEntry::kDirectoryMade, P("app/lib")}, content.nonce);
             forged[forged.size() - 2] = forged[forged.size() - 2] == '0' ? '1' : '0';
             return forged + EncodeEntry({JournalEntry::kDirectoryMade, P("app/plugins")}, "0000000000000000");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        const Disk before = u.OnDisk();
        u.files.FailChange(changes / 2, kIoError, true);
        u.Run();
        u.files.StopFailingChanges();
        u.h.journals.LoseUnflushed();
        ASSERT_EQ(u.Journals().size(), 1u);
        const std::string journal = P("state/vormlift/" + u.Journals().front());
        ASSERT_TRUE(u.files.AppendToFile(journal, c.tail(ParseJournal(u.files.Content(journal)))));
        const std::size_t shownBefore = u.h.Messages().size();
        u.NextStart();
        EXPECT_EQ(u.OnDisk(), before);
        const Texts shown = u.h.Messages();
        EXPECT_EQ(Texts(shown.begin() + shownBefore, shown.end()),
                  Texts{messages::JobRolledBackWithRemarks("update", {}, true)});
        EXPECT_TRUE(u.Journals().empty());
    }
}

// Another job file changed the same files after this job made them (it ran beside it, or
// before the recovery): the rollback leaves that job's files and names them.
TEST(Rollback, LeavesTheLaterChangeOfAnotherJobAndNamesIt) {
    Update u;
    const auto journal = u.BeginJournal();
    ASSERT_TRUE(journal);
    JournalingFileSystem files(u.files, *journal, 4711);
    ASSERT_TRUE(files.CopyOver(P("new/app.exe"), P("app/app.exe")));
    ASSERT_TRUE(files.CopyOver(P("new/lib/two.dll"), P("app/lib/two.dll")));
    ASSERT_TRUE(files.CopyOver(P("new/lib/one.dll"), P("app/lib/one.dll")));
    u.files.AddFile(P("app/app.exe"), "job B");
    u.files.AddFile(P("app/lib/two.dll"), "B two");
    const Settlement settlement = SettleJournal(u.files, *journal, u.h.reporter, false);
    EXPECT_TRUE(settlement.unrestored.empty());
    EXPECT_EQ(settlement.changedSince, (Texts{P("app/lib/two.dll"), P("app/app.exe")}));
    EXPECT_EQ(u.files.Content(P("app/app.exe")), "job B");
    EXPECT_EQ(u.files.Content(P("app/lib/two.dll")), "B two");
    EXPECT_EQ(u.files.Content(P("app/lib/one.dll")), "old one");  // still the job's own: undone
}

// A folder the job made goes when it is empty; one that someone put in its place since (an
// empty one too) is not the job's and stays.
TEST(Rollback, RemovesOnlyTheVeryFolderItMade) {
    Update u;
    const auto journal = u.BeginJournal();
    ASSERT_TRUE(journal);
    JournalingFileSystem files(u.files, *journal, 4711);
    ASSERT_TRUE(files.MakeDirectory(P("app/made")));
    ASSERT_TRUE(files.MakeDirectory(P("app/made/inner")));
    ASSERT_TRUE(files.MakeDirectory(P("app/replaced")));
    ASSERT_TRUE(u.files.RemoveEmptyDirectory(P("app/replaced")));
    u.files.AddDirectory(P("app/replaced/empty"));
    const Settlement settlement = SettleJournal(u.files, *journal, u.h.reporter, false);
    EXPECT_EQ(settlement.changedSince, Texts{P("app/replaced")});
    EXPECT_FALSE(u.files.IsDirectory(P("app/made")));
    EXPECT_TRUE(u.files.IsDirectory(P("app/replaced/empty")));
}

TEST(Recovery, UndoesTheJournalsOfDeadRunsOnlyAndReportsEach) {
    Update dead, alive;
    const Disk before = dead.OnDisk();
    for (Update* u : {&dead, &alive}) {
        u->files.FailChange(25, kIoError, true);
        u->Run();
        u->files.StopFailingChanges();
    }
    ASSERT_EQ(alive.Journals().size(), 1u);
    const std::string journal = P("state/vormlift/" + alive.Journals().front());
    alive.h.journals.held.insert(journal);  // its run still goes on
    const Disk halfDone = alive.OnDisk();
    alive.NextStart();
    EXPECT_EQ(alive.OnDisk(), halfDone);
    EXPECT_TRUE(alive.files.IsFile(journal));

    const std::size_t shownBefore = dead.h.Messages().size();
    dead.NextStart();
    EXPECT_EQ(dead.OnDisk(), before);
    const Texts shown = dead.h.Messages();
    EXPECT_EQ(Texts(shown.begin() + shownBefore, shown.end()), Texts{messages::JobRolledBack("update")});
    EXPECT_EQ(dead.h.desktop.shown.back().style, static_cast<unsigned>(kStyleWarning | kStyleOkCancel));
}

// A store that is not the user's alone is never acted on: the journal stays, byte for byte, and
// so does what its dead run left; the message names what was refused. Once it is the user's
// again, the same journal is recovered.
TEST(Recovery, LeavesAJournalOrFolderThatIsNotTheUsersAloneAndNamesIt) {
    struct Case {
        const char* name;
        std::function<void(testing::FakeJournalStore&, const std::string& journal)> distrust;
        std::function<Texts(const std::string& journal)> expected;
    };
    const std::string folder = P("state/vormlift") + kPathSeparator;
    const Case cases[] = {
        {"a journal of another owner, or open to others, or no regular file",
         [](testing::FakeJournalStore& store, const std::string& journal) { store.refused.insert(journal); },
         [](const std::string& journal) { return Texts{messages::JournalRefused(journal)}; }},
        {"a folder of another owner, or open to others",
         [](testing::FakeJournalStore& store, const std::string&) {
             store.directoryError = 13;
             store.directoryRefused = true;
         },
         [&](const std::string&) { return Texts{messages::JournalFolderRefused(folder)}; }},
        {"a folder that cannot be made or read: quietly nothing to recover",
         [](testing::FakeJournalStore& store, const std::string&) { store.directoryError = 13; },
         [](const std::string&) { return Texts{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update u;
        const Disk before = u.OnDisk();
        u.files.FailChange(25, kIoError, true);
        u.Run();
        u.files.StopFailingChanges();
        ASSERT_EQ(u.Journals().size(), 1u);
        const std::string journal = P("state/vormlift/" + u.Journals().front());
        const std::string text = u.files.Content(journal);
        const Disk halfDone = u.OnDisk();
        ASSERT_NE(halfDone, before);
        c.distrust(u.h.journals, journal);
        const std::size_t shownBefore = u.h.Messages().size();
        u.NextStart();
        const Texts shown = u.h.Messages();
        EXPECT_EQ(Texts(shown.begin() + shownBefore, shown.end()), c.expected(journal));
        EXPECT_EQ(u.OnDisk(), halfDone);
        EXPECT_EQ(u.files.Content(journal), text);

        u.h.journals.refused.clear();
        u.h.journals.directoryError = 0;
        u.h.journals.directoryRefused = false;
        u.NextStart();
        EXPECT_EQ(u.OnDisk(), before);
        EXPECT_EQ(u.h.Messages().back(), messages::JobRolledBack("update"));
    }
}

// Without a journal a job cannot roll back: it changes nothing, and the message names the folder
// and the system's code, also when the folder itself cannot be made or is not the user's alone.
TEST(RollbackJob, AJobWhoseJournalCannotBeMadeChangesNothingAndNamesTheFolder) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "a folder that is not the user's alone" : "a folder that cannot be made");
        Update u;
        const Disk before = u.OnDisk();
        u.h.journals.directoryError = 13;
        u.h.journals.directoryRefused = refused;
        u.Run();
        EXPECT_EQ(u.h.Messages(),
                  Texts{messages::JournalUnavailable("update", P("state/vormlift") + kPathSeparator, 13)});
        EXPECT_EQ(u.OnDisk(), before);
    }
    Update plain(false);
    plain.h.journals.directoryError = 13;
    EXPECT_FALSE(plain.Run());
    EXPECT_TRUE(plain.h.Messages().empty());
    EXPECT_EQ(plain.OnDisk().at("app/app.exe"), "new exe");
}

// Whatever the file system refuses stays refused, with its code, and leaves no backup.
TEST(JournalingFileSystem, KeepsEveryRefusalOfTheFileSystemBeneath) {
    Update u;
    u.files.MakeReadOnly(P("app/app.exe"));
    const Disk before = u.OnDisk();
    const auto journal = u.BeginJournal();
    ASSERT_TRUE(journal);
    JournalingFileSystem files(u.files, *journal, 4711);
    const auto denied = testing::AccessDeniedError();
    EXPECT_FALSE(files.CopyOver(P("new/app.exe"), P("app/app.exe")));
    EXPECT_EQ(files.LastError(), denied);
    EXPECT_FALSE(files.MoveOver(P("new/app.exe"), P("app/app.exe")));
    EXPECT_EQ(files.LastError(), denied);
    EXPECT_FALSE(files.RemoveFile(P("app/app.exe")));
    EXPECT_EQ(files.LastError(), denied);
    EXPECT_FALSE(files.CreateOutputFile(P("app/app.exe")));
    EXPECT_EQ(files.LastError(), denied);
    EXPECT_FALSE(files.CopyOver(P("new/lib"), P("app/lib/one.dll")));  // a directory as a file
    EXPECT_FALSE(files.MakeDirectory(P("app/lib")));                     // stands already
    EXPECT_EQ(u.OnDisk(), before);
    // A refused change is no change to undo: the directory that stood stays.
    EXPECT_TRUE(SettleJournal(u.files, *journal, u.h.reporter, false).unrestored.empty());
    EXPECT_EQ(u.OnDisk(), before);
}

// In a directory the job made nothing needs a backup, but for what the job moved there.
TEST(JournalingFileSystem, AFileMovedIntoANewDirectoryAndReplacedThereGoesBackAsItWas) {
    Update u;
    const Disk before = u.OnDisk();
    const auto journal = u.BeginJournal();
    ASSERT_TRUE(journal);
    JournalingFileSystem files(u.files, *journal, 4711);
    ASSERT_TRUE(files.MakeDirectory(P("app/new")));
    ASSERT_TRUE(files.MakeDirectory(P("app/new/deeper")));
    ASSERT_TRUE(files.MoveOver(P("app/config.ini"), P("app/new/deeper/config.ini")));
    ASSERT_TRUE(files.CopyOver(P("new/app.exe"), P("app/new/deeper/config.ini")));
    ASSERT_TRUE(files.WriteWholeFile(P("app/new/deeper/made.txt"), "made", 4));
    ASSERT_TRUE(files.RemoveFile(P("app/new/deeper/config.ini")));
    EXPECT_TRUE(SettleJournal(u.files, *journal, u.h.reporter, false).unrestored.empty());
    EXPECT_EQ(u.OnDisk(), before);
}

TEST(JournalingFileSystem, AChangeWhoseRecordCannotBeWrittenIsNotMade) {
    Update u;
    const Disk before = u.OnDisk();
    const auto journal = u.BeginJournal();
    ASSERT_TRUE(journal);
    JournalingFileSystem files(u.files, *journal, 4711);
    u.files.FailChange(1, kIoError);  // the record
    EXPECT_FALSE(files.CopyOver(P("new/app.exe"), P("app/app.exe")));
    EXPECT_EQ(files.LastError(), kIoError);
    EXPECT_EQ(u.OnDisk(), before);
}

JournalContent SampleHeader() {
    JournalContent header;
    header.jobName = "job\tname";
    header.processId = 42;
    header.token = "abc123";
    header.nonce = "0123456789abcdef";
    header.roots = {P("app"), P("new")};
    return header;
}

TEST(JournalText, ReadsBackWhatWasWritten) {
    const JournalContent header = SampleHeader();
    EntryIdentity made{7, 99, 12, 1700000000123456789, false};
    const JournalEntry replaced{JournalEntry::kReplaced, P("app/a\tb\\c\nd"), P("app/.a.vormlift-backup-42-abc1231"),
                                EntryIdentity{7, 98, 3, 5, false}, made};
    const std::string text = EncodeHeader(header) + EncodeEntry(replaced, header.nonce) +
                             EncodeEntry({JournalEntry::kDirectoryMade, P("app/new")}, header.nonce) +
                             EncodeEntry({JournalEntry::kUndone, "1"}, header.nonce);
    const JournalContent content = ParseJournal(text);
    ASSERT_TRUE(content.valid);
    EXPECT_FALSE(content.damaged);
    EXPECT_EQ(content.jobName, "job\tname");
    EXPECT_EQ(content.processId, 42u);
    EXPECT_EQ(content.token, "abc123");
    EXPECT_EQ(content.roots, header.roots);
    ASSERT_EQ(content.changes.size(), 2u);
    EXPECT_EQ(content.changes[0].path, replaced.path);
    EXPECT_EQ(content.changes[0].other, replaced.other);
    ASSERT_TRUE(content.changes[0].identity && content.changes[0].made);
    EXPECT_TRUE(content.changes[0].identity->Matches(*replaced.identity));
    EXPECT_TRUE(content.changes[0].made->Matches(made));
    EXPECT_EQ(content.undone, (std::vector<bool>{false, true}));
}

// Reading ends at the first record that this journal cannot have written; what comes before
// it stands, and the journal says it was damaged.
TEST(JournalText, EndsAtTheFirstRecordThatFailsItsCheck) {
    const JournalContent header = SampleHeader();
    const std::string good = EncodeHeader(header) + EncodeEntry({JournalEntry::kFileMade, P("app/one")}, header.nonce);
    std::string flipped = EncodeEntry({JournalEntry::kFileMade, P("app/two")}, header.nonce);
    flipped[3] ^= 1;
    const struct {
        const char* name;
        std::string tail;
    } cases[] = {
        {"NUL bytes where the records stopped reaching the disk", std::string(4096, '\0')},
        {"a record with a changed byte", flipped},
        {"a record of another journal", EncodeEntry({JournalEntry::kFileMade, P("app/two")}, "fedcba9876543210")},
        {"a record cut short", EncodeEntry({JournalEntry::kFileMade, P("app/two")}, header.nonce).substr(0, 9)},
        {"a relative path", EncodeEntry({JournalEntry::kFileMade, "app/two"}, header.nonce)},
        {"a path outside the job's places", EncodeEntry({JournalEntry::kFileMade, P("home/notes.txt")}, header.nonce)},
        {"an undo of a change never recorded", EncodeEntry({JournalEntry::kUndone, "5"}, header.nonce)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = EncodeEntry({JournalEntry::kFileMade, P("app/three")}, header.nonce);
        const JournalContent content = ParseJournal(good + c.tail + after);
        ASSERT_TRUE(content.valid);
        EXPECT_TRUE(content.damaged);
        ASSERT_EQ(content.changes.size(), 1u);
        EXPECT_EQ(content.changes[0].path, P("app/one"));
    }
    EXPECT_FALSE(ParseJournal(good).damaged);
    std::string header2 = EncodeHeader(header);
    header2[20] ^= 1;
    EXPECT_FALSE(ParseJournal(header2).valid);  // a header that fails its check is none of ours
    EXPECT_FALSE(ParseJournal(EncodeHeader(header).substr(0, 30)).valid);
}

}  // namespace
}  // namespace vormlift
