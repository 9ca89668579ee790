/*
 * Implements Process for Windows, where the program path, the command line and the help document
 * all come from the system rather than from main's arguments, so MakeProcess ignores argc and
 * argv. Diagnostics go to the standard error handle in pieces. Once a write fails,
 * m_hasStandardError turns false and stays false, so every later record is dropped. The help
 * document is read from a resource of the running module.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/process.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

const int kHelpDocumentResource = 150;
// Pieces small enough for any console and for a DWORD size.
const std::size_t kLargestWrite = 32 * 1024;

class Win32Process : public Process {
public:
    std::string ProgramPath() override {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            // A null module asks for the running program's own file. When the buffer is too short,
            // the path is cut and the returned length equals the buffer size, so only a length
            // below the size means the whole path arrived. For a 300-unit path the loop tries 260
            // (MAX_PATH), then 520.
            const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::string();
            if (length < buffer.size()) return Narrow(buffer.data(), length);
            buffer.resize(buffer.size() * 2);
        }
    }

    std::string CommandLine() override {
        const wchar_t* line = GetCommandLineW();
        // The command line as the system kept it, quotes and all, rather than one rebuilt from
        // arguments.
        return line == nullptr ? std::string() : Narrow(line, wcslen(line));
    }

    void WriteDiagnostic(std::string_view record) override {
        // Looked up on each call, because a process without a console may have no error handle;
        // records are then dropped.
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
        while (m_hasStandardError && !record.empty()) {
            DWORD written = 0;
            // At most kLargestWrite bytes go per call, so a 70000-byte record goes out as 32768,
            // 32768 and 4464 bytes when each write takes all it is given. A shorter write just
            // leaves more for the next turn.
            const DWORD size = static_cast<DWORD>(std::min<std::size_t>(record.size(), kLargestWrite));
            if (!WriteFile(error, record.data(), size, &written, nullptr) || written == 0) {
                m_hasStandardError = false;  // closed, or a pipe whose reader has gone
                return;
            }
            record.remove_prefix(written);
        }
    }

    std::string_view HelpDocument() override {
        // Looks in the running program's own module for resource kHelpDocumentResource of type 10.
        // A missing resource gives an empty view.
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
};

}  // namespace

std::unique_ptr<Process> MakeProcess(int, char**) { return std::make_unique<Win32Process>(); }

}  // namespace vormlift
