#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/path.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/temporary_name.h"
#include "platform/wildcard.h"
#include "platform/win32/output_file.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

using namespace win32;

// Who a file is: its volume and its index on that volume.
struct FileIdentity {
    bool known = false;
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity& other) const {
        return known && other.known && volume == other.volume && indexHigh == other.indexHigh &&
               indexLow == other.indexLow;
    }
};

FileIdentity IdentityOf(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.indexHigh = info.nFileIndexHigh;
        identity.indexLow = info.nFileIndexLow;
    }
    return identity;
}

// Opens `path`, following links, only to ask about it: such an open is not refused by a
// writer that shares nothing.
HANDLE OpenToInspect(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The identity of the entry `path` itself: a reparse point is opened, never what it points
// to. Nothing, with GetLastError() set, when it cannot be asked.
std::optional<EntryIdentity> IdentityAt(const std::wstring& path) {
    DWORD error = 0;
    {
        const FileHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (handle.IsValid() && GetFileInformationByHandle(handle.Get(), &info)) return EntryIdentityOf(info);
        error = GetLastError();
    }
    SetLastError(error);  // the cause, not what closing the handle left
    return std::nullopt;
}

// True while the process `id` has not ended.
bool ProcessRuns(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    // No such process: ERROR_INVALID_PARAMETER. One we may not ask about runs.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

class Win32FileSystem : public FileSystem {
public:
    SearchResult Find(const std::string& pattern) override {
        SearchResult result;
        if (pattern.empty()) return result;
        result.root = pattern.substr(0, LastPartStart(pattern, '\\'));
        WIN32_FIND_DATAW data;
        const bool listing = IsPatternPath(pattern, '\\');
        const HANDLE search = FindFirstFileW(WidePath(pattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            // A directory that is not there holds no match; one that cannot be read is a failure.
            Fail();
            if (listing && !IsNotFound(m_lastError)) result.error = m_lastError;
            return result;
        }
        do {
            FoundEntry entry;
            entry.name = Narrow(data.cFileName);
            entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            result.entries.push_back(std::move(entry));
        } while (FindNextFileW(search, &data));
        if (GetLastError() != ERROR_NO_MORE_FILES) result.error = GetLastError();
        FindClose(search);
        return result;
    }

    bool CopyOver(const std::string& from, const std::string& to) override {
        const auto copy = StartCopy(from, to, CopyDigest::kNone);
        copy->Prepare();
        return copy->Commit() || Fail(copy->Error());
    }

    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to, CopyDigest digest) override;

    bool MoveOver(const std::string& from, const std::string& to) override {
        const std::wstring source = WidePath(from);
        const std::wstring target = WidePath(to);
        const DWORD attributes = GetFileAttributesW(source.c_str());
        const bool isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        const DWORD existing = GetFileAttributesW(target.c_str());
        if (!isDirectory && existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
            return Fail(ERROR_ACCESS_DENIED);
        // Never MOVEFILE_COPY_ALLOWED: it copies over an existing target in place.
        // Written through: the new name is on the disk when the call returns.
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (GetLastError() != ERROR_NOT_SAME_DEVICE || isDirectory) return Fail();
        // Another volume: a complete copy replaces the target, then the original goes as a
        // rename takes it (read-only or not).
        if (!CopyOver(from, to)) return false;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(source.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileW(source.c_str())) return true;
        Fail();
        SetFileAttributesW(source.c_str(), attributes);
        return false;
    }

    bool RemoveFile(const std::string& path) override {
        const std::wstring wide = WidePath(path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        // A link to a directory is removed as a directory entry, never through what it points to.
        const DWORD linkedDirectory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & linkedDirectory) == linkedDirectory)
            return RemoveDirectoryW(wide.c_str()) != 0 || Fail();
        return DeleteFileW(wide.c_str()) != 0 || Fail();
    }

    bool IsReadOnly(const std::string& path) override {
        const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
        const DWORD notFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & notFile) == 0 &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }

    bool ClearReadOnly(const std::string& path) override {
        const std::wstring wide = Widen(path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return Fail();
        return SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0 || Fail();
    }

    bool MakeDirectory(const std::string& path) override {
        if (!CreateDirectoryW(WidePath(path).c_str(), nullptr)) return Fail();
        m_swept.Add(path);  // new and empty: nothing to sweep
        return true;
    }

    bool RemoveEmptyDirectory(const std::string& path) override {
        return RemoveDirectoryW(WidePath(path).c_str()) != 0 || Fail();
    }

    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        auto out = CreateOutputFile(path);
        if (!out) return false;
        return (out->Write(data, size) && out->Commit()) || Fail(out->Error());
    }

    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        // A read-only or directory entry is refused as the platform refuses to overwrite it.
        const std::wstring target = WidePath(path);
        const DWORD existing = GetFileAttributesW(target.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES) {
            if ((existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
                Fail(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            // A device name (NUL, COM1, CON ...) names the device in any folder: never write to one.
            FileHandle opened(OpenToInspect(target));
            if (opened.IsValid() && GetFileType(opened.Get()) != FILE_TYPE_DISK) {
                Fail(ERROR_ACCESS_DENIED);
                return nullptr;
            }
        }
        // Written beside under a temporary name and renamed when complete, a new file too.
        SweepOnce(path);
        auto out = StartOutputFile(path);
        if (!out) Fail();
        return out;
    }

    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        std::uint32_t error = 0;
        auto file = OpenRegularFile(path, error);  // never a device or a pipe
        if (!file) Fail(error);
        return file;
    }

    std::string RealPath(const std::string& path) override {
        const std::wstring full = FullPath(Widen(path));
        if (full.empty()) {
            Fail();
            return std::string();
        }
        // The longest prefix that can be opened is resolved through its handle; the parts
        // below it follow as written ("." and ".." are gone already).
        std::wstring prefix = full;
        std::wstring rest;
        for (;;) {
            FileHandle opened(CreateFileW(ExtendedPath(prefix).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (opened.IsValid()) {
                std::wstring real = FinalPath(opened.Get());
                if (real.empty()) real = prefix;
                if (!rest.empty() && real.back() != L'\\') real += L'\\';
                return Narrow(real + rest);
            }
            const auto slash = prefix.find_last_of(L'\\');
            if (slash == std::wstring::npos || slash + 1 == prefix.size()) return Narrow(full);  // no volume
            rest = prefix.substr(slash + 1) + (rest.empty() ? L"" : L"\\" + rest);
            prefix.erase(prefix.find(L'\\') == slash ? slash + 1 : slash);  // "C:\" keeps its separator
        }
    }

    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        ULARGE_INTEGER available;
        if (!GetDiskFreeSpaceExW(WidePath(directory).c_str(), &available, nullptr, nullptr)) {
            Fail();
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(available.QuadPart);
    }

    std::optional<EntryIdentity> Identify(const std::string& path) override {
        auto identity = IdentityAt(WidePath(path));
        if (!identity) Fail();
        return identity;
    }

    // Every file is flushed before it takes its name and every rename is written through.
    bool SyncVolume(const std::string&) override { return true; }

    std::string TemporaryDirectory() override {
        wchar_t buffer[MAX_PATH + 2];
        const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
        if (length == 0 || length > MAX_PATH + 1) return std::string();
        return Narrow(buffer, length);
    }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    // Records `error` (by default GetLastError) as the last error; returns false for use in
    // expressions.
    bool Fail(DWORD error = GetLastError()) {
        m_lastError = error;
        return false;
    }

    // The first time this file system writes beside `path`, it removes the temporary files that
    // killed runs left in that directory: plain files only (no directory, no link), and only
    // those whose writer no longer runs (another run may be writing there now).
    void SweepOnce(const std::string& path) {
        const std::string directory = DirectoryOf(path);
        if (!m_swept.FirstVisit(directory.empty() ? "." : directory)) return;
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileExW(WidePath(directory + ".*.vormlift-*").c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return;
        const DWORD self = GetCurrentProcessId();
        do {
            const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
            if ((data.dwFileAttributes & notPlain) != 0) continue;
            const TemporaryNameWriter writer = WriterOfTemporaryName(Narrow(data.cFileName), self);
            if (!writer.isTemporary || writer.isThisProcess) continue;
            if (writer.processId != self && ProcessRuns(writer.processId)) continue;
            RemoveTemporary(WidePath(directory + Narrow(data.cFileName)));
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }

    static bool IsNotFound(DWORD error) {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES ||
               error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
    }

    // The absolute form with "." and ".." applied, without the separators at its end but a
    // root's; empty on failure.
    static std::wstring FullPath(const std::wstring& path) {
        const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        if (needed == 0) return std::wstring();
        std::wstring full(needed, L'\0');
        const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
        if (length == 0 || length >= needed) return std::wstring();
        full.resize(length);
        while (full.size() > 3 && full.back() == L'\\') full.pop_back();
        return full;
    }

    // The path the system resolved an open handle to, as "C:\..." or "\\server\share\...";
    // empty when it has no such name.
    static std::wstring FinalPath(HANDLE handle) {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0) return std::wstring();
            if (length < buffer.size()) {
                std::wstring path(buffer.data(), length);
                if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\" + path.substr(7);
                if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
                return path;
            }
            buffer.resize(length + 1);
        }
    }

    SweptDirectories m_swept;
    std::uint32_t m_lastError = 0;
};

// Why the file `source` may not be copied: only a file on a disk is (a device such as NUL, CON
// or COM1, or a pipe, may never end); 0 when it may, with its identity in `identity`.
DWORD SourceRefusal(const std::wstring& source, FileIdentity& identity) {
    FileHandle opened(OpenToInspect(source));
    if (opened.IsValid()) {
        if (GetFileType(opened.Get()) != FILE_TYPE_DISK) return ERROR_INVALID_PARAMETER;
        identity = IdentityOf(opened.Get());
        return 0;
    }
    // A link whose target is gone is copied as a link.
    return GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
}

// The digest of the plain file `path`, written by us and not yet named; nothing for a link
// (a copied link has no bytes of its own) or when it cannot be read. Shared for reading only
// while it is read.
std::optional<Sha256::Digest> DigestOfCopy(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsValid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return std::nullopt;
    const std::unique_ptr<Sha256> hash = MakeSha256();
    if (!hash) return std::nullopt;
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        if (!hash->Update(block.data(), got)) return std::nullopt;
    }
    Sha256::Digest digest{};
    if (!hash->Finish(digest)) return std::nullopt;
    return digest;
}

// Why the copy of the file `source` (who is `identity`) may not replace what stands at
// `target` now: the source itself by another name, a read-only file or a directory; 0 when it may.
DWORD TargetRefusal(const std::wstring& target, const FileIdentity& identity) {
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing == INVALID_FILE_ATTRIBUTES) return 0;
    FileHandle opened(OpenToInspect(target));
    if (opened.IsValid() && IdentityOf(opened.Get()) == identity) return ERROR_INVALID_PARAMETER;
    return (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0 ? ERROR_ACCESS_DENIED : 0;
}

// The data are copied in Prepare under a temporary name beside the target, so the old file is
// never half overwritten; the copy replaces the target in Commit, after a look at what stands
// there then.
class Win32PendingCopy : public PendingCopy {
public:
    Win32PendingCopy(std::wstring source, std::string to, DWORD refusal, FileIdentity identity, CopyDigest digest)
        : m_source(std::move(source)),
          m_to(std::move(to)),
          m_identity(identity),
          m_takeDigest(digest == CopyDigest::kTake),
          m_error(refusal) {}
    ~Win32PendingCopy() override {
        if (!m_temporary.empty()) RemoveTemporary(m_temporary);
    }
    Win32PendingCopy(const Win32PendingCopy&) = delete;
    Win32PendingCopy& operator=(const Win32PendingCopy&) = delete;

    void Prepare() noexcept override {
        if (m_error != 0) return;
        try {
            for (int attempt = 0;; ++attempt) {
                std::wstring temporary = TemporaryBeside(m_to);
                if (CopyFileExW(m_source.c_str(), temporary.c_str(), nullptr, nullptr, nullptr,
                                COPY_FILE_COPY_SYMLINK | COPY_FILE_FAIL_IF_EXISTS)) {
                    m_temporary = std::move(temporary);
                    // On the disk before it takes the name; here, so that copies flush side by side.
                    if (!FlushToDisk(m_temporary)) m_error = GetLastError();
                    // Read back from the copy itself, which Commit names: whatever the
                    // source's name holds by now, these are the bytes installed.
                    if (m_error == 0 && m_takeDigest) m_digest = DigestOfCopy(m_temporary);
                    return;
                }
                m_error = GetLastError();
                const bool taken = IsExistsError(m_error);  // the name is another's
                if (taken && attempt + 1 < kNameAttempts) continue;
                if (!taken) RemoveTemporary(temporary);  // whatever a failed copy left of it
                return;
            }
        } catch (const std::bad_alloc&) {
            m_error = ERROR_NOT_ENOUGH_MEMORY;
        }
    }

    bool Commit() override {
        if (m_error != 0) return false;
        const std::wstring target = WidePath(m_to);
        m_error = TargetRefusal(target, m_identity);
        if (m_error == 0 && !ReplaceWith(m_temporary, target)) m_error = GetLastError();
        if (m_error != 0) return false;
        m_temporary.clear();
        return true;
    }

    std::uint32_t Error() const override { return m_error; }

    std::optional<EntryIdentity> Identity() const override {
        // The complete copy under its temporary name: a rename keeps its index, size and times.
        return m_error == 0 && !m_temporary.empty() ? IdentityAt(m_temporary) : std::nullopt;
    }

    std::optional<Sha256::Digest> Digest() const override { return m_error == 0 ? m_digest : std::nullopt; }

private:
    std::wstring m_source;
    std::string m_to;
    FileIdentity m_identity;
    const bool m_takeDigest;
    std::optional<Sha256::Digest> m_digest;
    std::wstring m_temporary;  // the complete copy, until it has the target's name
    DWORD m_error;
};

std::unique_ptr<PendingCopy> Win32FileSystem::StartCopy(const std::string& from, const std::string& to,
                                                        CopyDigest digest) {
    std::wstring source = WidePath(from);
    FileIdentity identity;
    const DWORD refusal = SourceRefusal(source, identity);
    if (refusal == 0) SweepOnce(to);  // here, as the file system's state is touched on its own thread only
    return std::make_unique<Win32PendingCopy>(std::move(source), to, refusal, identity, digest);
}

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace vormlift
