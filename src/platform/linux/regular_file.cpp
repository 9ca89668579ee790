#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/descriptor.h"
#include "platform/regular_file.h"

namespace vormlift {

namespace {

// A file opened for reading with pread, closed by the destructor.
class PosixInputFile : public InputFile {
public:
    PosixInputFile(std::string path, int fd, std::uint64_t size) : m_path(std::move(path)), m_fd(fd), m_size(size) {}

    std::uint64_t Size() const override { return m_size; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd.Get(), static_cast<char*>(buffer) + done, count - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(m_path, static_cast<std::uint32_t>(errno));
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    std::string m_path;
    posix::Descriptor m_fd;
    std::uint64_t m_size;
};

// 0 for a regular file, else the code that refuses it.
std::uint32_t RefusalFor(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

std::unique_ptr<InputFile> OpenRegularFile(const std::string& path, std::uint32_t& error) {
    // Looking before opening keeps devices from ever being opened; opening without blocking
    // and looking again covers a FIFO put in the file's place in between.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return nullptr;
    }
    if ((error = RefusalFor(info)) != 0) return nullptr;
    posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsValid() || ::fstat(fd.Get(), &info) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return nullptr;
    }
    if ((error = RefusalFor(info)) != 0) return nullptr;
    return std::make_unique<PosixInputFile>(path, fd.Release(), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace vormlift
