#include <windows.h>
#include <shlobj.h>

#include "platform/journal_store.h"
#include "platform/output_file_win32.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

using win32::FileHandle;

// A handle opened without sharing is the lock: no other process can open the file until it is
// closed, which the system does when the process ends, however it ends.
class Win32LockedFile : public LockedFile {
public:
    explicit Win32LockedFile(HANDLE handle) : m_handle(handle) {}

    bool Append(const std::string& bytes) override {
        // After a record written in part, each later one fails with the first cause (a full
        // disk stays ERROR_DISK_FULL).
        if (m_brokenBy != 0) return Fail(m_brokenBy);
        LARGE_INTEGER end{};
        if (!SetFilePointerEx(m_handle.Get(), end, nullptr, FILE_END)) return Fail(GetLastError());
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            if (!WriteFile(m_handle.Get(), data, chunk, &written, nullptr) || written == 0) {
                // A record written in part would run into the next one: after that nothing more.
                const DWORD error = GetLastError();
                m_brokenBy = error != 0 ? error : ERROR_DISK_FULL;  // nothing taken and no code
                return Fail(m_brokenBy);
            }
            data += written;
            left -= written;
        }
        return true;
    }
    bool Flush() override { return FlushFileBuffers(m_handle.Get()) != 0 || Fail(GetLastError()); }
    bool ReadAll(std::string& content) override {
        content.clear();
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(m_handle.Get(), start, nullptr, FILE_BEGIN)) return Fail(GetLastError());
        char buffer[1 << 14];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(m_handle.Get(), buffer, sizeof buffer, &got, nullptr)) return Fail(GetLastError());
            if (got == 0) return true;
            content.append(buffer, got);
        }
    }
    bool Remove() override {
        // Deleted when the handle closes: until then no other run can open it.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        return SetFileInformationByHandle(m_handle.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0 ||
               Fail(GetLastError());
    }
    std::uint32_t Error() const override { return m_error; }

private:
    bool Fail(DWORD error) {
        m_error = error;
        return false;
    }

    FileHandle m_handle;
    DWORD m_brokenBy = 0;  // the code of the write that broke the file; 0 while whole
    std::uint32_t m_error = 0;
};

std::wstring LocalAppData() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return std::wstring(buffer, length);
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buffer) == S_OK) return buffer;
    return std::wstring();
}

class Win32JournalStore : public JournalStore {
public:
    std::string Directory() override {
        if (!m_directory.empty()) return m_directory;
        const std::wstring base = LocalAppData();
        if (base.empty()) {
            m_lastError = ERROR_PATH_NOT_FOUND;
            return std::string();
        }
        const std::wstring directory = base + (base.back() == L'\\' ? L"" : L"\\") + L"Vormlift";
        if (!CreateDirectoryW(directory.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            m_lastError = GetLastError();
            return std::string();
        }
        const DWORD attributes = GetFileAttributesW(directory.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            m_lastError = ERROR_DIRECTORY;
            return std::string();
        }
        m_directory = Narrow(directory) + "\\";
        return m_directory;
    }

    std::unique_ptr<LockedFile> Create(const std::string& path, const std::string& header) override {
        // Made and held in one step: no other run can open it before it holds its header.
        const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return Failed();
        auto file = std::make_unique<Win32LockedFile>(handle);
        if (file->Append(header) && file->Flush()) return file;
        m_lastError = file->Error();
        file->Remove();
        return nullptr;
    }

    std::unique_ptr<LockedFile> Hold(const std::string& path, bool create) override {
        const HANDLE handle =
            CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                        create ? OPEN_ALWAYS : OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | (create ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
        if (handle == INVALID_HANDLE_VALUE) return Failed();
        return std::make_unique<Win32LockedFile>(handle);
    }

    std::uint32_t ProcessId() override { return GetCurrentProcessId(); }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    std::unique_ptr<LockedFile> Failed() {
        m_lastError = GetLastError();
        return nullptr;
    }

    std::string m_directory;
    std::uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<JournalStore> MakeJournalStore() { return std::make_unique<Win32JournalStore>(); }

}  // namespace vormlift
