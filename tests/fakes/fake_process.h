#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vormlift::testing {

/// A process with a given program path and command line; collects its diagnostics, its
/// standard output and its log lines (`logs`, by path).
class FakeProcess : public Process {
public:
    FakeProcess(std::string programPath, std::string commandLine)
        : programPath(std::move(programPath)), commandLine(std::move(commandLine)) {}

    std::string ProgramPath() override { return programPath; }
    std::string CommandLine() override { return commandLine; }
    bool ArgumentWords(std::vector<std::string>& words) override {
        words = argumentWords;
        return hasArgumentWords;
    }
    void WriteDiagnostic(std::string_view record) override { diagnostics += record; }
    bool WriteOutput(std::string_view text) override {
        if (!hasOutput) return false;
        output += text;
        return true;
    }
    std::unique_ptr<AppendingFile> OpenForAppending(const std::string& path) override {
        if (path == unopenableLog) return nullptr;
        return std::make_unique<Log>(logs[path]);
    }
    std::string Timestamp() override { return "2026-01-31T12:00:00.000Z"; }
    std::string_view HelpDocument() override { return helpDocument; }
    std::string InstalledHelpDocument() override { return installedHelpDocument; }
    bool ProgramDirectoryIsSystemFolder() override { return programDirectoryIsSystemFolder; }

    std::string programPath;
    std::string commandLine;
    bool hasArgumentWords = false;  ///< true: the arguments come as words (Linux argv)
    std::vector<std::string> argumentWords;
    std::string diagnostics;
    bool hasOutput = true;
    std::string output;
    std::map<std::string, std::string> logs;
    std::string unopenableLog;  ///< a log path that cannot be opened
    std::string helpDocument = "<html>Hilfe</html>\r\n";
    std::string installedHelpDocument;           ///< the copy a package installed; empty: none
    bool programDirectoryIsSystemFolder = false;  ///< the program runs from a folder of the system

private:
    struct Log : AppendingFile {
        explicit Log(std::string& text) : text(text) {}
        bool AppendLine(std::string_view line) override {
            text += line;
            text += '\n';
            return true;
        }
        std::string& text;
    };
};

}  // namespace vormlift::testing
