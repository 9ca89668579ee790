#include "platform/file_system.h"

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

}  // namespace

std::unique_ptr<PendingCopy> FileSystem::StartCopy(const std::string& from, const std::string& to) {
    return std::make_unique<CopyAtCommit>(*this, from, to);
}

}  // namespace vormlift
