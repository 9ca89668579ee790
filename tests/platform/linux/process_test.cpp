// The real process on Linux. Each case runs in a child process of its own, because making the
// process changes the standard streams and the signal dispositions of whoever makes it.
#include "platform/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vormlift {
namespace {

// What a child told its parent: its exit code (-1 when a signal ended it) and what it wrote.
struct ChildResult {
    int exitCode;
    std::string output;
};

// Runs `body` in a forked child, which may write to the descriptor it is given; exits with
// body's result.
template <typename Body>
ChildResult InChild(Body body) {
    int channel[2];
    if (::pipe(channel) != 0) return {-1, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::_exit(body(channel[1]));
    }
    ::close(channel[1]);
    ChildResult result{-1, {}};
    char buffer[256];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void Tell(int channel, const std::string& text) { (void)!::write(channel, text.data(), text.size()); }

TEST(PosixProcess, ClosedStandardStreamsGetTheNullDeviceAndBrokenPipesAreIgnored) {
    struct stat null;
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const std::vector<std::vector<int>> closedSets = {{}, {0}, {1}, {2}, {0, 2}, {0, 1, 2}};
    for (const auto& closed : closedSets) {
        const ChildResult result = InChild([&](int channel) {
            struct stat before[3] = {};
            for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
            for (int fd : closed) ::close(fd);
            const auto process = MakeProcess(0, nullptr);
            // The first file opened afterwards must not become a standard stream.
            const int next = ::dup(channel);
            for (int fd = 0; fd <= 2; ++fd) {
                const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                struct stat now;
                if (::fstat(fd, &now) != 0) {
                    Tell(channel, std::to_string(fd) + " closed; ");
                } else if (!SameFile(now, wasClosed ? null : before[fd])) {
                    Tell(channel, std::to_string(fd) + (wasClosed ? " not the null device; " : " changed; "));
                }
            }
            if (next <= 2) Tell(channel, "a new file became " + std::to_string(next) + "; ");
            struct sigaction pipeSignal;
            ::sigaction(SIGPIPE, nullptr, &pipeSignal);
            if (pipeSignal.sa_handler != SIG_IGN) Tell(channel, "SIGPIPE not ignored; ");
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, "") << closed.size() << " closed";
    }
}

TEST(PosixProcess, AFailedWriteToStandardErrorIsNotTriedAgainAndEndsNothing) {
    struct Case {
        const char* name;
        bool readerGone;  // at the first record
        const char* arrived;
    } cases[] = {
        {"a reader throughout", false, "first\nsecond\n"},
        {"the first reader gone, a second one there", true, ""},
    };
    for (const auto& c : cases) {
        const ChildResult result = InChild([&](int channel) {
            int later[2];
            if (::pipe(later) != 0) return 2;
            if (c.readerGone) {
                int gone[2];
                if (::pipe(gone) != 0) return 2;
                ::close(gone[0]);
                ::dup2(gone[1], STDERR_FILENO);
                ::close(gone[1]);
            } else {
                ::dup2(later[1], STDERR_FILENO);
            }
            const auto process = MakeProcess(0, nullptr);
            process->WriteDiagnostic("first\n");
            ::dup2(later[1], STDERR_FILENO);  // from now on standard error has a reader
            process->WriteDiagnostic("second\n");
            ::close(later[1]);
            ::close(STDERR_FILENO);
            char buffer[64];
            ssize_t got;
            while ((got = ::read(later[0], buffer, sizeof buffer)) > 0) Tell(channel, std::string(buffer, got));
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0) << c.name;  // SIGPIPE would have ended it
        EXPECT_EQ(result.output, c.arrived) << c.name;
    }
}

// The program is named and placed after the path it was called by: a link keeps its own name
// and folder, a bare name is looked up on PATH as the shell did, and only a name that cannot be
// found falls back to the program file itself.
TEST(PosixProcess, ProgramPathIsThePathTheProgramWasCalledBy) {
    testing::TempDir folder;
    const std::string d = folder.Path();  // ends with '/'
    ::mkdir((d + "bin").c_str(), 0755);
    ASSERT_EQ(::symlink("/bin/true", (d + "bin/Setup2").c_str()), 0);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const struct {
        const char* calledAs;
        std::string expected;
    } cases[] = {
        {"./bin/Setup2", d + "bin/Setup2"},
        {"bin/Setup2", d + "bin/Setup2"},
        {"Setup2", d + "bin/Setup2"},  // on PATH, after a folder that does not hold it
        {"/opt/elsewhere/vormlift", "/opt/elsewhere/vormlift"},
        {"not-on-the-path", self},
    };
    for (const auto& c : cases) {
        const ChildResult result = InChild([&](int channel) {
            if (::chdir(d.c_str()) != 0) return 1;
            ::setenv("PATH", (d + "missing:" + d + "bin").c_str(), 1);
            char* argv[] = {const_cast<char*>(c.calledAs), nullptr};
            Tell(channel, MakeProcess(1, argv)->ProgramPath());
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0) << c.calledAs;
        EXPECT_EQ(result.output, c.expected) << c.calledAs;
    }
}

// The support log: appended to, never truncated; a FIFO without a reader is refused at once
// instead of stalling the run.
TEST(PosixProcess, AppendingNeverTruncatesAndNeverWaitsForAReader) {
    testing::TempDir folder;
    folder.Write("log.txt", "earlier\n");
    ASSERT_EQ(::mkfifo((folder.Path() + "fifo").c_str(), 0600), 0);
    const ChildResult result = InChild([&](int channel) {
        const auto process = MakeProcess(0, nullptr);
        for (int run = 0; run < 2; ++run) {
            const auto log = process->OpenForAppending(folder.Path() + "log.txt");
            if (!log || !log->AppendLine("run " + std::to_string(run))) return 1;
        }
        if (process->OpenForAppending(folder.Path() + "fifo")) return 2;
        if (process->OpenForAppending(folder.Path() + "no-folder/log.txt")) return 3;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(folder.Read("log.txt"), "earlier\nrun 0\nrun 1\n");
    EXPECT_FALSE(folder.Contains("no-folder"));
}

// Linux hands over the arguments as words; the command line of the log quotes the ones that
// hold a blank or are empty.
TEST(PosixProcess, ArgumentsStayWords) {
    const ChildResult result = InChild([&](int channel) {
        char* argv[] = {const_cast<char*>("/opt/v/vormlift"), const_cast<char*>("/jobfile"),
                        const_cast<char*>("/My  Jobs/a.xml"), const_cast<char*>(""), nullptr};
        const auto process = MakeProcess(4, argv);
        std::vector<std::string> words;
        if (!process->ArgumentWords(words)) return 1;
        for (const auto& word : words) Tell(channel, "[" + word + "]");
        Tell(channel, " " + process->CommandLine());
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "[/jobfile][/My  Jobs/a.xml][] \"/opt/v/vormlift\" /jobfile \"/My  Jobs/a.xml\" \"\"");
}

}  // namespace
}  // namespace vormlift
