#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

#include <vector>

#include "platform/journal_store.h"
#include "platform/win32/output_file.h"
#include "platform/win32/wide_text.h"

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
            if (content.size() > kJournalSizeLimit) return Fail(ERROR_FILE_TOO_LARGE);  // grown since it was held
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

// One piece of the process token: TokenUser or TokenOwner. Empty on failure.
std::vector<unsigned char> TokenPart(TOKEN_INFORMATION_CLASS part) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) buffer.clear();
    CloseHandle(token);
    return buffer;
}

// The owner is this user, or the owner this process gives what it makes (an elevated run's
// files belong to the administrators).
bool IsOwnedByThisUser(PSID owner) {
    if (owner == nullptr || !IsValidSid(owner)) return false;
    const auto user = TokenPart(TokenUser);
    if (!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) return true;
    const auto maker = TokenPart(TokenOwner);
    return !maker.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(maker.data())->Owner);
}

// ERROR_SUCCESS when the object `handle` opens belongs to this user, else the code that tells why not.
DWORD CheckOwner(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                        nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return error;
    const bool ours = IsOwnedByThisUser(owner);
    LocalFree(descriptor);
    return ours ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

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
        m_refused = false;
        const std::string location = Location();
        if (location.empty()) {
            m_lastError = ERROR_PATH_NOT_FOUND;
            return std::string();
        }
        const std::wstring directory = Widen(location.substr(0, location.size() - 1));
        if (!CreateDirectoryW(directory.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            m_lastError = GetLastError();
            return std::string();
        }
        // The folder itself, never where a junction or link would lead.
        FileHandle folder(CreateFileW(directory.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!folder.IsValid() || !GetFileInformationByHandle(folder.Get(), &info)) {
            m_lastError = GetLastError();
            return std::string();
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            Refuse(ERROR_DIRECTORY);
            return std::string();
        }
        const DWORD owner = CheckOwner(folder.Get());
        if (owner != ERROR_SUCCESS) {
            Refuse(owner);
            return std::string();
        }
        m_directory = location;
        return m_directory;
    }

    std::string Location() override {
        const std::wstring base = LocalAppData();
        if (base.empty()) return std::string();
        return Narrow(base + (base.back() == L'\\' ? L"" : L"\\") + L"Vormlift\\");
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

    std::unique_ptr<LockedFile> Hold(const std::string& path) override {
        m_refused = false;
        // The name itself, never where a link or junction would lead.
        const HANDLE handle =
            CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL, 0, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                        nullptr);
        if (handle == INVALID_HANDLE_VALUE) return Failed();
        auto file = std::make_unique<Win32LockedFile>(handle);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info)) return Failed();
        const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (GetFileType(handle) != FILE_TYPE_DISK ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            size > kJournalSizeLimit) {
            return RefuseFile(ERROR_ACCESS_DENIED);
        }
        const DWORD owner = CheckOwner(handle);
        if (owner != ERROR_SUCCESS) return RefuseFile(owner);
        return file;
    }

    bool Refused() const override { return m_refused; }

    std::uint32_t ProcessId() override { return GetCurrentProcessId(); }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    std::unique_ptr<LockedFile> Failed() {
        m_lastError = GetLastError();
        return nullptr;
    }
    void Refuse(DWORD error) {
        m_lastError = error;
        m_refused = true;
    }
    std::unique_ptr<LockedFile> RefuseFile(DWORD error) {
        Refuse(error);
        return nullptr;
    }

    std::string m_directory;
    std::uint32_t m_lastError = 0;
    bool m_refused = false;
};

}  // namespace

std::unique_ptr<JournalStore> MakeJournalStore() { return std::make_unique<Win32JournalStore>(); }

}  // namespace vormlift
