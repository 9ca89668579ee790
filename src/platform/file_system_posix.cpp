#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/wildcard.h"

namespace vormlift {

namespace {

class PosixInputFile : public InputFile {
public:
    PosixInputFile(std::string path, int fd, std::uint64_t size) : m_path(std::move(path)), m_fd(fd), m_size(size) {}
    ~PosixInputFile() override { ::close(m_fd); }

    std::uint64_t Size() const override { return m_size; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, count - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw FileError(m_path, static_cast<std::uint32_t>(errno));
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    std::string m_path;
    int m_fd;
    std::uint64_t m_size;
};

class PosixFileSystem : public FileSystem {
public:
    bool Exists(const std::string& pattern) override {
        if (pattern.empty() || pattern.back() == '/') return false;
        const auto slash = pattern.rfind('/');
        const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        if (!HasWildcards(name)) {
            struct stat info;
            return ::lstat(pattern.c_str(), &info) == 0 || Fail();
        }
        const std::string directory =
            slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : pattern.substr(0, slash));
        DIR* dir = ::opendir(directory.c_str());
        if (dir == nullptr) return Fail();
        bool found = false;
        while (const dirent* entry = ::readdir(dir)) {
            if (MatchesWildcard(name, entry->d_name)) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        return found;
    }

    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        // Written beside the target under a temporary name and renamed over it only when complete,
        // so an existing file is never left half written.
        std::string temporary = path + ".XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0) return Fail();
        const mode_t mask = ::umask(0);
        ::umask(mask);
        bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
        for (std::size_t done = 0; ok && done < size;) {
            const ssize_t written = ::write(fd, static_cast<const char*>(data) + done, size - done);
            if (written < 0 && errno == EINTR) continue;
            ok = written > 0;
            if (ok) done += static_cast<std::size_t>(written);
        }
        if (!ok) m_lastError = static_cast<std::uint32_t>(errno);
        if (::close(fd) != 0 && ok) ok = Fail();
        if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = Fail();
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }

    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Fail();
            return nullptr;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            m_lastError = S_ISDIR(info.st_mode) ? EISDIR : static_cast<std::uint32_t>(errno);
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixInputFile>(path, fd, static_cast<std::uint64_t>(info.st_size));
    }

    std::string TemporaryDirectory() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string directory = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        if (directory.back() != '/') directory += '/';
        return directory;
    }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    // Records errno as the last error; returns false for use in expressions.
    bool Fail() {
        m_lastError = static_cast<std::uint32_t>(errno);
        return false;
    }

    std::uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace vormlift
