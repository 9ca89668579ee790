#include "platform/file_system.h"

#include "platform/path_style.h"

namespace vormlift {

namespace {

// The whole copy at Commit, through the file system's own CopyOver: right for every file
// system, side by side with none.
class CopyAtCommit : public PendingCopy {
public:
    CopyAtCommit(FileSystem& files, std::string from, std::string to)
        : m_files(files), m_from(std::move(from)), m_to(std::move(to)) {}
    void Prepare() noexcept override {}
    bool Commit() override {
        if (m_files.CopyOver(m_from, m_to)) return true;
        m_error = m_files.LastError();
        return false;
    }
    std::uint32_t Error() const override { return m_error; }

private:
    FileSystem& m_files;
    std::string m_from;
    std::string m_to;
    std::uint32_t m_error = 0;
};

// Adds what lies below `directory` (`relative` to the surveyed one) to `survey`; true when a
// file lies below.
bool Survey(FileSystem& files, const std::string& directory, const std::string& relative, DirectorySurvey& survey) {
    const SearchResult found = files.Find(directory + kPathSeparator + "*.*");
    if (found.error != 0 && survey.error == 0) survey.error = found.error;
    bool heldFile = false;
    for (const FoundEntry& entry : found.entries) {
        if (entry.IsDots()) continue;
        if (entry.isDirectory && !entry.isLink) {
            const std::string inner = relative.empty() ? entry.name : relative + kPathSeparator + entry.name;
            heldFile = Survey(files, directory + kPathSeparator + entry.name, inner, survey) || heldFile;
        } else {
            ++survey.files;
            heldFile = true;
        }
    }
    if (!heldFile) survey.fileless.push_back(relative);
    return heldFile;
}

}  // namespace

DirectorySurvey FileSystem::SurveyDirectory(const std::string& directory) {
    DirectorySurvey survey;
    Survey(*this, directory, {}, survey);
    return survey;
}

std::unique_ptr<PendingCopy> FileSystem::StartCopy(const std::string& from, const std::string& to, CopyDigest) {
    return std::make_unique<CopyAtCommit>(*this, from, to);
}

}  // namespace vormlift
