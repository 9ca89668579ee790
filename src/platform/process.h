#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vormlift {

/// The running process: who it is, how it was called, where its diagnostics go.
class Process {
public:
    virtual ~Process() = default;

    /// Full path of the running program file; empty when it cannot be found.
    virtual std::string ProgramPath() = 0;

    /// The command line as one text: the program path in double quotes, then the
    /// arguments (on Windows exactly as the process received it).
    virtual std::string CommandLine() = 0;

    /// Writes `record` to standard error when the process has one; otherwise does nothing.
    /// A write that fails (closed, or a pipe whose reader has gone) leaves the process without
    /// standard error for the rest of the run: nothing is tried again, nothing ends the run.
    virtual void WriteDiagnostic(std::string_view record) = 0;

    /// The help document carried inside the program; empty when it cannot be found.
    virtual std::string_view HelpDocument() = 0;
};

/// The real process. `argc` and `argv` are those of main (Windows reads its own command line).
/// Call it before anything else: on Linux it points every closed standard stream at the null
/// device, so that no file or connection opened later becomes one, and ignores SIGPIPE, so that
/// a standard stream whose reader has gone fails a write instead of ending the run.
std::unique_ptr<Process> MakeProcess(int argc, char** argv);

}  // namespace vormlift
