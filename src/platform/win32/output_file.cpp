/*
 * Writes an output file beside its destination and puts it in place only when finished.
 * StartOutputFile creates an unshared temporary file next to the path, and Write appends to it.
 * SetTimesAndAttributes stamps the times and DOS attributes, then flushes. Commit flushes, closes
 * and renames the temporary over the target. Dropping the writer before Commit closes and deletes
 * the temporary. The free helpers split paths, describe a file's identity, replace a target and
 * flush a file by name, with ReplaceWith and FlushToDisk reporting failure through GetLastError.
 */
#include "platform/win32/output_file.h"

#include <algorithm>

#include "base/path.h"
#include "platform/temporary_name.h"
#include "platform/win32/wide_text.h"

namespace vormlift::win32 {

std::string DirectoryOf(const std::string& path) { return path.substr(0, LastPartStart(path, '\\')); }

std::wstring TemporaryBeside(const std::string& path) {
    return WidePath(BesidePath(path, TemporaryNameFor(LastPart(path, '\\'), GetCurrentProcessId()), '\\'));
}

// Either code means the name is taken, which StartOutputFile treats as a reason to try another
// name.
bool IsExistsError(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

void RemoveTemporary(const std::wstring& temporary) {
    // A read-only attribute, which SetTimesAndAttributes may leave, makes DeleteFileW fail, so the
    // attributes are reset first. Failures of both calls are ignored.
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
}

EntryIdentity EntryIdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    EntryIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    // The volume serial and the 64-bit index together identify the file. For example, high 1 and
    // low 2 give index 0x100000002.
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // A directory that is also a reparse point, such as a junction, counts as not a directory, so
    // it gets a size and a time like a file.
    identity.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!identity.isDirectory) {
        identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // Raw FILETIME count: 100-nanosecond steps since 1601, not seconds.
        identity.modified = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    }
    return identity;
}

bool ReplaceWith(const std::wstring& temporary, const std::wstring& target) {
    const DWORD existing = GetFileAttributesW(target.c_str());
    // A read-only or directory target is refused before the move. A missing target
    // (INVALID_FILE_ATTRIBUTES) goes straight on to the rename.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // With MOVEFILE_WRITE_THROUGH, the call returns only once the move has been written to disk.
    return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FlushToDisk(const std::wstring& path) {
    // Flushing needs write access, which a read-only file refuses: it is lifted for the flush.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // BACKUP_SEMANTICS lets the same call open a directory, and OPEN_REPARSE_POINT opens a link
    // itself rather than where it leads.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const bool flushed = file.IsValid() && FlushFileBuffers(file.Get());
    // The code is saved before Close and the attribute restore, which could overwrite it, and is
    // put back afterwards.
    const DWORD error = flushed ? 0 : GetLastError();
    file.Close();
    // Restores exactly the attributes read at the start.
    if (readOnly) SetFileAttributesW(path.c_str(), attributes);
    if (!flushed) SetLastError(error);
    return flushed;
}

namespace {

class Win32OutputFile : public OutputFile {
public:
    // Written under `temporary` beside `finalPath`, which it takes at Commit.
    Win32OutputFile(std::wstring finalPath, std::wstring temporary, HANDLE handle)
        : m_finalPath(std::move(finalPath)), m_temporary(std::move(temporary)), m_file(handle) {}

    ~Win32OutputFile() override {
        // After Commit the temporary has become the final file, so it is left alone.
        if (m_committed) return;
        // Closed first, because the handle shares nothing and the delete would fail while it is
        // open.
        m_file.Close();
        RemoveTemporary(m_temporary);
    }

    bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool, std::uint32_t) override {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        FILE_BASIC_INFO info = {};
        // Creation and last-access times are set to now. The two unnamed parameters are not used.
        info.CreationTime.LowPart = now.dwLowDateTime;
        info.CreationTime.HighPart = static_cast<LONG>(now.dwHighDateTime);
        info.LastAccessTime = info.CreationTime;
        // Seconds since 1970 to 100-nanosecond steps since 1601.
        info.LastWriteTime.QuadPart = modificationTime * 10000000LL + 116444736000000000LL;
        const DWORD dosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE;
        // Only the four DOS bits pass, and with none of them set FILE_ATTRIBUTE_NORMAL is used.
        // For example, 0x21 gives 0x21, while 0x10 gives NORMAL.
        info.FileAttributes = (attributes & dosBits) != 0 ? (attributes & dosBits) : FILE_ATTRIBUTE_NORMAL;
        // Times and attributes in one call; when the attributes are refused, the times alone.
        if (!SetFileInformationByHandle(m_file.Get(), FileBasicInfo, &info, sizeof info)) {
            info.FileAttributes = 0;  // unchanged
            if (!SetFileInformationByHandle(m_file.Get(), FileBasicInfo, &info, sizeof info)) return Fail();
        }
        // The last call on the writer's thread: files flush side by side, not one by one at Commit.
        return Flush();
    }

    bool Write(const void* data, std::size_t size) override {
        // Marked unflushed so that the next Flush really flushes.
        m_flushed = false;
        return WriteAll(data, size);
    }

    bool Commit() override {
        // On the disk before it takes its name; the rename is written through.
        if (!Flush() || !m_file.Close() || !ReplaceWith(m_temporary, m_finalPath)) return Fail();
        m_committed = true;
        return true;
    }

    std::uint32_t Error() const override { return m_error; }

    std::optional<EntryIdentity> Identity() const override {
        // A rename keeps the file's index, size and times.
        BY_HANDLE_FILE_INFORMATION info;
        // Empty when the handle is not valid or the query fails.
        if (!m_file.IsValid() || !GetFileInformationByHandle(m_file.Get(), &info)) return std::nullopt;
        return EntryIdentityOf(info);
    }

private:
    bool Fail() {
        m_error = GetLastError();
        return false;
    }

    bool WriteAll(const void* data, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            // WriteFile takes a DWORD length, so the buffer goes in pieces of at most 2^30 bytes;
            // 3 GiB takes three calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(m_file.Get(), static_cast<const char*>(data) + done, chunk, &written, nullptr))
                return Fail();
            // Advances by what was actually written, so a short write resumes from there.
            done += written;
        }
        return true;
    }

    bool Flush() {
        // With no write since the last flush, or no valid handle, there is nothing to do. This is
        // what makes Commit's flush free after SetTimesAndAttributes.
        if (m_flushed || !m_file.IsValid()) return true;
        if (!FlushFileBuffers(m_file.Get())) return Fail();
        m_flushed = true;
        return true;
    }

    std::wstring m_finalPath;
    std::wstring m_temporary;
    FileHandle m_file;
    bool m_flushed = true;  // nothing written yet
    bool m_committed = false;
    std::uint32_t m_error = 0;
};

}  // namespace

std::unique_ptr<OutputFile> StartOutputFile(const std::string& path) {
    // Only a name collision leads to another try. Any other error ends at once with null and its
    // code left in GetLastError.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring temporary = TemporaryBeside(path);
        // Shared with no one: nothing reads a half-written file, and no later run removes it
        // while this one writes.
        const HANDLE created =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The writer takes ownership of the handle.
        if (created != INVALID_HANDLE_VALUE) return std::make_unique<Win32OutputFile>(WidePath(path), temporary, created);
        if (!IsExistsError(GetLastError())) return nullptr;
    }
    // Every tried name was taken.
    return nullptr;
}

}  // namespace vormlift::win32
