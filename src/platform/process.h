#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vormlift {

/// The file name of the help document, carried or installed.
inline constexpr char kHelpDocumentName[] = "Vormlift.Help.html";

/// A file that text is appended to, such as a log.
class AppendingFile {
public:
    virtual ~AppendingFile() = default;

    /// Appends `line` and the system's line end (LF; CR LF on Windows) at the end of the file
    /// as it is then, in one write. False when nothing or not all of it could be written; the
    /// file stays usable for later lines.
    virtual bool AppendLine(std::string_view line) = 0;
};

/// The running process: who it is, how it was called, where its diagnostics go.
class Process {
public:
    virtual ~Process() = default;

    /// Full path of the running program file as it was started (on Linux the path the program
    /// was called by, resolved against the current directory, so a link keeps its own name
    /// and directory); empty when it cannot be found.
    virtual std::string ProgramPath() = 0;

    /// The command line as one text: the program path in double quotes, then the
    /// arguments (on Windows exactly as the process received it; on Linux each argument that
    /// holds a blank or is empty in double quotes, for the log only).
    virtual std::string CommandLine() = 0;

    /// The arguments after the program path as separate words, where the platform passes
    /// them so (Linux argv). False where the command line is one text to be split (Windows).
    virtual bool ArgumentWords(std::vector<std::string>& words) {
        (void)words;
        return false;
    }

    /// Writes `text` to standard output. False when the process has no standard output or
    /// the write failed; nothing is tried again then.
    virtual bool WriteOutput(std::string_view text) = 0;

    /// Opens `path` as the user for appending, creating it when missing and never truncating
    /// it. Never waits for a reader (a FIFO without one is not opened). Null when it cannot
    /// be opened.
    virtual std::unique_ptr<AppendingFile> OpenForAppending(const std::string& path) = 0;

    /// The current time in ISO 8601, UTC, to the millisecond: 2026-01-31T12:00:00.000Z.
    virtual std::string Timestamp() = 0;

    /// Writes `record` to standard error when the process has one; otherwise does nothing.
    /// A write that fails (closed, or a pipe whose reader has gone) leaves the process without
    /// standard error for the rest of the run: nothing is tried again, nothing ends the run.
    virtual void WriteDiagnostic(std::string_view record) = 0;

    /// The help document carried inside the program; empty when it cannot be found.
    virtual std::string_view HelpDocument() = 0;

    /// The help document that the program's package installed, when the program file runs from
    /// an installed package and the document is there, guarded against other users (Linux:
    /// PREFIX/share/doc/vormlift/Vormlift.Help.html for the real program file PREFIX/bin/NAME).
    /// Empty otherwise, and where packages put nothing apart from the program (Windows).
    virtual std::string InstalledHelpDocument() { return std::string(); }

    /// True when the program's directory is, by its real path, a folder of the system or of its
    /// packages (Linux: /usr, /bin, /sbin, /lib*, /etc, /opt, /boot and below), where the program
    /// must leave nothing of its own. False elsewhere and where the platform draws no such line
    /// (Windows).
    virtual bool ProgramDirectoryIsSystemFolder() { return false; }
};

/// The real process. `argc` and `argv` are those of main (Windows reads its own command line).
/// Call it before anything else: on Linux it points every closed standard stream at the null
/// device, so that no file or connection opened later becomes one, and ignores SIGPIPE, so that
/// a standard stream whose reader has gone fails a write instead of ending the run.
std::unique_ptr<Process> MakeProcess(int argc, char** argv);

}  // namespace vormlift
