/*
 * Reads the version resource of a PE file on Linux. Load opens the file, refuses a directory,
 * wraps the descriptor in a PosixInputFile and has ReadPeVersionResource fill m_resource. Each
 * failure status is turned into an errno value kept for LastError. Only after a successful read is
 * m_view made from those bytes, and both queries go to it.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conditions/locale_language.h"
#include "conditions/pe_version_reader.h"
#include "platform/version_service.h"

namespace vormlift {

namespace {

// A file opened for reading with pread, closed by the destructor.
class PosixInputFile : public InputFile {
public:
    PosixInputFile(std::string path, int fd, std::uint64_t size) : m_strPath(std::move(path)), m_nFd(fd), m_nSize(size) {}
    ~PosixInputFile() override { ::close(m_nFd); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::uint64_t Size() const override { return m_nSize; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            // pread leaves the descriptor's own offset alone, and the loop carries on after short
            // reads. A return of 0, the end of the file, ends the loop with fewer bytes than
            // asked.
            const ssize_t n = ::pread(m_nFd, static_cast<char*>(buffer) + done, count - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                // Any failure other than an interrupted call throws with the path and errno.
                throw FileError(m_strPath, static_cast<std::uint32_t>(errno));
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    std::string m_strPath;
    int m_nFd;
    std::uint64_t m_nSize;
};

class PosixVersionService : public VersionService {
public:
    bool Load(const std::string& path) override {
        // Cleared first, so that a failed Load leaves nothing of an earlier file behind.
        m_resource.clear();
        m_view = VersionResourceView();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(static_cast<std::uint32_t>(errno));
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            return Fail(static_cast<std::uint32_t>(error));
        }
        // Opening a directory read-only succeeds on Linux, so only fstat tells it apart.
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            return Fail(EISDIR);
        }
        // From here the file object owns fd and closes it on every return; before this point, each
        // failure path closes it itself. The size is taken from fstat once.
        PosixInputFile file(path, fd, static_cast<std::uint64_t>(info.st_size));
        std::uint32_t readError = 0;
        switch (ReadPeVersionResource(file, m_resource, &readError)) {
            case PeVersionStatus::kOk:
                break;
            case PeVersionStatus::kNotPe:
                return Fail(ENOEXEC);
            case PeVersionStatus::kNoVersionResource:
                return Fail(ENODATA);
            case PeVersionStatus::kDamaged:
                return Fail(EBADMSG);
            case PeVersionStatus::kReadFailed:
                return Fail(readError);
        }
        m_view = VersionResourceView(m_resource.data(), m_resource.size());
        return true;
    }

    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        return m_view.QueryBinary(subBlock, value);
    }

    bool QueryString(const std::string& subBlock, std::string& value) const override {
        return m_view.QueryString(subBlock, value);
    }

    std::uint32_t LastError() const override { return m_nLastError; }

    std::uint16_t UserDefaultLangID() const override { return LangIdFromEnvironment(); }

private:
    bool Fail(std::uint32_t code) {
        m_nLastError = code;
        return false;
    }

    std::vector<std::uint8_t> m_resource;
    VersionResourceView m_view;
    std::uint32_t m_nLastError = 0;
};

}  // namespace

std::unique_ptr<VersionService> MakeVersionService() { return std::make_unique<PosixVersionService>(); }

}  // namespace vormlift
