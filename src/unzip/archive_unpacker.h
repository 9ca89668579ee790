#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/object_tally.h"
#include "unzip/unzip_file.h"

namespace vormlift {

class FileSystem;
class OutputFile;
class ProgressSink;

/// Unpacks one archive with one or more workers, keeping the result of unpacking entry after
/// entry (see UnzipArchive). First the whole central directory is tested and the declared
/// sizes are held against the free space. Entries are claimed in archive order under one
/// lock: the claim reads the central record, checks the name, waits for an earlier file of
/// the same name (or one the path passes through) to take its final name, then makes the
/// directory or creates the output file.
/// The data are then unpacked outside the lock, side by side with other entries, and the
/// files take their final names in archive order as the entries before them are done. After
/// the first failure nothing more is claimed; what later entries had begun is taken back.
class ArchiveUnpacker {
public:
    /// `target` ends with a separator. `progress`, when given, hears of the entries the
    /// caller's thread claims.
    ArchiveUnpacker(FileSystem& files, std::string source, std::string target, ProgressSink* progress = nullptr);
    ~ArchiveUnpacker();

    /// Unpacks the archive with up to `workers` threads, the caller's among them; with one
    /// alone when `oneForSmallEntries` and its entries average less than 2 KiB. True when
    /// every entry was unpacked. Throws RunCancelled, after taking back as after a failure,
    /// when the progress window asks to stop.
    bool Run(unsigned workers, bool oneForSmallEntries = false);

    /// The files that took their final names, and their bytes.
    const ObjectTally& Tally() const { return m_tally; }

private:
    // An entry claimed and not yet final, in archive order.
    struct Pending {
        enum class State { kUnpacking, kDone, kFailed } state = State::kUnpacking;
        std::unique_ptr<OutputFile> output;  // a done file entry's, until its final name
        std::vector<std::string> madeDirectories;  // the directories this entry made, in order
        std::optional<std::string> fileKey;  // a file entry's name as NameKey gives it (may be empty)
        std::uint64_t bytes = 0;             // a done file entry's size
    };
    // A file entry handed to a worker.
    struct Claim {
        std::uint32_t index = 0;
        ZipEntryInfo info;
        std::string path;
        std::unique_ptr<OutputFile> output;
    };
    // What one worker keeps from entry to entry.
    struct Worker {
        explicit Worker(FileSystem& files) : reader(files) {}
        CUnzipFile reader;
        std::uint32_t readerIndex = 0;
        std::vector<unsigned char> block;
    };

    void Work() noexcept;
    /// Claims entries up to the next file entry; false when there is nothing more to claim.
    bool ClaimNext(std::unique_lock<std::mutex>& lock, Claim& claim);
    /// Whether a file entry before `index` is not final yet whose name is `nameKey` or a
    /// leading part of it (the entry's path passes through that file).
    bool EarlierFilePending(const std::string& nameKey, std::uint32_t index) const;
    /// Makes every directory on the way to `relative` (a path below the target, the platform's
    /// separators) that is not there, recording those it made in `slot`. Throws FileError when
    /// a file or a link stands where a directory must be.
    void MakeParentDirectories(const std::string& relative, Pending& slot);
    /// Writes the claimed entry's data, times and attributes and tests its CRC-32. Throws on
    /// any failure.
    void Unpack(Worker& worker, Claim& claim);
    void Finish(Claim& claim, bool unpacked);
    /// Gives the done entries at the front their final names.
    void CommitInOrder();
    void StopClaims(bool failed);
    /// Takes back every entry still pending, the latest first.
    void TakeBackPending();

    FileSystem& m_files;
    ObjectTally m_tally;
    const std::string m_strSource;
    const std::string m_strTarget;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<CUnzipFile> m_pDirectory;  // walks the central directory for the claims
    std::uint32_t m_nNextClaim = 0;
    std::uint32_t m_nFirstPending = 0;  // the index of m_pending.front()
    std::deque<Pending> m_pending;
    std::set<std::string> m_readyDirectories;  // directories known to stand inside the target
    bool m_bClaiming = false;  // a claim waits, with the lock let go, for an earlier file of its name
    bool m_bClaimsStopped = false;
    bool m_bFailed = false;
    ProgressSink* m_pProgress;
    std::thread::id m_progressThread;  // the caller's: the only one that tells the progress
    bool m_bCancelled = false;
};

}  // namespace vormlift
