// Copy, move, delete and unzip: the work of each object.
#include "exec/object_actions.h"

#include <memory>
#include <optional>

#include "base/ordered_pipeline.h"
#include "base/path.h"
#include "base/text.h"
#include "platform/file_digest.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/path_style.h"
#include "platform/wildcard.h"
#include "report/messages.h"
#include "report/progress.h"
#include "report/reporter.h"
#include "unzip/unzip_action.h"

namespace vormlift {

namespace {

bool IsPattern(const std::string& path) { return IsPatternPath(path, kPathSeparator); }

}  // namespace

ObjectActions::ObjectActions(FileSystem& files, Reporter& reporter, ProgressSink* progress, unsigned workers)
    : m_files(files), m_reporter(reporter), m_progress(progress), m_workers(workers) {
    if (m_workers == 0) m_workers = SideBySideWorkers();
}

bool ObjectActions::ProcessObject(const JobContext& job, const std::string& source, const std::string& target,
                                  ObjectAction action, const ExpectedDigest* digest) {
    if (digest != nullptr && action == ObjectAction::kCopy) return CopyWithDigest(job, source, target, *digest);
    // A rename and a delete read no bytes: one read before them is the check.
    if (digest != nullptr && (action == ObjectAction::kMove || action == ObjectAction::kDelete) &&
        !ReportDigest(job.name, source, *digest, CheckSourceDigest(m_files, source, digest->text)))
        return false;
    switch (action) {
        case ObjectAction::kCopy:
        case ObjectAction::kMove:
            return Transfer(job, source, target, action, 0);
        case ObjectAction::kDelete:
            if (m_progress != nullptr) {
                m_progress->BeginObject(source, 0);
                if (!m_progress->AtFile(source, 0)) throw RunCancelled{};
            }
            return DeleteObject(job.name, source);
        case ObjectAction::kUnzip:
            return Unzip(job.name, source, target, digest);
    }
    return false;
}

bool ObjectActions::Unzip(const std::string& jobName, const std::string& source, const std::string& target,
                          const ExpectedDigest* digest) {
    // With a digest the archive is opened here, checked through that open file before anything
    // is written, and unpacked from that same file: what takes its name meanwhile is never read.
    std::shared_ptr<InputFile> archive;
    if (digest != nullptr) {
        SourceDigestCheck check;
        if ((check.code = DigestSourceRefusal(m_files, source)) != 0) return ReportDigest(jobName, source, *digest, check);
        archive = m_files.OpenForReading(source);
        if (!archive) {
            check.code = m_files.LastError();
            return ReportDigest(jobName, source, *digest, check);
        }
        std::optional<Sha256::Digest> found;
        try {
            found = DigestOfFile(*archive);
        } catch (const FileError& failure) {
            check.code = failure.Code();
        }
        if (found) {
            check.found = LowerHex(*found);
            check.outcome = *found == digest->value ? SourceDigestCheck::Outcome::kMatches
                                                    : SourceDigestCheck::Outcome::kDiffers;
        } else if (check.code == 0) {
            check.code = kInvalidArgumentError;
        }
        if (!ReportDigest(jobName, source, *digest, check)) return false;
    }
    bool done = false;
    std::string why = "kein Ziel";
    if (!target.empty()) {  // it would be the root of the file system
        CreateDirectoryChain(m_files, target);
        if (m_progress != nullptr) m_progress->BeginObject(source, 0);
        why.clear();
        done = UnzipArchive(m_files, source, target, &m_tally, m_progress, std::move(archive), &why);
    }
    if (!done) {
        m_reporter.Log(LogLevel::kError, "Nicht entpackt: Job '" + jobName + "'; Archiv: " + source + "; " + why);
        m_reporter.ReportMessage(messages::UnzipFailed(jobName, source, target), kStyleWarning, true);
    }
    return done;
}

bool ObjectActions::CopyWithDigest(const JobContext& job, const std::string& source, const std::string& target,
                                   const ExpectedDigest& digest) {
    SourceDigestCheck refused;
    if ((refused.code = DigestSourceRefusal(m_files, source)) != 0) return ReportDigest(job.name, source, digest, refused);
    const SearchResult found = m_files.Find(source);
    if (found.entries.empty()) {  // gone since the look: no digest can be taken
        refused.code = kInvalidArgumentError;
        return ReportDigest(job.name, source, digest, refused);
    }
    const FoundEntry& self = found.entries.front();
    if (!IsOutsideEverySource(job.name, found, source, target, ObjectAction::kCopy)) return false;
    if (m_progress != nullptr) {
        m_progress->BeginObject(source, self.size);
        if (!m_progress->AtFile(source, 0)) throw RunCancelled{};
    }
    const DirectoryChain chain = CreateDirectoryChain(m_files, GetDirectoryPart(target, kPathSeparator));
    const auto takeBackDirectories = [&] {
        for (auto made = chain.made.rbegin(); made != chain.made.rend(); ++made) m_files.RemoveEmptyDirectory(*made);
    };
    std::unique_ptr<PendingCopy> copy = m_files.StartCopy(source, target, CopyDigest::kTake);
    copy->Prepare();
    const std::optional<Sha256::Digest> installed = copy->Digest();
    if (!installed || *installed != digest.value) {
        SourceDigestCheck check;
        if (installed) {
            check.outcome = SourceDigestCheck::Outcome::kDiffers;
            check.found = LowerHex(*installed);
        } else {
            // A device, or a link put in the file's place, has no bytes to hold against it.
            check.code = copy->Error() != 0 ? copy->Error() : kInvalidArgumentError;
        }
        copy.reset();  // the copy is given up unnamed
        takeBackDirectories();
        return ReportDigest(job.name, source, digest, check);
    }
    m_reporter.Note("SHA-256 " + LowerHex(*installed) + " stimmt: " + source);
    if (!copy->Commit()) {
        const std::uint32_t code = copy->Error();
        copy.reset();
        takeBackDirectories();
        ReportTransferFailure(job.name, ObjectAction::kCopy, source, target, code);
        return false;
    }
    ++m_tally.files;
    m_tally.bytes += self.size;
    return true;
}

bool ObjectActions::ReportDigest(const std::string& jobName, const std::string& source, const ExpectedDigest& digest,
                                 const SourceDigestCheck& check) {
    switch (check.outcome) {
        case SourceDigestCheck::Outcome::kMatches:
            m_reporter.Note("SHA-256 " + check.found + " stimmt: " + source);
            return true;
        case SourceDigestCheck::Outcome::kDiffers:
            m_reporter.Warn("SHA-256 " + check.found + " statt " + digest.text + ": " + source);
            m_reporter.ReportMessage(messages::SourceDigestDiffers(jobName, source, digest.text, check.found),
                                     kStyleWarning, true);
            return false;
        case SourceDigestCheck::Outcome::kUnchecked:
            break;
    }
    m_reporter.ReportMessage(messages::SourceDigestUnchecked(jobName, source, digest.text, check.code),
                             kStyleWarning, true);
    return false;
}

bool ObjectActions::Transfer(const JobContext& job, const std::string& source, const std::string& target,
                             ObjectAction action, int level) {
    const std::string& jobName = job.name;
    if (action == ObjectAction::kMove && level == 0 && !IsPattern(source)) {
        if (const std::optional<bool> renamed = MoveAsOneRename(jobName, source, target)) return *renamed;
    }

    // The whole walk is listed first (the sizes for the progress come with it), then carried out.
    std::vector<TransferStep> steps;
    if (!PlanWalk(jobName, source, target, action, level, steps)) return false;
    std::uint64_t total = 0;
    for (const TransferStep& step : steps) total += step.size;
    if (m_progress != nullptr) m_progress->BeginObject(source, total);
    return TreeTransfer(m_files, m_reporter, m_progress, jobName, action).Run(steps, m_workers, m_tally, job.afterFailure);
}

bool ObjectActions::PlanWalk(const std::string& jobName, const std::string& source, const std::string& target,
                             ObjectAction action, int level, std::vector<TransferStep>& steps) {
    using Kind = TransferStep::Kind;
    const SearchResult found = m_files.Find(source);
    if (found.error != 0) {
        // A directory that cannot be read is a failure, never an empty directory.
        steps.push_back({Kind::kListingFailed, GetDirectoryPart(source, kPathSeparator), target, 0, found.error});
        return true;
    }
    if (found.entries.empty()) return true;  // a missing source is not reported
    if (level == 0 && !IsOutsideEverySource(jobName, found, source, target, action)) return false;

    if (!IsPattern(source)) {
        const FoundEntry& self = found.entries.front();
        // A directory's contents go into the target; a file (or link) becomes the target.
        if (self.isDirectory && !self.isLink)
            return PlanWalk(jobName, InsideOf(source), target, action, level + 1, steps);
        steps.push_back({Kind::kMakeDirectories, {}, GetDirectoryPart(target, kPathSeparator)});
        steps.push_back({Kind::kTransfer, source, target, self.size});
        return true;
    }

    // A pattern: each match goes into the target under its own name, as the contents of a
    // directory do.
    bool searchedInside = false;  // "." among the matches: the pattern takes the directory's whole inside
    bool targetDirectoryReady = false;
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) {
            searchedInside = true;
            continue;
        }
        const std::string from = found.root + entry.name;
        const std::string to = JoinPath(target, entry.name, kPathSeparator);
        if (entry.isDirectory && !entry.isLink) {
            PlanWalk(jobName, InsideOf(from), to, action, level + 1, steps);
            continue;
        }
        if (!targetDirectoryReady) steps.push_back({Kind::kMakeDirectories, {}, target});
        targetDirectoryReady = true;
        steps.push_back({Kind::kTransfer, from, to, entry.size});
    }
    if (action == ObjectAction::kMove && searchedInside)
        steps.push_back({Kind::kRemoveEmptyDirectory, {}, found.root.substr(0, found.root.size() - 1)});
    return true;
}

