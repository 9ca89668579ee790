#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/process.h"
#include "platform/win32/file_handle.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

const int kHelpDocumentResource = 150;
// Pieces small enough for any console and for a DWORD size.
const std::size_t kLargestWrite = 32 * 1024;

// Writes all of `text` to `handle`; false when any of it could not be written.
bool WriteAll(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), kLargestWrite));
        if (!WriteFile(handle, text.data(), size, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

class Win32AppendingFile : public AppendingFile {
public:
    explicit Win32AppendingFile(HANDLE handle) : m_handle(handle) {}

    bool AppendLine(std::string_view line) override {
        std::string text(line);
        text += "\r\n";
        return WriteAll(m_handle.Get(), text);
    }

private:
    win32::FileHandle m_handle;
};

class Win32Process : public Process {
public:
    std::string ProgramPath() override {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::string();
            if (length < buffer.size()) return Narrow(buffer.data(), length);
            buffer.resize(buffer.size() * 2);
        }
    }

    std::string CommandLine() override {
        const wchar_t* line = GetCommandLineW();
        return line == nullptr ? std::string() : Narrow(line, wcslen(line));
    }

    void WriteDiagnostic(std::string_view record) override {
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
        // Closed, or a pipe whose reader has gone: it will not come back.
        if (m_hasStandardError) m_hasStandardError = WriteAll(error, record);
    }

    // A program without a console has a standard output only when its starter redirected one.
    bool WriteOutput(std::string_view text) override {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output == nullptr || output == INVALID_HANDLE_VALUE || !m_hasStandardOutput) return false;
        m_hasStandardOutput = WriteAll(output, text);
        return m_hasStandardOutput;
    }

    std::unique_ptr<AppendingFile> OpenForAppending(const std::string& path) override {
        // FILE_APPEND_DATA alone: every write goes to the end, and the file is never truncated.
        // Other writers and readers may share it, as several runs may log into one file.
        win32::FileHandle file(CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) return nullptr;
        if (GetFileType(file.Get()) == FILE_TYPE_PIPE) return nullptr;  // a pipe could stall the run
        return std::make_unique<Win32AppendingFile>(file.Release());
    }

    std::string Timestamp() override {
        SYSTEMTIME now{};
        GetSystemTime(&now);
        char text[64];
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        return text;
    }

    std::string_view HelpDocument() override {
        const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kHelpDocumentResource), MAKEINTRESOURCEW(10));
        if (found == nullptr) return {};
        const HGLOBAL loaded = LoadResource(nullptr, found);
        if (loaded == nullptr) return {};
        const void* bytes = LockResource(loaded);
        const DWORD size = SizeofResource(nullptr, found);
        return bytes == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(bytes), size);
    }

private:
    bool m_hasStandardError = true;
    bool m_hasStandardOutput = true;
};

}  // namespace

std::unique_ptr<Process> MakeProcess(int, char**) { return std::make_unique<Win32Process>(); }

}  // namespace vormlift
