#pragma once

#include <string>

#include "platform/process.h"

namespace vormlift::testing {

/// A process with a given program path and command line; collects its diagnostics.
class FakeProcess : public Process {
public:
    FakeProcess(std::string programPath, std::string commandLine)
        : programPath(std::move(programPath)), commandLine(std::move(commandLine)) {}

    std::string ProgramPath() override { return programPath; }
    std::string CommandLine() override { return commandLine; }
    void WriteDiagnostic(std::string_view record) override { diagnostics += record; }
    std::string_view HelpDocument() override { return helpDocument; }

    std::string programPath;
    std::string commandLine;
    std::string diagnostics;
    std::string helpDocument = "<html>Hilfe</html>\r\n";
};

}  // namespace vormlift::testing
