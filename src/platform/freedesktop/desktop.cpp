#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/shell_words.h"
#include "platform/linux/open_file_limit.h"
#include "platform/desktop.h"
#include "platform/freedesktop/gtk_dialog.h"
#include "platform/freedesktop/progress_window.h"
#include "platform/freedesktop/terminal_prompt.h"
#include "platform/freedesktop/x11_windows.h"

extern char** environ;

namespace vormlift {

namespace {

// Starts `argv` detached: in its own session, its standard streams on /dev/null, SIGPIPE at
// its default, not waited for. Returns 0 when it started, else the error that kept it from
// starting.
int StartDetached(const char* file, char* const argv[], bool searchPath) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (middle == 0) {
        // The middle process exits at once, so the started program is nobody's child to wait for.
        ::setsid();
        const pid_t started = ::fork();
        if (started < 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (started != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        // This process ignores SIGPIPE (linux/process.cpp), and an ignored signal stays ignored
        // across exec: the started program gets the default back.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigemptyset(&standard.sa_mask);
        ::sigaction(SIGPIPE, &standard, nullptr);
        posix::RestoreOpenFileLimit();
        searchPath ? ::execvp(file, argv) : ::execv(file, argv);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == 0) return 0;  // the pipe closed on a successful exec
    return got == static_cast<ssize_t>(sizeof error) && error != 0 ? error : EIO;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

class PosixDesktop : public Desktop {
public:
    // A GTK dialog where a display is reachable, else the terminal, else the answer that
    // nobody could give.
    int ShowMessage(const std::string& caption, const std::string& text, unsigned style) override {
        const int answer = AskWithGtkDialog(caption, text, style);
        return answer != kAnswerNone ? answer : AskOnTerminal(caption, text, style);
    }

    std::unique_ptr<ClosingWindow> CloseApplicationWindow(const std::string& windowClass,
                                                          const std::string& title) override {
        return CloseX11Window(windowClass, title);
    }

    bool OpenFile(const std::string& path, const std::string& arguments, std::uint32_t& error) override {
        std::string copy = path;
        int failure = 0;
        if (IsExecutableFile(path)) {
            std::optional<std::vector<std::string>> words = SplitShellWords(arguments);
            if (!words) {
                failure = EINVAL;
            } else {
                std::vector<char*> argv{copy.data()};
                for (std::string& word : *words) argv.push_back(word.data());
                argv.push_back(nullptr);
                failure = StartDetached(copy.c_str(), argv.data(), false);
            }
        } else {
            char opener[] = "xdg-open";
            char* const argv[] = {opener, copy.data(), nullptr};
            failure = StartDetached(opener, argv, true);
        }
        error = static_cast<std::uint32_t>(failure);
        return failure == 0;
    }

    std::unique_ptr<ProgressWindow> OpenProgressWindow(const std::string& caption) override {
        return OpenPosixProgressWindow(caption);
    }

    void Sleep(unsigned milliseconds) override {
        timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

}  // namespace

std::unique_ptr<Desktop> MakeDesktop() { return std::make_unique<PosixDesktop>(); }

}  // namespace vormlift
