#pragma once

#include <memory>
#include <string>
#include <vector>

#include "journal/rollback.h"

namespace vormlift {

class FileSystem;
class Journal;
class Reporter;

/// The changes of a job that rolls back, as one transaction over its journal: committed once
/// every object succeeded, else undone. Left open (an exception other than a Cancel ends the
/// run), what it recorded is undone when it goes, without a report of its own: the run ends
/// with its own.
class JobTransaction {
public:
    /// `roots` are the places the job changes, synced before the commit.
    JobTransaction(FileSystem& files, Reporter& reporter, std::unique_ptr<Journal> journal,
                   std::vector<std::string> roots);
    ~JobTransaction();

    JobTransaction(const JobTransaction&) = delete;
    JobTransaction& operator=(const JobTransaction&) = delete;

    Journal& Records() { return *m_journal; }

    /// Brings everything the job wrote onto the disk, then records the commit: from then on the
    /// job stands, also should the run die or the power fail, and the backups go. False, with
    /// the transaction still open, when either could not be done.
    bool Commit();
    /// Undoes everything recorded, the latest first.
    Settlement RollBack();

private:
    FileSystem& m_files;
    Reporter& m_reporter;
    std::unique_ptr<Journal> m_journal;
    const std::vector<std::string> m_roots;
    bool m_open = true;
};

}  // namespace vormlift
