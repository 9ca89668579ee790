#pragma once

#include <string>
#include <vector>

namespace vormlift {

class FileSystem;
class Journal;
class JournalStore;
class Reporter;

/// What settling a journal left.
struct Settlement {
    bool rolledBack = false;  ///< the job's changes were undone (not committed)
    /// The path that could not be restored (the rollback stops there), or the backups that
    /// could not be removed; the journal then stays for the next start.
    std::vector<std::string> unrestored;
    /// The paths left as they are because they no longer hold what the job put there (the
    /// user changed them since): each is reported, never overwritten or removed.
    std::vector<std::string> changedSince;
    bool damaged = false;  ///< the journal's tail could not be read: undone up to there
};

/// Brings `journal` to its end on `files`: a committed job loses its backups, any other is
/// undone, the latest change first (files it made removed, backups renamed back, moves moved
/// back, directories it made removed once empty, directories it removed made again), up to
/// the first change that cannot be undone. A change is undone only while its path still holds
/// exactly what the job left there; anything else is left and listed in `changedSince`. Each undone change is recorded in the
/// journal, so a settling that dies half-way is finished by the next without doing a change
/// twice. When the journal's run died (`runDied`), the temporary files it left beside its
/// changes go too. The journal is removed when nothing is left; each restored path is noted
/// through `reporter`.
Settlement SettleJournal(FileSystem& files, Journal& journal, Reporter& reporter, bool runDied);

/// The message for a job that `settlement` rolled back completely: messages::JobRolledBack,
/// or JobRolledBackWithRemarks when something was left or the journal was damaged.
std::string RolledBackMessage(const std::string& job, const Settlement& settlement);

/// Settles every journal in `store` whose run has ended without settling it (no run holds
/// it), before a run does anything else. Each rolled-back job is reported with
/// messages::JobRolledBack (or JobRolledBackWithRemarks when something was left or the journal
/// was damaged), each that cannot be restored completely with messages::RollbackIncomplete; a
/// journal the store refuses with messages::JournalRefused, a refused folder that holds journals
/// with messages::JournalFolderRefused, both left as they are (all cancellable: RunCancelled
/// passes through). A folder that cannot be made or read is passed over without a word.
void RecoverJournals(FileSystem& files, JournalStore& store, Reporter& reporter);

}  // namespace vormlift
