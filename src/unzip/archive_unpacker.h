#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "report/object_tally.h"
#include "unzip/unzip_file.h"
#include "unzip/whole_entry_inflater.h"

namespace vormlift {

class FileSystem;
class InputFile;
class OrderedPipeline;
class ProgressSink;

/// Unpacks one archive with one or more workers, keeping the result of unpacking entry after
/// entry (see UnzipArchive). First the whole central directory is tested and the declared
/// sizes are held against the free space. Entries are begun in archive order on the caller's
/// thread: the central record is read, the name checked, an earlier file of the same name
/// (or one the path passes through) given its final name, then the directory made or the
/// output file created. The data are unpacked side by side, and the files take their final
/// names in archive order. After the first failure nothing more is begun; what later entries
/// had begun is taken back.
class ArchiveUnpacker {
public:
    /// `target` ends with a separator. `progress`, when given, hears of every entry begun.
    /// `archive`, when given, is `source` opened already: it is read instead of opening it.
    ArchiveUnpacker(FileSystem& files, std::string source, std::string target, ProgressSink* progress = nullptr,
                    std::shared_ptr<InputFile> archive = nullptr);
    ~ArchiveUnpacker();

    /// The bytes the workers' whole-entry buffers may take together (64-bit: 640 MiB, 32-bit:
    /// 192 MiB): a deflated entry whose data and bytes fit a worker's share is inflated whole,
    /// any other entry streamed. 0 streams every entry, stored ones too (else copied in
    /// blocks). Before Run.
    void SetWholeEntryBudget(std::uint64_t bytes) { m_wholeEntryBudget = bytes; }

    /// Unpacks the archive with up to `workers` threads, the caller's among them; with one
    /// alone when `oneForSmallEntries` and its entries average less than 2 KiB. True when
    /// every entry was unpacked. Throws RunCancelled, after taking back as after a failure,
    /// when the progress window asks to stop.
    bool Run(unsigned workers, bool oneForSmallEntries = false);

    /// The files that took their final names, and their bytes.
    const ObjectTally& Tally() const { return m_tally; }

    /// Why Run failed, for the support log: the entry and the cause; empty after success or a
    /// cancel.
    const std::string& Failure() const { return m_failure; }

private:
    class BegunEntry;
    // What one worker keeps from entry to entry: its reader walks ahead to the entries it gets.
    struct Worker {
        std::unique_ptr<CUnzipFile> reader;
        std::uint32_t readerIndex = 0;
        std::vector<unsigned char> block;
        std::unique_ptr<WholeEntryInflater> whole;  // null: every entry streamed
    };

    /// Begins the current entry of the central directory as entry `index`; false after a
    /// failure or a cancel, when nothing more may be begun.
    bool Begin(OrderedPipeline& pipeline, std::uint32_t index);
    /// Whether a file entry not final yet is named `nameKey` or a leading part of it (the
    /// entry's path passes through that file).
    bool EarlierFilePending(const std::string& nameKey) const;
    /// Makes every directory on the way to `relative` (a path below the target, the platform's
    /// separators) that is not there, adding those it made to `made`. Throws FileError when a
    /// file or a link stands where a directory must be.
    void MakeParentDirectories(const std::string& relative, std::vector<std::string>& made);
    /// Gives the oldest `count` begun entries their final names, in archive order; false at
    /// the first that failed.
    bool FinishOldest(OrderedPipeline& pipeline, std::size_t count);
    /// Keeps `why` as the failure of the entry numbered `index` (0 also for the archive as a
    /// whole), unless an entry before it failed too.
    void NoteFailure(std::uint32_t index, const std::string& why);

    FileSystem& m_files;
    ObjectTally m_tally;
    const std::string m_source;
    const std::string m_target;
    std::shared_ptr<InputFile> m_archive;        // opened once: every reader reads this one file
    std::unique_ptr<CUnzipFile> m_directory;     // walks the central directory for the beginnings
    std::vector<Worker> m_workers;
    std::deque<std::optional<std::string>> m_pendingKeys;  // the begun entries' file names as NameKey gives them
    std::unordered_set<std::string> m_readyDirectories;  // directories known to stand inside the target
    ProgressSink* m_progress;
    std::uint64_t m_wholeEntryBudget;
    bool m_cancelled = false;
    std::string m_failure;
    std::uint32_t m_failureIndex = 0;
};

}  // namespace vormlift
