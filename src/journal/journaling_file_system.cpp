// A file system whose every change can be undone: the decorator that makes a job a transaction.
#include "journal/journaling_file_system.h"

#include <algorithm>
#include <cstdint>

#include "base/path.h"
#include "journal/journal.h"
#include "platform/path_style.h"
#include "platform/temporary_name.h"

namespace vormlift {

// Writes through the inner file; its commit goes through the journal.
class JournalingFileSystem::JournaledOutputFile : public OutputFile {
public:
    JournaledOutputFile(JournalingFileSystem& files, std::unique_ptr<OutputFile> inner, std::shared_ptr<Intent> intent)
        : m_files(files), m_inner(std::move(inner)), m_intent(std::move(intent)) {}
    ~JournaledOutputFile() override {
        if (!m_committed) m_intent->givenUp = true;
    }

    bool Write(const void* data, std::size_t size) override { return m_inner->Write(data, size); }
    bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool hasUnixMode,
                               std::uint32_t unixMode) override {
        const bool set = m_inner->SetTimesAndAttributes(modificationTime, attributes, hasUnixMode, unixMode);
        // The last step of a writer: from now on the file is what it will be.
        m_intent->made = m_inner->Identity();
        m_intent->ready.store(true, std::memory_order_release);
        return set;
    }
    bool Commit() override {
        if (!m_intent->ready.load(std::memory_order_acquire)) m_intent->made = m_inner->Identity();
        m_committed = m_files.CommitIntent(
            *m_intent, [this] { return m_inner->Commit(); }, [this] { return m_inner->Error(); });
        if (!m_committed) m_error = m_files.LastError();
        return m_committed;
    }
    std::uint32_t Error() const override { return m_error != 0 ? m_error : m_inner->Error(); }

private:
    JournalingFileSystem& m_files;
    std::unique_ptr<OutputFile> m_inner;
    std::shared_ptr<Intent> m_intent;
    bool m_committed = false;
    std::uint32_t m_error = 0;
};

// Prepared beneath, side by side with others; only its commit changes what stands at the target.
class JournalingFileSystem::JournaledCopy : public PendingCopy {
public:
    JournaledCopy(JournalingFileSystem& files, std::unique_ptr<PendingCopy> inner, std::shared_ptr<Intent> intent)
        : m_files(files), m_inner(std::move(inner)), m_intent(std::move(intent)) {}
    ~JournaledCopy() override {
        if (!m_committed) m_intent->givenUp = true;
    }

    void Prepare() noexcept override {
        m_inner->Prepare();
        m_intent->made = m_inner->Identity();
        m_intent->ready.store(true, std::memory_order_release);
    }
    bool Commit() override {
        m_committed = m_files.CommitIntent(
            *m_intent, [this] { return m_inner->Commit(); }, [this] { return m_inner->Error(); });
        if (!m_committed) m_error = m_files.LastError();
        return m_committed;
    }
    std::uint32_t Error() const override { return m_error; }
    std::optional<Sha256::Digest> Digest() const override { return m_inner->Digest(); }

private:
    JournalingFileSystem& m_files;
    std::unique_ptr<PendingCopy> m_inner;
    std::shared_ptr<Intent> m_intent;
    bool m_committed = false;
    std::uint32_t m_error = 0;
};

JournalingFileSystem::JournalingFileSystem(FileSystem& inner, Journal& journal, std::uint32_t processId)
    : FileSystemDecorator(inner), m_journal(journal), m_processId(processId) {}

JournalingFileSystem::~JournalingFileSystem() = default;

JournalingFileSystem::Standing JournalingFileSystem::Look(const std::string& path) {
    const SearchResult found = Inner().Find(path);
    if (found.entries.empty()) return Standing::kNothing;
    const FoundEntry& entry = found.entries.front();
    // A directory, and a read-only file: the inner file system refuses them with its own code.
    if ((entry.isDirectory && !entry.isLink) || Inner().IsReadOnly(path)) return Standing::kRefused;
    return Standing::kReplaceable;
}

