// Copy, move and delete of files and directory trees.
#include "exec/object_actions.h"

#include "exec/file_helpers.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "platform/wildcard.h"
#include "report/messages.h"
#include "report/reporter.h"

namespace vormlift {

namespace {

bool IsPattern(const std::string& path) {
    const auto slash = path.rfind(kPathSeparator);
    return HasWildcards(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

ObjectActions::ObjectActions(FileSystem& files, Reporter& reporter) : m_files(files), m_reporter(reporter) {}

bool ObjectActions::ProcessObject(const CVormlift& job, const std::string& source, const std::string& target,
                                  const std::string& action, int level) {
    if (action == "delete") return DeleteObject(job, source);

    const bool move = action == "move";
    const SearchResult found = m_files.Find(source);
    if (found.error != 0) {
        // A directory that cannot be read is a failure, never an empty directory.
        ReportTransferFailure(job, move, GetDirectoryPart(source), target, found.error);
        return false;
    }
    if (found.entries.empty()) return true;  // a missing source is not reported
    if (level == 0 && !IsOutsideEverySource(job, found, source, target, move)) return false;

    if (!IsPattern(source)) {
        const FoundEntry& self = found.entries.front();
        // A directory's contents go into the target; a file (or link) becomes the target.
        if (self.isDirectory && !self.isLink) return ProcessObject(job, InsideOf(source), target, action, level + 1);
        CreateDirectoryChain(m_files, GetDirectoryPart(target));
        return TransferFile(job, source, target, move);
    }

    // A pattern: each match goes into the target under its own name, as the contents of a
    // directory do.
    bool result = true;
    bool searchedInside = false;  // "." among the matches: the pattern takes the directory's whole inside
    bool targetDirectoryReady = false;
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) {
            searchedInside = true;
            continue;
        }
        const std::string from = found.root + entry.name;
        const std::string to = target + kPathSeparator + entry.name;
        if (entry.isDirectory && !entry.isLink) {
            if (!ProcessObject(job, InsideOf(from), to, action, level + 1)) result = false;
            continue;
        }
        if (!targetDirectoryReady) CreateDirectoryChain(m_files, target);
        targetDirectoryReady = true;
        if (!TransferFile(job, from, to, move)) result = false;
    }
    // A moved directory goes only when it is empty: a file whose move failed stays with it.
    if (move && searchedInside) m_files.RemoveEmptyDirectory(found.root.substr(0, found.root.size() - 1));
    return result;
}

bool ObjectActions::IsOutsideEverySource(const CVormlift& job, const SearchResult& found, const std::string& source,
                                         const std::string& target, bool move) {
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
            realSource = parent + (parent.back() == kPathSeparator ? "" : std::string(1, kPathSeparator)) + entry.name;
        }
        decided = !realSource.empty();
        if (decided && IsSameOrInside(realTarget, realSource)) {
            ReportTransferFailure(job, move, source, target, kInvalidArgumentError);
            return false;
        }
        if (!pattern) break;
    }
    if (decided) return true;
    ReportTransferFailure(job, move, source, target, m_files.LastError());
    return false;
}

bool ObjectActions::DeleteObject(const CVormlift& job, const std::string& source) {
    try {
        if (IsPattern(source)) {
            // Each match is deleted as itself; the first failure ends the object.
            const SearchResult found = m_files.Find(source);
            if (found.error != 0) throw FileError(GetDirectoryPart(source), found.error);
            for (const FoundEntry& entry : found.entries) {
                if (!entry.IsDots()) DeleteOne(found.root + entry.name, entry.isDirectory && !entry.isLink);
            }
        } else {
            DeleteOne(source, !IsExistingFile(m_files, source));
        }
    } catch (const FileError& failure) {
        m_reporter.ReportMessage(messages::DeleteFailed(job.m_strName, failure.Path(), failure.Code()), kStyleWarning,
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

bool ObjectActions::TransferFile(const CVormlift& job, const std::string& source, const std::string& target,
                                 bool move) {
    // A move replaces an existing target in one step, so the old file is never lost first.
    if (move ? m_files.MoveOver(source, target) : m_files.CopyOver(source, target)) {
        ++m_tally.files;
        if (const auto written = m_files.OpenForReading(target)) m_tally.bytes += written->Size();
        return true;
    }
    ReportTransferFailure(job, move, source, target, m_files.LastError());
    return false;
}

void ObjectActions::ReportTransferFailure(const CVormlift& job, bool move, const std::string& source,
                                          const std::string& target, std::uint32_t code) {
    m_reporter.ReportMessage(messages::TransferFailed(job.m_strName, move, source, target, code), kStyleWarning, true);
}

}  // namespace vormlift
