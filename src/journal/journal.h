#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vormlift {

class JournalStore;
class LockedFile;

/// One record of a journal. Each change is recorded before it is made.
struct JournalEntry {
    enum Kind : char {
        kMovedAside = 'B',   ///< `path` is being renamed to the backup name `other`
        kFileMade = 'F',     ///< a file is being made at `path`, where nothing stood
        kDirectoryMade = 'D',  ///< the directory `path` is being made
        kMoved = 'M',        ///< `path` is being moved to `other`
        kDirectoryRemoved = 'X',  ///< the empty directory `path` is being removed
        kWritesInto = 'W',   ///< files are being written into the directory `path`
        kUndone = 'U',       ///< the change numbered `path` (decimal, from 0) has been undone
        kCommitted = 'C',    ///< every change is made: only the backups remain to be removed
        kEnded = 'E',        ///< the job is done with: committed or undone completely
    };
    Kind kind;
    std::string path;
    std::string other;

    /// True for the records of changes (not U, C, E).
    bool IsChange() const;
};

/// What a journal file holds.
struct JournalContent {
    bool valid = false;  ///< the header was read
    std::string jobName;
    std::uint32_t processId = 0;  ///< the run that wrote it
    std::string token;            ///< that run's process token (see ProcessToken)
    std::vector<JournalEntry> changes;  ///< the changes in the order they were made
    std::vector<bool> undone;           ///< by change: undone already
    bool committed = false;
    bool ended = false;
};

/// Reads a journal's text. A record cut short (the writer died in it) is left out.
JournalContent ParseJournal(const std::string& text);

/// The text of one record, one line.
std::string EncodeEntry(const JournalEntry& entry);

/// The journal of one running job, in the journal store, held by this run until it is
/// destroyed. Each record is handed to the system before the call returns.
class Journal {
public:
    /// Opens a new journal for `jobName`, flushed to the disk. Null on failure, with the
    /// platform's code in `error` and the place it was tried in `where`.
    static std::unique_ptr<Journal> Begin(JournalStore& store, const std::string& jobName, std::uint32_t& error,
                                          std::string& where);
    /// Adopts a journal that `file` holds and `content` describes (a dead run's).
    Journal(std::unique_ptr<LockedFile> file, JournalContent content);
    ~Journal();

    /// Appends `entry` (a change, U, C or E). False on failure, with the code in Error().
    bool Write(const JournalEntry& entry);
    /// Forces the journal onto the disk. False on failure.
    bool Flush();
    /// Deletes the journal, still held. False on failure.
    bool Remove();
    std::uint32_t Error() const;

    /// Everything recorded so far, as ParseJournal would read it back.
    const JournalContent& Content() const { return m_content; }

private:
    std::unique_ptr<LockedFile> m_file;
    JournalContent m_content;
};

/// The ending of journal files in the store.
extern const char kJournalExtension[];

}  // namespace vormlift
