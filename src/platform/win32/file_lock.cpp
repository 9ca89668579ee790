// Job-file locks on Windows: a byte-range lock far beyond the end of the file itself.
#include <windows.h>

#include "platform/file_lock.h"
#include "platform/win32/output_file.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

using win32::FileHandle;

// Byte-range locks on Windows are mandatory: a lock over the data would make every other
// read of the job file fail, the loader's own included. This byte lies beyond any real file.
constexpr DWORD kLockOffsetLow = 0;
constexpr DWORD kLockOffsetHigh = 0xFFFFFFFF;

// The system lets the lock go when the handle closes, or when the process ends.
class Win32FileLock : public FileLock {
public:
    explicit Win32FileLock(HANDLE handle) : m_handle(handle) {}

private:
    FileHandle m_handle;
};

class Win32FileLocker : public FileLocker {
public:
    Outcome Lock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
        lock.reset();
        // Full sharing: the lock keeps out a second run, never a reader, writer or remover.
        const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return Outcome::kUnlockable;
        auto held = std::make_unique<Win32FileLock>(handle);
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return Outcome::kUnlockable;
        }
        OVERLAPPED where{};
        where.Offset = kLockOffsetLow;
        where.OffsetHigh = kLockOffsetHigh;
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
            const DWORD error = GetLastError();
            return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Outcome::kBusy : Outcome::kUnlockable;
        }
        lock = std::move(held);
        return Outcome::kHeld;
    }
};

}  // namespace

std::unique_ptr<FileLocker> MakeFileLocker() { return std::make_unique<Win32FileLocker>(); }

}  // namespace vormlift