bool JournalingFileSystem::Record(const JournalEntry& entry) {
    if (m_journal.WriteDurably(entry)) return true;
    return Fail(m_journal.Error());
}

std::string JournalingFileSystem::FreshBackupName(const std::string& path) {
    std::string backup;
    // Never over a file that happens to have the name.
    do {
        backup = BesidePath(path, BackupNameFor(LastPart(path, kPathSeparator), m_processId), kPathSeparator);
    } while (!Inner().Find(backup).entries.empty());
    return backup;
}

std::string JournalingFileSystem::MoveAside(const std::string& path) {
    const std::string backup = FreshBackupName(path);
    if (!Record({JournalEntry::kMovedAside, path, backup, Inner().Identify(path), std::nullopt})) return std::string();
    if (!Inner().MoveOver(path, backup)) {
        FailInner();
        return std::string();
    }
    m_backups.insert(backup);
    return backup;
}

void JournalingFileSystem::PutBack(const std::string& backup, const std::string& path) {
    // The error of the failed change is the one to report; the rollback retries a failed put-back.
    if (!backup.empty() && Inner().MoveOver(backup, path)) m_backups.erase(backup);
}

bool JournalingFileSystem::IsJobsFile(const std::string& path) const { return m_madeFiles.count(path) != 0; }

bool JournalingFileSystem::IsInMadeDirectory(const std::string& path) const {
    return m_madeDirectories.count(ParentPath(path, kPathSeparator)) != 0;
}

void JournalingFileSystem::RecordWritesInto(const std::string& path) {
    // Where a temporary file may be left, should the run die while writing it. A directory the
    // job made is looked through for them anyway.
    const std::string directory = ParentPath(path, kPathSeparator);
    if (m_madeDirectories.count(directory) != 0) return;
    if (m_writtenDirectories.insert(directory).second) Record({JournalEntry::kWritesInto, directory, ""});
}

bool JournalingFileSystem::CopyOver(const std::string& from, const std::string& to) {
    return CommitAt(
        to, std::nullopt, [&] { return Inner().CopyOver(from, to); }, [&] { return Inner().LastError(); });
}

bool JournalingFileSystem::MoveOver(const std::string& from, const std::string& to) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Standing standing = Look(to);
    if (standing == Standing::kRefused) return Inner().MoveOver(from, to) || FailInner();
    std::string backup;
    if (standing == Standing::kReplaceable && !IsJobsFile(to)) {
        backup = MoveAside(to);
        if (backup.empty()) return false;
    }
    // What the job moves is the user's: its way back is recorded by its identity.
    if (!Record({JournalEntry::kMoved, from, to, Inner().Identify(from), std::nullopt})) {
        PutBack(backup, to);
        return false;
    }
    if (Inner().MoveOver(from, to)) {
        m_madeFiles.erase(to);
        m_madeFiles.erase(from);
        return true;
    }
    FailInner();
    // Recorded as undone before the file moved aside comes back: the rollback must never take
    // that file for a copy the move left behind.
    Record({JournalEntry::kUndone, std::to_string(m_journal.Content().changes.size() - 1), ""});
    PutBack(backup, to);
    return false;
}

bool JournalingFileSystem::RemoveFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (Look(path) != Standing::kReplaceable) return Inner().RemoveFile(path) || FailInner();
    if (IsJobsFile(path)) {
        // Its record finds nothing to undo once it is gone.
        if (!Inner().RemoveFile(path)) return FailInner();
        m_madeFiles.erase(path);
        return true;
    }
    return !MoveAside(path).empty();
}

bool JournalingFileSystem::ClearReadOnly(const std::string& path) {
    // Not undone: only a rollback calls it, and it has its own file system.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return Inner().ClearReadOnly(path) || FailInner();
}

