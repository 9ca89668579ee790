#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "journal/journal.h"
#include "platform/file_system_decorator.h"

namespace vormlift {

/// A file system that records every change it passes to `inner` in `journal`, on the disk
/// before the change is made, so that the changes can be undone (see SettleJournal): a file
/// that is replaced, deleted or overwritten by a move is first renamed to a backup name beside
/// it (BackupNameFor), and a directory that is removed while it holds such backups goes aside
/// with them. Every file made is recorded with its identity, so that an undo removes it only
/// while it is still what the job made; directories made inside a directory the job made go
/// with that one. Whatever `inner` refuses is refused with the same code: a read-only file is
/// neither moved aside nor removed. A change whose record cannot be written is not made
/// (LastError() then holds the journal's code).
/// Safe to call from several threads; the files it hands out commit through it.
class JournalingFileSystem : public FileSystemDecorator {
public:
    /// `inner` and `journal` must outlive this file system; `processId` names the backups.
    JournalingFileSystem(FileSystem& inner, Journal& journal, std::uint32_t processId);
    ~JournalingFileSystem() override;

    bool CopyOver(const std::string& from, const std::string& to) override;
    /// The copy is prepared by the file system beneath; its commit is recorded as CopyOver's.
    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to,
                                           CopyDigest digest) override;
    bool MoveOver(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;
    bool ClearReadOnly(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    bool RemoveEmptyDirectory(const std::string& path) override;
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override;
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
    /// One at a time: the unpacker's workers open their archive side by side.
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override;

    /// Gives a file written or copied for `path` its final name through `commit`, recording
    /// the change first with the identity `made` that the file will have (when known before);
    /// `error` gives the code when `commit` fails.
    bool CommitAt(const std::string& path, const std::optional<EntryIdentity>& made, const std::function<bool()>& commit,
                  const std::function<std::uint32_t()>& error);

private:
    class JournaledOutputFile;
    class JournaledCopy;
    /// A file that will take the name `path` at its commit, recorded ahead of it: the records
    /// of every file that is ready by then go onto the disk together, with one flush.
    struct Intent {
        explicit Intent(std::string to) : path(std::move(to)) {}
        const std::string path;
        std::atomic<bool> ready{false};          // written completely: `made` is final
        std::optional<EntryIdentity> made;       // set before `ready`
        std::atomic<bool> givenUp{false};        // destroyed without a commit
        bool recorded = false;                   // looked at and recorded (guarded by the mutex)
        bool refused = false;                    // the file system refuses what stood there: no record
        std::string backup;                      // where the file it replaces goes; empty for none
        std::optional<EntryIdentity> replaced;   // that file's identity
        std::size_t change = 0;                  // the number of its record
    };
    /// Gives the file its name through `commit` once its record is on the disk and what it
    /// replaces (if anything) went to `backup`; puts that back when `commit` fails.
    /// `change` numbers the record.
    bool Committed(const std::string& path, std::size_t change, const std::optional<EntryIdentity>& made,
                   const std::string& backup, const std::function<bool()>& commit,
                   const std::function<std::uint32_t()>& error);
    /// Hands out an intent for `path`, kept in the order of the commits to come.
    std::shared_ptr<Intent> Expect(const std::string& path);
    /// Records, in order, each intent that is ready and not recorded yet (and `current`, which
    /// commits now), then forces the journal onto the disk once. False, with the journal's
    /// code, when that fails.
    bool RecordAhead(Intent& current);
    /// Gives the file of `intent` its name through `commit` as its record says; where what
    /// stands there changed since it was recorded, records the change anew first.
    bool CommitIntent(Intent& intent, const std::function<bool()>& commit, const std::function<std::uint32_t()>& error);
    // What stands at a path that is about to be replaced.
    enum class Standing { kNothing, kReplaceable, kRefused };

    Standing Look(const std::string& path);
    /// Writes `entry` and forces it onto the disk; false, with the journal's code, when it fails.
    bool Record(const JournalEntry& entry);
    /// A fresh backup name beside `path`, never that of an existing entry.
    std::string FreshBackupName(const std::string& path);
    /// Moves the replaceable file at `path` to a fresh backup name, recorded first. Empty on failure.
    std::string MoveAside(const std::string& path);
    /// After a change that failed: the file moved aside goes back.
    void PutBack(const std::string& backup, const std::string& path);
    void RecordWritesInto(const std::string& path);
    /// True for a file the job put at `path` itself (made, or the new file of a replacement):
    /// replacing or removing it needs no backup.
    bool IsJobsFile(const std::string& path) const;
    /// True for a path whose directory the job made: a directory made there needs no record,
    /// as undoing the outer one removes it once it is empty.
    bool IsInMadeDirectory(const std::string& path) const;
    /// True when the directory `path` holds nothing but backups this job made.
    bool HoldsOnlyBackups(const std::string& path);

    Journal& m_journal;
    const std::uint32_t m_processId;
    mutable std::recursive_mutex m_mutex;
    std::set<std::string> m_madeFiles;        // paths that hold a file the job made: no backup needed
    std::set<std::string> m_madeDirectories;  // directories the job made, those made inside them included
    std::set<std::string> m_writtenDirectories;
    std::set<std::string> m_backups;  // the backups this job made, by path
    std::deque<std::shared_ptr<Intent>> m_intents;  // not recorded yet, in the order handed out
};

}  // namespace vormlift
