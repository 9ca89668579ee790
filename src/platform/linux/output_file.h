#pragma once

// Files written on Linux that take their final name only when they are complete.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/file_system.h"
#include "platform/linux/descriptor.h"

namespace vormlift::posix {

/// True when unnamed files (O_TMPFILE) can be given a name: through /proc when linkat refuses
/// AT_EMPTY_PATH (before Linux 6.10 it needs a capability); without /proc, never.
bool CanNameUnnamedFiles();

/// Gives the unnamed file `fd` the name `path`, never replacing an entry. False with errno.
bool LinkUnnamed(int fd, const std::string& path);

/// Numbers the writes that end, so that one sync of a volume stands for every file whose last
/// write ended before the sync began: files written side by side and named one by one then
/// cost one sync per batch, not one per file.
class WriteLedger {
public:
    /// `sync` forces the volume of a descriptor onto the disk (syncfs); `syncOne` the data of
    /// that file alone, where the volume's sync fails (fdatasync). Both true on success.
    WriteLedger(std::function<bool(int fd)> sync, std::function<bool(int fd)> syncOne);
    /// Takes the number of a write that has just ended.
    std::uint64_t NoteWritten();
    /// Makes the data that the write numbered `written` left in `fd`, on the volume `volume`,
    /// durable: nothing when a sync of that volume began after that write, else one sync of
    /// it. False with errno on failure.
    bool MakeDurable(int fd, dev_t volume, std::uint64_t written);

private:
    std::function<bool(int)> m_sync;
    std::function<bool(int)> m_syncOne;
    std::atomic<std::uint64_t> m_ended{0};
    std::mutex m_mutex;  // one sync at a time: a commit that waited is mostly covered by then
    std::unordered_map<dev_t, std::uint64_t> m_syncBegunAt;  // per volume; guarded by m_mutex
};

/// The ledger of this process's files (syncfs, fdatasync).
WriteLedger& Writes();


/// Who the entry `status` describes is (see EntryIdentity).
EntryIdentity IdentityOf(const struct stat& status);

/// The directory that holds `path`: "." for a bare name.
std::string DirectoryOf(const std::string& path);
/// A fresh temporary name beside `path` for this process.
std::string TemporaryBeside(const std::string& path);
/// The process's umask, read without changing it where /proc allows. Read it before other
/// threads create files: without /proc it is read by setting it for a moment.
mode_t ReadUmask();

inline constexpr mode_t kPermissionBits = 0777;  // never set-user-ID, set-group-ID or sticky
inline constexpr int kNameAttempts = 100;        // fresh temporary names tried before giving up

/// Why the existing entry at `path` must not be replaced by a file (an errno): a directory, a
/// read-only file (no write bit for anyone: whoever asks, root too) or one this user may not
/// write. 0 when it may be replaced; a link is replaced, never written through.
int ReplaceRefusal(const std::string& path, const struct stat& existing);

/// A file that takes its final name at Commit.
class PosixOutputFile : public OutputFile {
public:
    /// An unnamed file (O_TMPFILE) when `temporary` is empty, else a file under that name
    /// beside `finalPath`. `mode` is the mode the file has now; `plainMode` the one it is to
    /// have when the caller gives no Unix mode; `umask` is taken from a Unix mode the caller gives.
    PosixOutputFile(std::string finalPath, std::string temporary, int fd, mode_t mode, mode_t plainMode,
                    mode_t umask);
    ~PosixOutputFile() override;

    int Get() const { return m_fd.Get(); }
    /// Notes that data were written through Get(): Commit makes them durable first.
    void NoteWrittenHere() { m_written = Writes().NoteWritten(); }
    bool Write(const void* data, std::size_t size) override;
    bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool hasUnixMode,
                               std::uint32_t unixMode) override;
    bool Commit() override { return CommitUnless(nullptr); }
    /// Commit, where `refuse` may give a reason (an errno) not to replace an existing entry
    /// before those of ReplaceRefusal; 0 lets it be replaced.
    bool CommitUnless(const std::function<int(const struct stat&)>& refuse);
    std::uint32_t Error() const override { return m_error; }
    std::optional<EntryIdentity> Identity() const override;

private:
    bool Fail(int error);
    void SetMode(mode_t mode);
    bool LinkUnnamedFile();

    std::string m_finalPath;
    std::string m_temporary;
    Descriptor m_fd;
    mode_t m_mode;
    mode_t m_plainMode;
    mode_t m_umask;
    std::uint64_t m_written = 0;  // the number of the last write; 0 when nothing was written
    std::uint64_t m_size = 0;     // the bytes written so far
    bool m_stamped = false;
    bool m_committed = false;
    std::uint32_t m_error = 0;
};

/// Starts a file that is to take the name `path`: unnamed (O_TMPFILE) where nothing has that
/// name (`exists` false) and the file system can, else under a temporary name beside it.
/// `mode` is the mode a named one is made with (less `umask`, the process's), `plainMode` the one
/// it gets at Commit. Null with errno set on failure.
std::unique_ptr<PosixOutputFile> StartOutputFile(const std::string& path, bool exists, mode_t mode, mode_t plainMode,
                                                 mode_t umask);

}  // namespace vormlift::posix