bool JournalingFileSystem::MakeDirectory(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One that stands already is refused by the inner file system and must not be recorded:
    // the rollback would remove it. One inside a directory the job made goes with that one.
    const bool recorded = !IsInMadeDirectory(path);
    if (recorded && !Inner().Find(path).entries.empty()) return Inner().MakeDirectory(path) || FailInner();
    if (recorded && !Record({JournalEntry::kDirectoryMade, path, ""})) return false;
    if (!Inner().MakeDirectory(path)) return FailInner();
    m_madeDirectories.insert(path);
    if (recorded) {
        // Its identity, with the next record forced onto the disk: the undo then removes this
        // very directory, however the path is reached by then.
        const auto identity = Inner().Identify(path);
        if (identity)
            m_journal.Write({JournalEntry::kIdentified, std::to_string(m_journal.Content().changes.size() - 1), "",
                             std::nullopt, identity});
    }
    return true;
}

bool JournalingFileSystem::RemoveEmptyDirectory(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool own = m_madeDirectories.count(path) != 0;
    if (!own && HoldsOnlyBackups(path)) {
        // The backups of the files removed from it keep it: the directory goes aside with them.
        if (MoveAside(path).empty()) return false;
        return true;
    }
    if (!own && !Inner().Find(path).entries.empty() && !Record({JournalEntry::kDirectoryRemoved, path, ""}))
        return false;
    if (!Inner().RemoveEmptyDirectory(path)) return FailInner();
    m_madeDirectories.erase(path);
    return true;
}

bool JournalingFileSystem::HoldsOnlyBackups(const std::string& path) {
    const SearchResult found = Inner().Find(JoinPath(path, "*", kPathSeparator));
    if (found.error != 0) return false;
    bool any = false;
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) continue;
        if (m_backups.count(found.root + entry.name) == 0) return false;
        any = true;
    }
    return any;
}

bool JournalingFileSystem::WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    auto out = CreateOutputFile(path);
    if (!out) return false;
    if (out->Write(data, size) && out->Commit()) return true;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return Fail(out->Error());
}

std::unique_ptr<PendingCopy> JournalingFileSystem::StartCopy(const std::string& from, const std::string& to,
                                                             CopyDigest digest) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A copy prepared beside its target under a temporary name leaves it should the run die.
    RecordWritesInto(to);
    return std::make_unique<JournaledCopy>(*this, Inner().StartCopy(from, to, digest), Expect(to));
}

std::unique_ptr<OutputFile> JournalingFileSystem::CreateOutputFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RecordWritesInto(path);
    auto inner = Inner().CreateOutputFile(path);
    if (!inner) {
        FailInner();
        return nullptr;
    }
    return std::make_unique<JournaledOutputFile>(*this, std::move(inner), Expect(path));
}

bool JournalingFileSystem::CommitAt(const std::string& path, const std::optional<EntryIdentity>& made,
                                    const std::function<bool()>& commit, const std::function<std::uint32_t()>& error) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Standing standing = Look(path);
    if (standing == Standing::kRefused) return commit() || Fail(error());
    std::string backup;
    if (standing == Standing::kNothing || IsJobsFile(path)) {
        if (!Record({JournalEntry::kFileMade, path, "", std::nullopt, made})) return false;
    } else {
        backup = FreshBackupName(path);
        if (!Record({JournalEntry::kReplaced, path, backup, Inner().Identify(path), made})) return false;
        if (!Inner().MoveOver(path, backup)) return FailInner();
        m_backups.insert(backup);
    }
    return Committed(path, m_journal.Content().changes.size() - 1, made, backup, commit, error);
}

bool JournalingFileSystem::Committed(const std::string& path, std::size_t change,
                                     const std::optional<EntryIdentity>& made, const std::string& backup,
                                     const std::function<bool()>& commit, const std::function<std::uint32_t()>& error) {
    if (!commit()) {
        Fail(error());
        PutBack(backup, path);
        return false;
    }
    if (!made) {
        // Known only now, and recorded with the next record forced onto the disk. Without it
        // an undo could not tell the file from one made later by someone else: the change is
        // taken back at once.
        const auto identity = Inner().Identify(path);
        if (!identity ||
            !m_journal.Write({JournalEntry::kIdentified, std::to_string(change), "", std::nullopt, identity})) {
            Fail(identity ? m_journal.Error() : Inner().LastError());
            if (identity && Inner().RemoveFile(path)) PutBack(backup, path);
            return false;
        }
    }
    m_madeFiles.insert(path);
    return true;
}

