// Undoing or finishing what a journal records, in the run itself or at the next start.
#include "journal/rollback.h"

#include <optional>
#include <set>

#include "base/path.h"
#include "journal/journal.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"
#include "platform/temporary_name.h"
#include "report/messages.h"
#include "report/reporter.h"

namespace vormlift {

namespace {

bool Exists(FileSystem& files, const std::string& path) { return !files.Find(path).entries.empty(); }

bool IsRealDirectory(FileSystem& files, const std::string& path) {
    const SearchResult found = files.Find(path);
    return !found.entries.empty() && found.entries.front().isDirectory && !found.entries.front().isLink;
}

// The job may have written a file read-only; the rollback takes it back all the same.
bool MakeRemovable(FileSystem& files, const std::string& path) {
    return !files.IsReadOnly(path) || files.ClearReadOnly(path);
}

// True when the directory at `path` is the one the journal names by `identity` (when it
// could record one): a tree is removed only then, never one that a link on the way, or
// another directory put in its place, leads to now.
bool IsRecordedDirectory(FileSystem& files, const std::string& path, const std::optional<EntryIdentity>& identity) {
    if (!identity) return true;
    const auto now = files.Identify(path);
    return now && identity->Matches(*now);
}

// Removes the backup at `path`, a directory only while it is the one moved aside (`identity`).
bool RemoveBackup(FileSystem& files, const std::string& path, const std::optional<EntryIdentity>& identity) {
    if (files.RemoveFile(path)) return true;  // the common case, at the cost of one call
    if (IsRealDirectory(files, path) && !IsRecordedDirectory(files, path, identity)) return false;
    // A directory that went aside with the backups in it: they go with it, read-only or not.
    try {
        RemoveTree(files, path, true);
    } catch (const FileError&) {
        return false;
    }
    return !Exists(files, path);
}

enum class Undo { kDone, kFailed, kChangedSince };

// Removes a directory that the job made once nothing but directories is left in it (what it
// made inside is undone already). Something else in it (a file someone put there since) keeps it.
Undo RemoveEmptyTree(FileSystem& files, const std::string& path) {
    switch (RemoveDirectoriesOnly(files, path).outcome) {
        case TreeRemoval::Outcome::kRemoved: return Undo::kDone;
        case TreeRemoval::Outcome::kHoldsMore: return Undo::kChangedSince;
        default: return Undo::kFailed;
    }
}

bool HoldsListed(const std::vector<std::string>& listed, const std::string& directory) {
    for (const std::string& path : listed) {
        if (IsBelow(path, directory, kPathSeparator)) return true;
    }
    return false;
}

// What stands at `path` compared with what the job left there.
enum class Holds { kNothing, kExpected, kOther };

Holds Compare(FileSystem& files, const std::string& path, const std::optional<EntryIdentity>& expected) {
    const auto identity = files.Identify(path);
    if (!identity) return Exists(files, path) ? Holds::kOther : Holds::kNothing;
    return expected && expected->Matches(*identity) ? Holds::kExpected : Holds::kOther;
}

// Takes the job's file at `path` away; `made` is what the job put there. Where the platform
// could not tell it before the file took its name and the run ended before it was recorded,
// the file there is taken for the job's, as nobody else wrote there while the job ran.
Undo RemoveMade(FileSystem& files, const std::string& path, const std::optional<EntryIdentity>& made) {
    Holds holds = Compare(files, path, made);
    if (!made && holds == Holds::kOther) holds = Holds::kExpected;
    switch (holds) {
        case Holds::kNothing: return Undo::kDone;
        case Holds::kExpected: return MakeRemovable(files, path) && files.RemoveFile(path) ? Undo::kDone : Undo::kFailed;
        case Holds::kOther: break;
    }
    return Undo::kChangedSince;
}

// Puts the backup of `path` back, unless something took the path since.
Undo PutBackBackup(FileSystem& files, const std::string& path, const std::string& backup) {
    if (!Exists(files, backup)) return Undo::kDone;  // never moved aside, or back already
    if (Exists(files, path)) return Undo::kChangedSince;
    return files.MoveOver(backup, path) ? Undo::kDone : Undo::kFailed;
}

// Undoes one change. Safe to repeat: each case looks first at what the disk holds now.
Undo UndoChange(FileSystem& files, const JournalEntry& change) {
    const std::string& path = change.path;
    const std::string& other = change.other;
    switch (change.kind) {
        case JournalEntry::kMovedAside:
            return PutBackBackup(files, path, other);
        case JournalEntry::kReplaced: {
            if (!Exists(files, other)) return Undo::kDone;  // not replaced yet, or put back already
            const Undo removed = RemoveMade(files, path, change.made);
            return removed == Undo::kDone ? PutBackBackup(files, path, other) : removed;
        }
        case JournalEntry::kFileMade:
            return RemoveMade(files, path, change.made);
        case JournalEntry::kDirectoryMade:
            // What the job made inside is gone by now; anything else keeps the directory.
            if (!IsRealDirectory(files, path)) return Undo::kDone;
            if (!IsRecordedDirectory(files, path, change.made)) return Undo::kChangedSince;
            return RemoveEmptyTree(files, path);
        case JournalEntry::kMoved:
            if (!Exists(files, other)) return Undo::kDone;
            if (Compare(files, other, change.identity) == Holds::kExpected) {
                if (Exists(files, path)) return Undo::kChangedSince;
                return files.MoveOver(other, path) ? Undo::kDone : Undo::kFailed;
            }
            // A move to another volume that ended between its copy and the removal of the
            // original: the original is still the one moved, and the copy goes.
            if (Compare(files, path, change.identity) == Holds::kExpected && !IsRealDirectory(files, other))
                return MakeRemovable(files, other) && files.RemoveFile(other) ? Undo::kDone : Undo::kFailed;
            return Undo::kChangedSince;
        case JournalEntry::kDirectoryRemoved:
            return Exists(files, path) || files.MakeDirectory(path) ? Undo::kDone : Undo::kFailed;
        default:
            return Undo::kDone;
    }
}

// Adds `directory` and every directory below it (links not followed) to `directories`.
void AddTree(FileSystem& files, const std::string& directory, std::set<std::string>& directories) {
    if (!directories.insert(directory).second) return;
    const SearchResult found = files.Find(JoinPath(directory, "*", kPathSeparator));
    for (const FoundEntry& entry : found.entries) {
        if (!entry.IsDots() && entry.isDirectory && !entry.isLink) AddTree(files, found.root + entry.name, directories);
    }
}

// The temporary files that the journal's run was writing when it ended, in every directory
// the journal names and in every directory below one it made (which need no record of their own).
void RemoveTemporariesOfRun(FileSystem& files, const JournalContent& content) {
    std::set<std::string> directories;
    for (const JournalEntry& change : content.changes) {
        if (change.kind == JournalEntry::kWritesInto) directories.insert(change.path);
        if (change.kind == JournalEntry::kDirectoryMade && IsRealDirectory(files, change.path))
            AddTree(files, change.path, directories);
        directories.insert(ParentPath(change.path, kPathSeparator));
        if (!change.other.empty()) directories.insert(ParentPath(change.other, kPathSeparator));
    }
    for (const std::string& directory : directories) {
        if (directory.empty()) continue;
        const SearchResult found = files.Find(JoinPath(directory, ".*.vormlift-*", kPathSeparator));
        for (const FoundEntry& entry : found.entries) {
            if (entry.isDirectory || !IsTemporaryNameOfRun(entry.name, content.processId, content.token)) continue;
            const std::string path = found.root + entry.name;
            if (MakeRemovable(files, path)) files.RemoveFile(path);
        }
    }
}

}  // namespace

std::string RolledBackMessage(const std::string& job, const Settlement& settlement) {
    if (settlement.changedSince.empty() && !settlement.damaged) return messages::JobRolledBack(job);
    return messages::JobRolledBackWithRemarks(job, settlement.changedSince, settlement.damaged);
}

Settlement SettleJournal(FileSystem& files, Journal& journal, Reporter& reporter, bool runDied) {
    Settlement settlement;
    const JournalContent& content = journal.Content();
    settlement.damaged = content.damaged;
    if (!content.ended) {
        if (runDied) RemoveTemporariesOfRun(files, content);
        if (content.committed) {
            for (const JournalEntry& change : content.changes) {
                if (change.kind != JournalEntry::kMovedAside && change.kind != JournalEntry::kReplaced) continue;
                // Gone already: put back after a failed change, or removed by a settling before.
                if (!RemoveBackup(files, change.other, change.identity) && Exists(files, change.other))
                    settlement.unrestored.push_back(change.other);
            }
        } else {
            settlement.rolledBack = true;
            for (std::size_t i = content.changes.size(); i-- > 0;) {
                if (content.undone[i]) continue;
                const JournalEntry change = content.changes[i];
                const Undo undo = UndoChange(files, change);
                if (undo == Undo::kFailed) {
                    // Strictly the latest first: each undo relies on the later ones being done.
                    settlement.unrestored.push_back(change.path);
                    break;
                }
                if (undo == Undo::kChangedSince) {
                    // A directory kept by a file that is listed already is not listed again.
                    if (change.kind != JournalEntry::kDirectoryMade || !HoldsListed(settlement.changedSince, change.path))
                        settlement.changedSince.push_back(change.path);
                    std::string note = "Job '" + content.jobName + "': seit dem Abbruch verändert, belassen: " + change.path;
                    const bool keptBackup = (change.kind == JournalEntry::kReplaced ||
                                             change.kind == JournalEntry::kMovedAside) &&
                                            Exists(files, change.other);
                    if (keptBackup) note += "; die Fassung vor dem Job bleibt in: " + change.other;
                    reporter.Note(note);
                } else if (change.kind != JournalEntry::kWritesInto) {
                    reporter.Note("Job '" + content.jobName + "' zurückgerollt: " + change.path);
                }
                journal.Write({JournalEntry::kUndone, std::to_string(i), ""});
            }
        }
        if (!settlement.unrestored.empty()) return settlement;
        journal.Write({JournalEntry::kEnded, "", ""});
    }
    journal.Remove();
    return settlement;
}

void RecoverJournals(FileSystem& files, JournalStore& store, Reporter& reporter) {
    const std::string directory = store.Directory();
    if (directory.empty()) {
        // Missing or unreadable: nothing to recover. Not the user's alone: its journals stay.
        if (store.Refused() && !files.Find(store.Location() + "*" + kJournalExtension).entries.empty())
            reporter.ReportMessage(messages::JournalFolderRefused(store.Location()), kStyleWarning, true);
        return;
    }
    const SearchResult found = files.Find(directory + "*" + kJournalExtension);
    for (const FoundEntry& entry : found.entries) {
        if (entry.isDirectory) continue;
        std::unique_ptr<LockedFile> file = store.Hold(found.root + entry.name);
        if (!file && store.Refused())
            reporter.ReportMessage(messages::JournalRefused(found.root + entry.name), kStyleWarning, true);
        if (!file) continue;  // its run goes on, or it went meanwhile, or it is not the user's alone
        std::string text;
        if (!file->ReadAll(text)) continue;
        JournalContent content = ParseJournal(text);
        if (!content.valid) {
            // Not one this version can read: left alone, and named for the support log.
            reporter.Warn("Protokoll nicht lesbar, bleibt unverändert: " + found.root + entry.name);
            continue;
        }
        Journal journal(std::move(file), std::move(content));
        const Settlement settlement = SettleJournal(files, journal, reporter, true);
        const std::string& job = journal.Content().jobName;
        if (!settlement.rolledBack) {
            // A committed job whose backups could not all go: the next start tries again.
            for (const std::string& backup : settlement.unrestored) reporter.Warn("Sicherung bleibt: " + backup);
        } else if (!settlement.unrestored.empty()) {
            reporter.ReportMessage(messages::RollbackIncomplete(job, settlement.unrestored.front()), kStyleWarning,
                                   true);
        } else {
            reporter.ReportMessage(RolledBackMessage(job, settlement), kStyleWarning, true);
        }
    }
}

}  // namespace vormlift
