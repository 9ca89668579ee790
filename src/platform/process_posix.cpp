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

class PosixProcess : public Process {
public:
    PosixProcess(int argc, char** argv) : m_arguments(argv, argv + argc) {}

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
        while (!record.empty()) {
            const ssize_t written = ::write(STDERR_FILENO, record.data(), record.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;  // no standard error, or it is gone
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
};

}  // namespace

std::unique_ptr<Process> MakeProcess(int argc, char** argv) { return std::make_unique<PosixProcess>(argc, argv); }

}  // namespace vormlift
