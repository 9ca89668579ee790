// Undoing or finishing what a journal records, in the run itself or at the next start.
#include "journal/rollback.h"

#include <set>

#include "journal/journal.h"
#include "platform/file_system.h"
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

std::string ParentOf(const std::string& path) {
    const auto last = path.rfind(kPathSeparator);
    return last == std::string::npos || last == 0 ? std::string() : path.substr(0, last);
}

// The job may have written a file read-only; the rollback takes it back all the same.
bool MakeRemovable(FileSystem& files, const std::string& path) {
    return !files.IsReadOnly(path) || files.ClearReadOnly(path);
}

// Removes a backup: a file, or a directory that went aside with the backups in it.
bool RemoveBackup(FileSystem& files, const std::string& path) {
    if (files.RemoveFile(path)) return true;  // the common case, at the cost of one call
    if (!IsRealDirectory(files, path)) return MakeRemovable(files, path) && files.RemoveFile(path);
    const SearchResult found = files.Find(path + kPathSeparator + "*");
    if (found.error != 0) return false;
    for (const FoundEntry& entry : found.entries) {
        if (!entry.IsDots() && !RemoveBackup(files, found.root + entry.name)) return false;
    }
    return files.RemoveEmptyDirectory(path);
}

// Removes a directory that the job made, with everything in it; links are removed, never followed.
bool RemoveTree(FileSystem& files, const std::string& path) {
    const SearchResult found = files.Find(path + kPathSeparator + "*");
    if (found.error != 0) return false;
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) continue;
        const std::string inner = found.root + entry.name;
        const bool removed = entry.isDirectory && !entry.isLink
                                 ? RemoveTree(files, inner)
                                 : MakeRemovable(files, inner) && files.RemoveFile(inner);
        if (!removed) return false;
    }
    return files.RemoveEmptyDirectory(path);
}

// Undoes one change. Safe to repeat: each case looks first at what the disk holds now.
bool UndoChange(FileSystem& files, const JournalEntry& change) {
    const std::string& path = change.path;
    const std::string& other = change.other;
    switch (change.kind) {
        case JournalEntry::kMovedAside:
            if (!Exists(files, other)) return true;  // never moved aside, or back already
            return MakeRemovable(files, path) && files.MoveOver(other, path);
        case JournalEntry::kFileMade:
            if (!Exists(files, path) || IsRealDirectory(files, path)) return true;
            return MakeRemovable(files, path) && files.RemoveFile(path);
        case JournalEntry::kDirectoryMade:
            // Everything in it was made by the job (what it moved there is back already).
            return !IsRealDirectory(files, path) || RemoveTree(files, path);
        case JournalEntry::kMoved:
            if (!Exists(files, other)) return true;
            if (!Exists(files, path)) return files.MoveOver(other, path);
            // Both: a move to another volume ended between its copy and the removal of the
            // original. The copy goes.
            if (IsRealDirectory(files, other)) return true;
            return MakeRemovable(files, other) && files.RemoveFile(other);
        case JournalEntry::kDirectoryRemoved:
            return Exists(files, path) || files.MakeDirectory(path);
        default:
            return true;
    }
}

// The temporary files that the journal's run was writing when it ended, in every directory
// the journal names.
void RemoveTemporariesOfRun(FileSystem& files, const JournalContent& content) {
    std::set<std::string> directories;
    for (const JournalEntry& change : content.changes) {
        if (change.kind == JournalEntry::kWritesInto) directories.insert(change.path);
        directories.insert(ParentOf(change.path));
        if (!change.other.empty()) directories.insert(ParentOf(change.other));
    }
    for (const std::string& directory : directories) {
        if (directory.empty()) continue;
        const SearchResult found = files.Find(directory + kPathSeparator + ".*.vormlift-*");
        for (const FoundEntry& entry : found.entries) {
            if (entry.isDirectory || !IsTemporaryNameOfRun(entry.name, content.processId, content.token)) continue;
            const std::string path = found.root + entry.name;
            if (MakeRemovable(files, path)) files.RemoveFile(path);
        }
    }
}

}  // namespace

Settlement SettleJournal(FileSystem& files, Journal& journal, Reporter& reporter, bool runDied) {
    Settlement settlement;
    const JournalContent& content = journal.Content();
    if (!content.ended) {
        if (runDied) RemoveTemporariesOfRun(files, content);
        if (content.committed) {
            for (const JournalEntry& change : content.changes) {
                if (change.kind != JournalEntry::kMovedAside) continue;
                // Gone already: put back after a failed change, or removed by a settling before.
                if (!RemoveBackup(files, change.other) && Exists(files, change.other))
                    settlement.unrestored.push_back(change.other);
            }
        } else {
            settlement.rolledBack = true;
            for (std::size_t i = content.changes.size(); i-- > 0;) {
                if (content.undone[i]) continue;
                const JournalEntry change = content.changes[i];
                if (!UndoChange(files, change)) {
                    // Strictly the latest first: each undo relies on the later ones being done.
                    settlement.unrestored.push_back(change.path);
                    break;
                }
                journal.Write({JournalEntry::kUndone, std::to_string(i), ""});
                if (change.kind != JournalEntry::kWritesInto)
                    reporter.Note("Job '" + content.jobName + "' zurückgerollt: " + change.path);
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
        std::unique_ptr<LockedFile> file = store.Hold(found.root + entry.name, false);
        if (!file && store.Refused())
            reporter.ReportMessage(messages::JournalRefused(found.root + entry.name), kStyleWarning, true);
        if (!file) continue;  // its run goes on, or it went meanwhile, or it is not the user's alone
        std::string text;
        if (!file->ReadAll(text)) continue;
        JournalContent content = ParseJournal(text);
        if (!content.valid) continue;  // not one of ours: left alone
        Journal journal(std::move(file), std::move(content));
        const Settlement settlement = SettleJournal(files, journal, reporter, true);
        const std::string& job = journal.Content().jobName;
        if (!settlement.rolledBack) {
            // A committed job whose backups could not all go: the next start tries again.
            for (const std::string& backup : settlement.unrestored) reporter.Note("Sicherung bleibt: " + backup);
        } else if (!settlement.unrestored.empty()) {
            reporter.ReportMessage(messages::RollbackIncomplete(job, settlement.unrestored.front()), kStyleWarning,
                                   true);
        } else {
            reporter.ReportMessage(messages::JobRolledBack(job), kStyleWarning, true);
        }
    }
}

}  // namespace vormlift
