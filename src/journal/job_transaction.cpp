/*
 * Runs a job's journal as one transaction. Commit syncs each root volume, durably records C, then
 * settles the journal so the backups go. RollBack, or the destructor of a transaction still open,
 * settles it so the recorded changes are undone.
 */
#include "journal/job_transaction.h"

#include <utility>

#include "journal/journal.h"
#include "platform/file_system.h"

namespace vormlift {

JobTransaction::JobTransaction(FileSystem& files, Reporter& reporter, std::unique_ptr<Journal> journal,
                               std::vector<std::string> roots)
    : m_files(files), m_reporter(reporter), m_journal(std::move(journal)), m_roots(std::move(roots)) {}

JobTransaction::~JobTransaction() {
    if (m_open) SettleJournal(m_files, *m_journal, m_reporter, false);
}

bool JobTransaction::Commit() {
    for (const std::string& root : m_roots) {
        if (!m_files.SyncVolume(root)) return false;
    }
    if (!m_journal->WriteDurably({JournalEntry::kCommitted, "", ""})) return false;
    // Cleared only once the commit record is on the disk, so a failed sync or write leaves the
    // destructor to undo everything.
    m_open = false;
    SettleJournal(m_files, *m_journal, m_reporter, false);  // the backups go
    return true;
}

Settlement JobTransaction::RollBack() {
    m_open = false;
    return SettleJournal(m_files, *m_journal, m_reporter, false);
}

}  // namespace vormlift
