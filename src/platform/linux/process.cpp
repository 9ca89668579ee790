#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/path.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/installed_files.h"
#include "platform/linux/open_file_limit.h"
#include "platform/process.h"

namespace vormlift {

#ifdef VORMLIFT_HAS_EMBEDDED_HELP
extern const unsigned char kEmbeddedHelpDocument[];
extern const std::size_t kEmbeddedHelpDocumentSize;
#endif

namespace {

// Opens the null device on every standard stream that is closed. Left closed, such a number
// would go to the next file or connection opened (the X connection of a dialog, say), and
// records meant for standard error would land in it. Returns false when standard error stays
// closed.
bool ClaimClosedStandardStreams() {
    bool errorOpen = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Not close-on-exec: started programs get the same streams.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {  // only when a lower one could not be claimed either
            if (::dup2(opened, fd) != fd && fd == STDERR_FILENO) errorOpen = false;
            ::close(opened);
        } else if (opened < 0 && fd == STDERR_FILENO) {
            errorOpen = false;
        }
    }
    return errorOpen;
}

// A pipe whose reader has gone then fails the write with EPIPE instead of ending the process.
// Started programs get the default back (see freedesktop/desktop.cpp).
void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

// Writes all of `text` to `fd`; false when any of it could not be written.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool IsExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The path the program was called by: argv[0] with a slash is taken against the current
// directory; a bare name was found on PATH, as the shell finds it. Links are not followed, so
// a program started through a link is named after the link and lives in the link's directory.
std::string PathAsStarted(const std::string& calledAs) {
    if (calledAs.empty()) return std::string();
    if (calledAs.find('/') != std::string::npos) {
        if (calledAs.front() == '/') return calledAs;
        const std::string current = CurrentDirectory();
        if (current.empty()) return std::string();
        std::string relative = calledAs;
        while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
        return current + (current.back() == '/' ? "" : "/") + relative;
    }
    const char* search = std::getenv("PATH");
    std::string directories = search ? search : "";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        if (directory.empty()) directory = ".";  // an empty entry is the current directory
        const std::string candidate = PathAsStarted(directory + "/" + calledAs);
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::string();
}

class PosixAppendingFile : public AppendingFile {
public:
    explicit PosixAppendingFile(int fd) : m_fd(fd) {}

    // O_APPEND puts every write at the end as the file is then, so lines of several runs
    // writing into one log do not overwrite each other.
    bool AppendLine(std::string_view line) override {
        std::string text(line);
        text += '\n';
        return WriteAll(m_fd.Get(), text);
    }

private:
    posix::Descriptor m_fd;
};

class PosixProcess : public Process {
public:
    PosixProcess(int argc, char** argv) : m_arguments(argv, argv + argc) {
        m_hasStandardError = ClaimClosedStandardStreams();
        IgnoreBrokenPipes();
        posix::RaiseOpenFileLimit();
    }

    std::string ProgramPath() override {
        if (!m_arguments.empty()) {
            const std::string started = PathAsStarted(m_arguments.front());
            if (!started.empty()) return started;
        }
        // Not callable by its own name (started through exec with another argv[0]): the file itself.
        std::vector<char> buffer(PATH_MAX);
        for (;;) {
            const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (length < 0) return m_arguments.empty() ? std::string() : m_arguments.front();
            if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
            buffer.resize(buffer.size() * 2);
        }
    }

    std::string CommandLine() override {
        std::string line = "\"" + (m_arguments.empty() ? std::string() : m_arguments.front()) + "\"";
        for (std::size_t i = 1; i < m_arguments.size(); ++i) {
            const std::string& argument = m_arguments[i];
            const bool quoted = argument.empty() || argument.find(' ') != std::string::npos;
            line += quoted ? " \"" + argument + "\"" : " " + argument;
        }
        return line;
    }

    bool ArgumentWords(std::vector<std::string>& words) override {
        words.assign(m_arguments.size() > 1 ? m_arguments.begin() + 1 : m_arguments.end(), m_arguments.end());
        return true;
    }

    bool WriteOutput(std::string_view text) override {
        if (!m_hasStandardOutput) return false;
        m_hasStandardOutput = WriteAll(STDOUT_FILENO, text);
        return m_hasStandardOutput;
    }

    std::unique_ptr<AppendingFile> OpenForAppending(const std::string& path) override {
        // O_NONBLOCK: a FIFO without a reader fails at once instead of stalling the run, and
        // a full one drops the line; a regular file ignores it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixAppendingFile>(fd);
    }

    std::string Timestamp() override {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        struct tm parts {};
        ::gmtime_r(&now.tv_sec, &parts);
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      static_cast<int>(now.tv_nsec / 1000000));
        return text;
    }

    void WriteDiagnostic(std::string_view record) override {
        // Closed or gone: it will not come back.
        if (m_hasStandardError) m_hasStandardError = WriteAll(STDERR_FILENO, record);
    }

    std::string_view HelpDocument() override {
#ifdef VORMLIFT_HAS_EMBEDDED_HELP
        return std::string_view(reinterpret_cast<const char*>(kEmbeddedHelpDocument), kEmbeddedHelpDocumentSize);
#else
        return {};
#endif
    }

    std::string InstalledHelpDocument() override { return posix::InstalledHelpDocumentOf(ProgramPath()); }

    bool ProgramDirectoryIsSystemFolder() override { return posix::IsSystemFolder(ParentPath(ProgramPath(), '/')); }

private:
    std::vector<std::string> m_arguments;
    bool m_hasStandardError = true;
    bool m_hasStandardOutput = true;
};

}  // namespace

std::unique_ptr<Process> MakeProcess(int argc, char** argv) { return std::make_unique<PosixProcess>(argc, argv); }

}  // namespace vormlift
