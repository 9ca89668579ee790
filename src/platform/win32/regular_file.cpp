/*
 * Opens an existing disk file for reading and hands it out as an InputFile that reads at given
 * offsets. OpenRegularFile opens the path with read sharing only, refuses handles that are not
 * disk files, takes the size once and passes the handle to Win32InputFile. On any failure it
 * returns null with a Windows error code in `error`. ReadAt then fills the caller's buffer in a
 * loop, giving each ReadFile call its own offset.
 */
#include <windows.h>

#include <algorithm>

#include "platform/regular_file.h"
#include "platform/win32/file_handle.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

// A file opened for reading at given offsets, closed by the destructor.
class Win32InputFile : public InputFile {
public:
    Win32InputFile(std::string path, HANDLE handle, std::uint64_t size)
        : m_path(std::move(path)), m_file(handle), m_size(size) {}
    Win32InputFile(const Win32InputFile&) = delete;
    Win32InputFile& operator=(const Win32InputFile&) = delete;

    std::uint64_t Size() const override { return m_size; }

    // Reads up to `count` bytes from `offset` and returns how many arrived. Fewer come back only
    // at the end of the file; other read errors throw FileError naming the path.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            OVERLAPPED position = {};
            const std::uint64_t at = offset + done;
            position.Offset = static_cast<DWORD>(at);
            position.OffsetHigh = static_cast<DWORD>(at >> 32);
            // Capped at 1 GiB so each call's count fits a DWORD: a 3 GiB request takes three
            // calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(m_file.Get(), static_cast<char*>(buffer) + done, chunk, &got, &position)) {
                const DWORD error = GetLastError();
                // The end of the file, reported as an error or as zero bytes read, ends the loop
                // with the bytes gathered so far.
                if (error == ERROR_HANDLE_EOF) break;
                throw FileError(m_path, error);
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

private:
    std::string m_path;
    win32::FileHandle m_file;
    std::uint64_t m_size;
};

}  // namespace

std::unique_ptr<InputFile> OpenRegularFile(const std::string& path, std::uint32_t& error) {
    // Sharing for reading only: what is read later through the path is what was checked.
    win32::FileHandle handle(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) {
        error = GetLastError();
        return nullptr;
    }
    // A device name (CON, NUL, COM1, \\.\pipe\...) opens the device in any folder.
    LARGE_INTEGER size;
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (!GetFileSizeEx(handle.Get(), &size)) {
        error = GetLastError();
        return nullptr;
    }
    // The size is taken once here and never refreshed, so Size reports the file as it was when
    // opened.
    return std::make_unique<Win32InputFile>(path, handle.Release(), static_cast<std::uint64_t>(size.QuadPart));
}

}  // namespace vormlift
