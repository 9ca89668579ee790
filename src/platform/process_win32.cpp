#include <windows.h>

#include <vector>

#include "platform/process.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

const int kHelpDocumentResource = 150;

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
        DWORD written = 0;
        WriteFile(error, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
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
};

}  // namespace

std::unique_ptr<Process> MakeProcess(int, char**) { return std::make_unique<Win32Process>(); }

}  // namespace vormlift