std::shared_ptr<JournalingFileSystem::Intent> JournalingFileSystem::Expect(const std::string& path) {
    auto intent = std::make_shared<Intent>(path);
    m_intents.push_back(intent);
    return intent;
}

bool JournalingFileSystem::RecordAhead(Intent& current) {
    // What each ready intent will do, looked at now; it counts as recorded only once its record
    // is on the disk, with the others of the batch: one write and one flush for all.
    struct Planned {
        Intent* intent;
        bool refused;
        std::string backup;
        std::optional<EntryIdentity> replaced;
    };
    std::vector<Planned> batch;
    std::vector<JournalEntry> records;
    std::vector<std::size_t> recordOf;  // by batch entry: its place in `records`, or none
    for (auto at = m_intents.begin(); at != m_intents.end(); ++at) {
        Intent& intent = **at;
        if (intent.givenUp || intent.recorded) continue;
        if (&intent != &current && !intent.ready.load(std::memory_order_acquire)) continue;
        Planned plan{&intent, false, "", std::nullopt};
        const Standing standing = Look(intent.path);
        if (standing == Standing::kReplaceable && !IsJobsFile(intent.path)) {
            plan.backup = FreshBackupName(intent.path);
            plan.replaced = Inner().Identify(intent.path);
            records.push_back({JournalEntry::kReplaced, intent.path, plan.backup, plan.replaced, intent.made});
        } else if (standing != Standing::kRefused) {
            records.push_back({JournalEntry::kFileMade, intent.path, "", std::nullopt, intent.made});
        } else {
            plan.refused = true;
        }
        recordOf.push_back(plan.refused ? SIZE_MAX : records.size() - 1);
        batch.push_back(std::move(plan));
    }
    const std::size_t first = m_journal.Content().changes.size();
    if (!m_journal.Write(records) || !m_journal.Flush()) return Fail(m_journal.Error());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Intent& intent = *batch[i].intent;
        intent.refused = batch[i].refused;
        intent.backup = std::move(batch[i].backup);
        intent.replaced = batch[i].replaced;
        if (recordOf[i] != SIZE_MAX) intent.change = first + recordOf[i];
        intent.recorded = true;
    }
    // The intents recorded, and those given up, need no look any more.
    m_intents.erase(std::remove_if(m_intents.begin(), m_intents.end(),
                                   [](const std::shared_ptr<Intent>& intent) {
                                       return intent->recorded || intent->givenUp;
                                   }),
                    m_intents.end());
    return true;
}

bool JournalingFileSystem::CommitIntent(Intent& intent, const std::function<bool()>& commit,
                                        const std::function<std::uint32_t()>& error) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!intent.recorded && !RecordAhead(intent)) return false;
    // The record holds while what stands at the path is what it found there.
    const Standing standing = Look(intent.path);
    const bool asRecorded =
        intent.refused ? standing == Standing::kRefused
        : intent.backup.empty()
            ? standing == Standing::kNothing || (standing == Standing::kReplaceable && IsJobsFile(intent.path))
            : standing == Standing::kReplaceable && !IsJobsFile(intent.path) && intent.replaced &&
                  [&] {
                      const auto now = Inner().Identify(intent.path);
                      return now && intent.replaced->Matches(*now);
                  }();
    if (!asRecorded) return CommitAt(intent.path, intent.made, commit, error);
    if (standing == Standing::kRefused) return commit() || Fail(error());
    if (!intent.backup.empty()) {
        if (!Inner().MoveOver(intent.path, intent.backup)) return FailInner();
        m_backups.insert(intent.backup);
    }
    return Committed(intent.path, intent.change, intent.made, intent.backup, commit, error);
}

std::unique_ptr<InputFile> JournalingFileSystem::OpenForReading(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto file = Inner().OpenForReading(path);
    if (!file) FailInner();
    return file;
}

}  // namespace vormlift