std::optional<bool> ObjectActions::MoveAsOneRename(const std::string& jobName, const std::string& source,
                                                   const std::string& target) {
    const SearchResult found = m_files.Find(source);
    if (found.error != 0 || found.entries.size() != 1) return std::nullopt;
    const FoundEntry& self = found.entries.front();
    if (!self.isDirectory || self.isLink || m_files.Exists(target)) return std::nullopt;
    if (!IsOutsideEverySource(jobName, found, source, target, ObjectAction::kMove)) return false;
    // A tree without any file leaves nothing at the target, and a FIFO or device fails its own
    // move with a message: both as the walk does them.
    const DirectorySurvey survey = m_files.SurveyDirectory(source);
    if (survey.error != 0 || survey.special || survey.files == 0) return std::nullopt;

    if (m_progress != nullptr) {
        m_progress->BeginObject(source, 0);
        if (!m_progress->AtFile(source, 0)) throw RunCancelled{};
    }
    // The walk would make the target's parents for its first file.
    CreateDirectoryChain(m_files, GetDirectoryPart(target, kPathSeparator));
    if (!m_files.MoveOver(source, target)) {
        // Another volume, a file in use: the walk.
        m_reporter.Note("Verschieben " + source + " -> " + target + ": Umbenennen in einem Schritt nicht möglich (" +
                        FormatErrorCode(m_files.LastError()) + "), Datei für Datei");
        return std::nullopt;
    }
    m_reporter.Note("Verschieben " + source + " -> " + target + ": in einem Schritt umbenannt");
    m_tally.files += survey.files;  // a rename writes no bytes
    // The walk leaves no directory that held no file, neither at the source nor at the target.
    for (const std::string& fileless : survey.fileless)
        m_files.RemoveEmptyDirectory(target + kPathSeparator + fileless);
    return true;
}

