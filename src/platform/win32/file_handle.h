#pragma once

#include <windows.h>

namespace vormlift::win32 {

/// Owns a Win32 file handle.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : m_handle(other.Release()) {}
    HANDLE Get() const { return m_handle; }
    /// Gives the handle up to the caller, who closes it.
    HANDLE Release() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    /// False when closing fails (written data may be lost).
    bool Close() {
        const bool ok = !IsValid() || CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_handle;
};

}  // namespace vormlift::win32
