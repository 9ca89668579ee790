#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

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
// Started programs get the default back (see desktop_posix.cpp).
void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

class PosixProcess : public Process {
public:
    PosixProcess(int argc, char** argv) : m_arguments(argv, argv + argc) {
        m_hasStandardError = ClaimClosedStandardStreams();
        IgnoreBrokenPipes();
    }

    std::string ProgramPath() override {
        std::vector<char> buffer(PATH_MAX);
        for (;;) {
            const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (length < 0) return m_arguments.empty() ? std::string() : m_arguments.front();
            if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
            buffer.resize(buffer.size() * 2);
        }
    }

    // The program path in double quotes, then the arguments joined by single blanks.
    std::string CommandLine() override {
        std::string line = "\"" + (m_arguments.empty() ? std::string() : m_arguments.front()) + "\"";
        for (std::size_t i = 1; i < m_arguments.size(); ++i) line += " " + m_arguments[i];
        return line;
    }

    void WriteDiagnostic(std::string_view record) override {
        while (m_hasStandardError && !record.empty()) {
            const ssize_t written = ::write(STDERR_FILENO, record.data(), record.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                m_hasStandardError = false;  // closed or gone: it will not come back
                return;
            }
            record.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    std::string_view HelpDocument() override {
#ifdef VORMLIFT_HAS_EMBEDDED_HELP
        return std::string_view(reinterpret_cast<const char*>(kEmbeddedHelpDocument), kEmbeddedHelpDocumentSize);
#else
        return {};
#endif
    }

private:
    std::vector<std::string> m_arguments;
    bool m_hasStandardError = true;
};

}  // namespace

std::unique_ptr<Process> MakeProcess(int argc, char** argv) { return std::make_unique<PosixProcess>(argc, argv); }

}  // namespace vormlift