bool ObjectActions::IsOutsideEverySource(const std::string& jobName, const SearchResult& found, const std::string& source,
                                         const std::string& target, ObjectAction action) {
    // Compared by real paths, so no spelling of a place hides it: a target inside what is
    // transferred would be walked again and again into itself.
    const std::string realTarget = m_files.RealPath(target);
    bool decided = !realTarget.empty();
    const bool pattern = IsPattern(source);
    for (const FoundEntry& entry : found.entries) {
        if (!decided) break;
        if (pattern && entry.IsDots()) continue;
        // A link is transferred as a link: its own place counts, not the place it points to.
        std::string realSource;
        if (!entry.isLink) {
            realSource = m_files.RealPath(pattern ? found.root + entry.name : source);
        } else if (const std::string parent = m_files.RealPath(found.root.empty() ? "." : found.root);
                   !parent.empty()) {
            realSource = JoinPath(parent, entry.name, kPathSeparator);
        }
        decided = !realSource.empty();
        if (decided && IsSameOrInside(realTarget, realSource)) {
            ReportTransferFailure(jobName, action, source, target, kInvalidArgumentError);
            return false;
        }
        if (!pattern) break;
    }
    if (decided) return true;
    ReportTransferFailure(jobName, action, source, target, m_files.LastError());
    return false;
}

bool ObjectActions::DeleteObject(const std::string& jobName, const std::string& source) {
    try {
        if (IsPattern(source)) {
            // Each match is deleted as itself; the first failure ends the object.
            const SearchResult found = m_files.Find(source);
            if (found.error != 0) throw FileError(GetDirectoryPart(source, kPathSeparator), found.error);
            for (const FoundEntry& entry : found.entries) {
                if (!entry.IsDots()) DeleteOne(found.root + entry.name, entry.isDirectory && !entry.isLink);
            }
        } else {
            DeleteOne(source, !IsExistingFile(m_files, source));
        }
    } catch (const FileError& failure) {
        m_reporter.ReportMessage(messages::DeleteFailed(jobName, failure.Path(), failure.Code()), kStyleWarning,
                                 true);
        return false;
    }
    return true;
}

void ObjectActions::DeleteOne(const std::string& path, bool asTree) {
    if (asTree) {
        RemoveTree(m_files, path);
    } else if (!m_files.RemoveFile(path)) {
        throw FileError(path, m_files.LastError());
    }
    ++m_tally.files;  // a tree counts once
}

void ObjectActions::ReportTransferFailure(const std::string& jobName, ObjectAction action, const std::string& source,
                                          const std::string& target, std::uint32_t code) {
    TreeTransfer::ReportFailure(m_reporter, jobName, action, source, target, code);
}

}  // namespace vormlift
