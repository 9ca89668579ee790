#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vormlift {

class JournalStore;
class LockedFile;

/// One record of a journal. Each change is recorded, and the record is on the disk, before
/// the change is made. Paths are absolute and lie within the journal's roots.
struct JournalEntry {
    enum Kind : char {
        kMovedAside = 'B',   ///< `path` is being renamed to the backup name `other`; `identity` is the file's
        kReplaced = 'R',     ///< `path` goes to the backup `other` (`identity`) and the job's file `made` takes its name
        kFileMade = 'F',     ///< the job's file `made` is taking the name `path`, where nothing of the user's stood
        kDirectoryMade = 'D',  ///< the directory `path` is being made
        kMoved = 'M',        ///< `path` is being moved to `other`; `identity` is the entry's
        kDirectoryRemoved = 'X',  ///< the empty directory `path` is being removed
        kWritesInto = 'W',   ///< files are being written into the directory `path`
        kIdentified = 'I',   ///< the change numbered `path` made the file `made` (known only after it)
        kUndone = 'U',       ///< the change numbered `path` (decimal, from 0) has been undone
        kCommitted = 'C',    ///< every change is made and on the disk: only the backups remain to be removed
        kEnded = 'E',        ///< the job is done with: committed or undone completely
    };
    JournalEntry(Kind kind, std::string path = "", std::string other = "",
                 std::optional<EntryIdentity> identity = std::nullopt, std::optional<EntryIdentity> made = std::nullopt)
        : kind(kind), path(std::move(path)), other(std::move(other)), identity(identity), made(made) {}

    Kind kind;
    std::string path;
    std::string other;
    std::optional<EntryIdentity> identity;  ///< what stood at `path` before the change
    std::optional<EntryIdentity> made;      ///< what the change put at `path`

    /// True for the records of changes (not I, U, C, E).
    bool IsChange() const;
};

/// What a journal file holds.
struct JournalContent {
    bool valid = false;  ///< the header was read and its check holds
    /// Something follows the last record whose check holds (a tail cut short by a power cut,
    /// NUL bytes, damage): the records are read up to there, and nothing after them is trusted.
    bool damaged = false;
    std::string jobName;
    std::uint32_t processId = 0;  ///< the run that wrote it
    std::string token;            ///< that run's process token (see ProcessToken)
    std::string nonce;            ///< drawn for this journal; every record's check includes it
    std::vector<std::string> roots;  ///< the absolute paths the job may change, and what lies below them
    std::vector<JournalEntry> changes;  ///< the changes in the order they were made
    std::vector<bool> undone;           ///< by change: undone already
    bool committed = false;
    bool ended = false;
};

/// Reads a journal's text. Reading ends at the first record whose check fails, that names a
/// relative path or a path outside the roots, or that is cut short.
JournalContent ParseJournal(const std::string& text);

/// The text of the header and of one record, each one line ending with its check.
std::string EncodeHeader(const JournalContent& content);
std::string EncodeEntry(const JournalEntry& entry, const std::string& nonce);

/// True when `path` is one of `roots`, lies below one, is a temporary or backup name beside
/// one, or is a directory on the way to one (made by the job for it).
bool IsWithinRoots(const std::string& path, const std::vector<std::string>& roots);

/// The journal of one running job, in the journal store, held by this run until it is
/// destroyed.
class Journal {
public:
    /// Opens a new journal for `jobName`, whose changes lie within `roots` (absolute), on the
    /// disk with its header. Null on failure, with the platform's code in `error` and the place
    /// it was tried in `where`.
    static std::unique_ptr<Journal> Begin(JournalStore& store, const std::string& jobName,
                                          const std::vector<std::string>& roots, std::uint32_t& error,
                                          std::string& where);
    /// Adopts a journal that `file` holds and `content` describes (a dead run's).
    Journal(std::unique_ptr<LockedFile> file, JournalContent content);
    ~Journal();

    /// Appends `entry` (a change, I, U, C or E), handed to the system but not yet forced onto
    /// the disk. False on failure, with the code in Error().
    bool Write(const JournalEntry& entry);
    /// Appends `entries` in one write, in their order.
    bool Write(const std::vector<JournalEntry>& entries);
    /// Forces everything written onto the disk. False on failure. Nothing to do when nothing
    /// was written since the last flush.
    bool Flush();
    /// Write and Flush.
    bool WriteDurably(const JournalEntry& entry) { return Write(entry) && Flush(); }
    /// Deletes the journal, still held. False on failure.
    bool Remove();
    std::uint32_t Error() const;

    /// Everything recorded so far, as ParseJournal would read it back.
    const JournalContent& Content() const { return m_content; }

private:
    /// Takes the written record `entry` into Content().
    void Apply(const JournalEntry& entry);

    std::unique_ptr<LockedFile> m_file;
    JournalContent m_content;
    bool m_unflushed = false;
};

/// The ending of journal files in the store.
extern const char kJournalExtension[];

}  // namespace vormlift
