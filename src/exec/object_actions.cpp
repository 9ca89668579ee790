// Copy, move and delete of files and directory trees.
#include "app/messages.h"
#include "app/vormlift_app.h"
#include "exec/file_helpers.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/path_style.h"

namespace vormlift {

namespace {
const char kEverything[] = "*.*";
bool IsDots(const FoundEntry& entry) { return entry.name == "." || entry.name == ".."; }
}  // namespace

bool CVormliftApp::ProcessObject(CVormlift* job, std::string source, std::string target, const std::string& action,
                                 int level) {
    if (action == "delete") return DeleteObject(job, source);

    FileSystem& files = m_platform.files;
    const bool move = action == "move";
    bool result = true;
    std::string searchRoot;
    bool targetDirectoryReady = false;  // made sure of once for all files of this directory
    const SearchResult found = files.Find(source);
    for (const FoundEntry& entry : found.entries) {
        if (IsDots(entry)) {
            searchRoot = found.root;
        } else if (entry.isDirectory && !entry.isLink) {
            // The first directory met at level 0 is mapped onto the target itself.
            m_strCurrentTarget = target;
            if (level != 0) m_strCurrentTarget += kPathSeparator + entry.name;
            ++level;
            const std::string inside = found.root + entry.name + kPathSeparator + kEverything;
            if (!ProcessObject(job, inside, m_strCurrentTarget, action, level)) result = false;
        } else if (level == 0) {
            // The object's source names a file; the target names the new file.
            CreateDirectoryChain(files, GetDirectoryPart(target));
            if (!TransferCurrentFile(job, move)) result = false;
        } else {
            if (!targetDirectoryReady) CreateDirectoryChain(files, target);
            targetDirectoryReady = true;
            m_strCurrentSource = found.root + entry.name;
            m_strCurrentTarget = target + kPathSeparator + entry.name;
            if (!TransferCurrentFile(job, move)) result = false;
        }
    }
    // A moved directory goes only when it is empty: a file whose move failed stays with it.
    if (move && !searchRoot.empty()) files.RemoveEmptyDirectory(searchRoot.substr(0, searchRoot.size() - 1));
    return result;
}

bool CVormliftApp::DeleteObject(CVormlift* job, const std::string& source) {
    FileSystem& files = m_platform.files;
    try {
        if (IsExistingFile(files, source)) {
            if (!files.RemoveFile(source)) throw RemoveTreeError(source, files.LastError());
        } else {
            RemoveTree(files, source);
        }
    } catch (const RemoveTreeError& failure) {
        ReportMessage(messages::DeleteFailed(job->m_strName, failure.Path(), failure.Code()), kStyleWarning, true);
        return false;
    }
    return true;
}

bool CVormliftApp::TransferCurrentFile(CVormlift* job, bool move) {
    // A move replaces an existing target in one step, so the old file is never lost first.
    FileSystem& files = m_platform.files;
    const bool done = move ? files.MoveOver(m_strCurrentSource, m_strCurrentTarget)
                           : files.CopyOver(m_strCurrentSource, m_strCurrentTarget);
    if (done) return true;
    const std::uint32_t code = files.LastError();
    ReportMessage(messages::TransferFailed(job->m_strName, move, m_strCurrentSource, m_strCurrentTarget, code),
                  kStyleWarning, true);
    return false;
}

}  // namespace vormlift
