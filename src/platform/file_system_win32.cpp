/*
 * Implements the FileSystem interface with the Win32 wide-character calls: each narrow path is
 * widened on the way in and each name coming back is narrowed. Win32FileSystem keeps the code of
 * the last failing call in m_lastError through Fail, so a caller reads LastError() after a false,
 * null or empty result. Reads go through Win32InputFile, which reads by absolute offset. Writes go
 * through Win32OutputFile, which writes a new file in place or a temporary file beside an existing
 * one, moves that over the target only in Commit, and deletes whatever was not committed when it
 * is destroyed.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "platform/wildcard.h"

namespace vormlift {

namespace {

// Owns a Win32 file handle.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Marks the handle invalid even when CloseHandle fails, so it is never closed twice. A later
    // Close, including the destructor's, then reports true. The result is false only when
    // CloseHandle itself fails.
    bool Close() {
        const bool ok = !IsValid() || CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_handle;
};

// The size is the one read when the file was opened. It is not asked for again, so growth or
// shrinking after the open is not seen.
class Win32InputFile : public InputFile {
public:
    Win32InputFile(std::string path, HANDLE handle, std::uint64_t size)
        : m_path(std::move(path)), m_handle(handle), m_size(size) {}

    std::uint64_t Size() const override { return m_size; }

    // Each read names its position in an OVERLAPPED on a synchronous handle, so no shared file
    // pointer is involved. Example: offset 0x100000010 gives Offset 0x10 and OffsetHigh 1. It
    // returns fewer bytes than `count` only when the end of the file is reached first.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            OVERLAPPED position = {};
            const std::uint64_t at = offset + done;
            position.Offset = static_cast<DWORD>(at);
            position.OffsetHigh = static_cast<DWORD>(at >> 32);
            // ReadFile takes a DWORD count, so reads go in chunks of at most 1u << 30 (1073741824)
            // bytes.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(m_handle.Get(), static_cast<char*>(buffer) + done, chunk, &got, &position)) {
                const DWORD error = GetLastError();
                // Reading at or past the end at an explicit offset fails with this code instead of
                // returning zero bytes, so it counts as the end.
                if (error == ERROR_HANDLE_EOF) break;
                throw FileError(m_path, error);
            }
            // A read of zero bytes also ends the loop, which could otherwise repeat the same read
            // forever.
            if (got == 0) break;
            done += got;
        }
        return done;
    }

private:
    std::string m_path;
    FileHandle m_handle;
    std::uint64_t m_size;
};

class Win32OutputFile : public OutputFile {
public:
    // `writtenPath` is the final path itself, or a temporary name beside it when `replaces`.
    Win32OutputFile(std::wstring finalPath, std::wstring writtenPath, HANDLE handle, bool replaces)
        : m_finalPath(std::move(finalPath)), m_writtenPath(std::move(writtenPath)), m_file(handle),
          m_replaces(replaces) {}

    // When the file was not committed, it is closed first, because it was opened without sharing.
    // Its attributes are then reset, since a read-only bit set by SetTimesAndAttributes would make
    // DeleteFileW fail. Finally it is deleted: the new file itself, or the temporary file, which
    // leaves the existing target untouched.
    ~Win32OutputFile() override {
        if (m_committed) return;
        m_file.Close();
        SetFileAttributesW(m_writtenPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(m_writtenPath.c_str());
    }

    // Writes in DWORD-sized chunks of at most 2^30 bytes and stops at the first failing call,
    // whose code goes to m_error.
    bool Write(const void* data, std::size_t size) override {
        for (std::size_t done = 0; done < size;) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(m_file.Get(), static_cast<const char*>(data) + done, chunk, &written, nullptr))
                return Fail();
            done += written;
        }
        return true;
    }

    // Creation and access times become now; the last-write time comes from seconds since 1970.
    // Example: 0 gives 116444736000000000, and 1 adds 10,000,000. The unnamed bool and uint32
    // parameters are not used.
    bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool, std::uint32_t) override {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        FILE_BASIC_INFO info = {};
        info.CreationTime.LowPart = now.dwLowDateTime;
        info.CreationTime.HighPart = static_cast<LONG>(now.dwHighDateTime);
        info.LastAccessTime = info.CreationTime;
        // Seconds since 1970 to 100-nanosecond steps since 1601.
        info.LastWriteTime.QuadPart = modificationTime * 10000000LL + 116444736000000000LL;
        const DWORD dosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE;
        // Only the read-only, hidden, system and archive bits are passed on. A zero would mean
        // "leave unchanged", so when none of them is set FILE_ATTRIBUTE_NORMAL is sent instead.
        // Example: 0x10 (directory only) gives NORMAL, and 0x21 gives 0x21.
        info.FileAttributes = (attributes & dosBits) != 0 ? (attributes & dosBits) : FILE_ATTRIBUTE_NORMAL;
        // Times and attributes in one call; when the attributes are refused, the times alone.
        if (SetFileInformationByHandle(m_file.Get(), FileBasicInfo, &info, sizeof info)) return true;
        info.FileAttributes = 0;  // unchanged
        return SetFileInformationByHandle(m_file.Get(), FileBasicInfo, &info, sizeof info) != 0 || Fail();
    }

    // The handle is closed before the move because it was opened with no sharing. A new file
    // (`m_replaces` false) is already at its final path and needs no move.
    bool Commit() override {
        if (!m_file.Close()) return Fail();
        if (m_replaces && !MoveFileExW(m_writtenPath.c_str(), m_finalPath.c_str(), MOVEFILE_REPLACE_EXISTING))
            return Fail();
        // Set only after every step has succeeded, so any failure above leaves the destructor to
        // delete the written file.
        m_committed = true;
        return true;
    }

    std::uint32_t Error() const override { return m_error; }

private:
    // Keeps the platform code of the call that just failed and returns false, so it can end a `||`
    // or `return` expression.
    bool Fail() {
        m_error = GetLastError();
        return false;
    }

    std::wstring m_finalPath;
    std::wstring m_writtenPath;
    FileHandle m_file;
    bool m_replaces;
    bool m_committed = false;
    std::uint32_t m_error = 0;
};

class Win32FileSystem : public FileSystem {
public:
    // The pattern is a plain path or has wildcards in its last part. `root` is everything up to
    // and including the last separator, for joining with the entry names. Example: "C:\a\*.txt"
    // gives root "C:\a\" and a listing. "C:\a\b" gives the same root, no listing and at most one
    // entry.
    SearchResult Find(const std::string& pattern) override {
        SearchResult result;
        if (pattern.empty()) return result;
        const auto slash = pattern.find_last_of("\\/");
        result.root = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
        WIN32_FIND_DATAW data;
        const bool listing = HasWildcards(pattern.substr(slash == std::string::npos ? 0 : slash + 1));
        const HANDLE search = FindFirstFileW(Widen(pattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            // A directory that is not there holds no match; one that cannot be read is a failure.
            Fail();
            // Without wildcards a failed lookup is never an error, only an empty result. With
            // them, only the not-found kinds of code count as an empty directory. In both cases
            // m_lastError holds the code.
            if (listing && !IsNotFound(m_lastError)) result.error = m_lastError;
            return result;
        }
        do {
            FoundEntry entry;
            entry.name = Narrow(data.cFileName);
            entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            result.entries.push_back(std::move(entry));
        } while (FindNextFileW(search, &data));
        // ERROR_NO_MORE_FILES is the normal end of the search. Any other code ends it early and is
        // returned with the entries gathered so far, without touching m_lastError.
        if (GetLastError() != ERROR_NO_MORE_FILES) result.error = GetLastError();
        FindClose(search);
        return result;
    }

    bool CopyOver(const std::string& from, const std::string& to) override {
        // COPY_FILE_COPY_SYMLINK copies a symbolic link as a link, not what it points to. Without
        // COPY_FILE_FAIL_IF_EXISTS an existing target is overwritten.
        return CopyFileExW(Widen(from).c_str(), Widen(to).c_str(), nullptr, nullptr, nullptr,
                           COPY_FILE_COPY_SYMLINK) != 0 ||
               Fail();
    }

    bool MoveOver(const std::string& from, const std::string& to) override {
        // Replaces an existing target, and with MOVEFILE_COPY_ALLOWED may move across volumes by
        // copying and then deleting the source.
        return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) !=
                   0 ||
               Fail();
    }

    bool RemoveFile(const std::string& path) override {
        const std::wstring wide = Widen(path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        // A link to a directory is removed as a directory entry, never through what it points to.
        const DWORD linkedDirectory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        // When the attributes cannot be read, DeleteFileW is tried and its error is the one
        // reported.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & linkedDirectory) == linkedDirectory)
            return RemoveDirectoryW(wide.c_str()) != 0 || Fail();
        return DeleteFileW(wide.c_str()) != 0 || Fail();
    }

    bool MakeDirectory(const std::string& path) override {
        return CreateDirectoryW(Widen(path).c_str(), nullptr) != 0 || Fail();
    }

    bool RemoveEmptyDirectory(const std::string& path) override {
        return RemoveDirectoryW(Widen(path).c_str()) != 0 || Fail();
    }

    // GetTempFileNameW with a unique value of 0 creates an empty file under a new name, which is
    // why it is opened with TRUNCATE_EXISTING. With no separator in the path, the directory is "."
    // (the current one). Example: "C:\out\r.bin" uses "C:\out\".
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        // Written beside the target under a temporary name and moved over it only when complete,
        // so an existing file is never left half written.
        const std::wstring target = Widen(path);
        const auto slash = target.find_last_of(L"\\/");
        const std::wstring directory = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
        wchar_t temporary[MAX_PATH + 16];
        // GetTempFileNameW accepts a directory of at most MAX_PATH - 14 characters, leaving room
        // for the name it adds.
        if (directory.size() > MAX_PATH - 14 || GetTempFileNameW(directory.c_str(), L"vml", 0, temporary) == 0)
            return Fail();

        bool ok;
        {
            // The file is opened with no sharing, so nothing else can open the partly written file
            // until it is closed.
            FileHandle file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            ok = file.IsValid();
            for (std::size_t done = 0; ok && done < size;) {
                const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
                DWORD written = 0;
                ok = WriteFile(file.Get(), static_cast<const char*>(data) + done, chunk, &written, nullptr) != 0;
                done += written;
            }
            // The code is taken straight after the failing call, before Close can replace it.
            if (!ok) m_lastError = GetLastError();
            // A close failure counts only when every write succeeded, so the first error is the
            // one reported.
            if (!file.Close() && ok) ok = Fail();
        }
        if (ok && !MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = Fail();
        // On any failure the temporary file is removed and the target is left as it was.
        if (!ok) DeleteFileW(temporary);
        return ok;
    }

    // Tries CREATE_NEW first, which writes a new file in place with nothing to replace. Only when
    // the target exists is a temporary file made beside it, to be moved over the target by Commit.
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        const std::wstring target = Widen(path);
        const HANDLE created =
            CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            // A device name (NUL, COM1, CON ...) opens the device in any folder: never write to one.
            if (GetFileType(created) != FILE_TYPE_DISK) {
                CloseHandle(created);
                // No call failed here, so the code is set by hand.
                m_lastError = ERROR_ACCESS_DENIED;
                return nullptr;
            }
            return std::make_unique<Win32OutputFile>(target, target, created, false);
        }
        // Any failure other than "exists", such as a missing directory or denied access, is
        // reported as is.
        if (GetLastError() != ERROR_FILE_EXISTS) {
            Fail();
            return nullptr;
        }
        // An existing file is replaced only once the new one is complete; a read-only or
        // directory entry is refused as the platform refuses to overwrite it.
        const DWORD existing = GetFileAttributesW(target.c_str());
        // When the attributes cannot be read, the replacement goes ahead and any problem shows up
        // at the move in Commit.
        if (existing != INVALID_FILE_ATTRIBUTES &&
            (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            m_lastError = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        const auto slash = target.find_last_of(L"\\/");
        const std::wstring directory = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
        wchar_t temporary[MAX_PATH + 16];
        if (directory.size() > MAX_PATH - 14 || GetTempFileNameW(directory.c_str(), L"vml", 0, temporary) == 0) {
            Fail();
            return nullptr;
        }
        const HANDLE replacement =
            CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (replacement == INVALID_HANDLE_VALUE) {
            Fail();
            // GetTempFileNameW has already created the file, so it is deleted when it cannot be
            // opened.
            DeleteFileW(temporary);
            return nullptr;
        }
        return std::make_unique<Win32OutputFile>(target, temporary, replacement, true);
    }

    // Shares read access only, so no writer can open the file while it is read. The size is taken
    // once, here.
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            Fail();
            return nullptr;
        }
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle, &size)) {
            Fail();
            CloseHandle(handle);
            return nullptr;
        }
        return std::make_unique<Win32InputFile>(path, handle, static_cast<std::uint64_t>(size.QuadPart));
    }

    // Example: for "C:\data\new\f" with only C:\data existing, each failed open moves one part
    // into `rest` until "C:\data" opens. If FinalPath gives "C:\Data", the result is
    // "C:\Data\new\f". Opening with no access and FILE_FLAG_BACKUP_SEMANTICS lets a directory be
    // opened as well as a file.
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
            FileHandle opened(CreateFileW(prefix.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (opened.IsValid()) {
                std::wstring real = FinalPath(opened.Get());
                if (real.empty()) real = prefix;
                // A root such as "C:\" already ends in a separator, so none is added before
                // `rest`.
                if (!rest.empty() && real.back() != L'\\') real += L'\\';
                return Narrow(real + rest);
            }
            const auto slash = prefix.find_last_of(L'\\');
            // A prefix with no backslash, or one ending in one (a root such as "C:\"), cannot be
            // shortened further, so the full path is returned unresolved.
            if (slash == std::wstring::npos || slash + 1 == prefix.size()) return Narrow(full);  // no volume
            rest = prefix.substr(slash + 1) + (rest.empty() ? L"" : L"\\" + rest);
            // Example: "C:\a" has its only backslash at 2, so it becomes "C:\". "C:\a\b" cuts at 4
            // and becomes "C:\a".
            prefix.erase(prefix.find(L'\\') == slash ? slash + 1 : slash);  // "C:\" keeps its separator
        }
    }

    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        ULARGE_INTEGER available;
        // The first output is the space available to the calling user, which can be less than the
        // volume's total free space.
        if (!GetDiskFreeSpaceExW(Widen(directory).c_str(), &available, nullptr, nullptr)) {
            Fail();
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(available.QuadPart);
    }

    std::string TemporaryDirectory() override {
        wchar_t buffer[MAX_PATH + 2];
        // GetTempPathW returns the length without the terminator, or the size it needs when the
        // buffer is too small. A value above MAX_PATH + 1 therefore means the path did not fit.
        const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
        if (length == 0 || length > MAX_PATH + 1) return std::string();
        return Narrow(buffer, length);
    }

    std::uint32_t LastError() const override { return m_lastError; }

private:
    // Records GetLastError as the last error; returns false for use in expressions.
    bool Fail() {
        m_lastError = GetLastError();
        return false;
    }

    // Codes that mean "nothing there" rather than a failure to read. ERROR_DIRECTORY and
    // ERROR_INVALID_NAME arise, for example, when a part of the pattern names a file.
    static bool IsNotFound(DWORD error) {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES ||
               error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
    }

    // The absolute form with "." and ".." applied, without the separators at its end but a
    // root's; empty on failure.
    static std::wstring FullPath(const std::wstring& path) {
        // Called first with no buffer, it returns the size needed including the terminator. The
        // second call returns the length without it. A length of `needed` or more means the result
        // grew between the two calls.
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
        // When the buffer is too small the call returns the size needed with the terminator, so
        // the buffer grows and the call is repeated. Example: "\\?\UNC\srv\sh" keeps "\srv\sh"
        // from index 7 and gains a backslash, giving "\\srv\sh".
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

    std::uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace vormlift
