#include "unzip/archive_unpacker.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "base/ordered_pipeline.h"
#include "base/path.h"
#include "base/text.h"
#include "platform/case_mapping.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "platform/path_style.h"
#include "report/progress.h"
#include "report/reporter.h"
#include "unzip/crc32.h"
#include "unzip/entry_name.h"
#include "unzip/unpack_failure.h"
#include "unzip/zip_exception.h"

namespace vormlift {

namespace {

// Output is gathered into blocks of this size before it goes to the file.
constexpr std::size_t kWriteBlockSize = 256 << 10;
// Entries begun and not yet final, at most: each may hold an open file.
constexpr std::size_t kMostPending = 512;
constexpr std::uint32_t kMadeOnUnix = 3;  // high byte of "version made by"
// Below this average size of its entries an archive is unpacked by one worker.
constexpr std::uint64_t kSmallEntryAverage = 2048;
// What the workers' whole-entry buffers take together at most: room for the entries of an
// application update, and for 150 MiB entries with two workers, within what a 32-bit process
// can spare.
constexpr std::uint64_t kWholeEntryBudget = sizeof(void*) >= 8 ? std::uint64_t{640} << 20 : std::uint64_t{192} << 20;
// A whole entry goes to the file in blocks of this size.
constexpr std::size_t kWholeWriteBlock = 8 << 20;

// A key under which two entry names that may name the same file compare equal: letters in
// lower case (non-ASCII ones too, as Windows compares names), both separators alike, no empty
// or "." parts, no dots or spaces at the end of a part (Windows drops them; a name of dots and
// spaces alone has the empty key, which leads every other). Names that merely look alike only
// wait for each other.
std::string NameKey(const std::string& entryName) {
    const std::string name = ToLower(entryName);
    std::string key;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        if (!part.empty()) key += '/' + part;
        start = end + 1;
    }
    return key;
}

}  // namespace

// One entry begun: the directories it made, and for a file entry its output file until the
// file takes its final name.
class ArchiveUnpacker::BegunEntry : public OrderedPipeline::Item {
public:
    BegunEntry(FileSystem& files, InputFile& archive, std::vector<Worker>& workers, std::uint32_t index,
               const ZipEntryInfo& info, std::string name)
        : name(std::move(name)), m_files(files), m_archive(archive), m_workers(workers), m_index(index), m_info(info) {}

    void Prepare(unsigned worker) noexcept override {
        try {
            Unpack(m_workers[worker]);
        } catch (const std::exception& failure) {
            // CZipException, FileError, std::invalid_argument (an entry date), std::bad_alloc
            Fail(failure);
        }
    }

    void TakeBack() noexcept override {
        output.reset();
        for (auto made = madeDirectories.rbegin(); made != madeDirectories.rend(); ++made)
            m_files.RemoveEmptyDirectory(*made);
    }

    /// Gives a file entry its final name, adding it to `tally`; false when the entry failed.
    bool Finish(ObjectTally& tally) {
        if (m_failed) return false;
        if (!output) return true;
        if (!output->Commit()) {
            Fail(FileError(path, output->Error()));
            output.reset();
            return false;
        }
        output.reset();
        ++tally.files;
        tally.bytes += m_info.m_nUncompressedSize;
        return true;
    }

    void Fail(const std::exception& failure) noexcept {
        m_failed = true;
        try {
            m_why = DescribeUnpackFailure(failure);
        } catch (const std::exception&) {
            // Out of memory for the words: the failure stands without them.
        }
    }
    bool Failed() const { return m_failed; }
    /// Why the entry failed, for the support log.
    const std::string& Why() const { return m_why; }
    std::uint32_t Index() const { return m_index; }

    const std::string name;  // as the archive names it
    std::string path;
    std::unique_ptr<OutputFile> output;        // a file entry's
    std::vector<std::string> madeDirectories;  // the directories this entry made, in order

private:
    // Writes the entry's data, times and attributes and tests its CRC-32. Throws on any failure.
    void Unpack(Worker& worker) {
        CUnzipFile& reader = *worker.reader;
        for (; worker.readerIndex < m_index; ++worker.readerIndex) {
            if (!reader.NextEntry()) throw CZipException(path, CZipException::kBadArchive);
        }
        if (!CopyStored(worker) && !UnpackWhole(worker)) Stream(worker);
        // Unix permission bits only when the archive was made on Unix and recorded some; a link's
        // bits say nothing about the file it is written as.
        const std::uint32_t unixMode = m_info.m_nExternalAttributes >> 16;
        const bool isLink = (unixMode & 0170000) == 0120000;
        const bool hasUnixMode = (m_info.m_nVersionMadeBy >> 8) == kMadeOnUnix && (unixMode & 0777) != 0 && !isLink;
        if (!output->SetTimesAndAttributes(m_info.m_nModificationTime, m_info.m_nExternalAttributes, hasUnixMode,
                                           unixMode))
            throw FileError(path, output->Error());
        // The CRC-32 test of a streamed entry, before the file takes its final name.
        worker.reader->CloseEntry();
    }

    // A stored entry whose data are as long as its bytes, read in blocks straight into the
    // block buffer, summed and written; false when it is to be streamed. A CRC-32 that differs
    // fails the entry as the stream's test does.
    bool CopyStored(Worker& worker) {
        if (!worker.whole || m_info.m_nMethod != CUnzipFile::kStored ||
            m_info.m_nCompressedSize != m_info.m_nUncompressedSize)
            return false;
        const ZipEntryData data = worker.reader->LocateEntryData();
        if (worker.block.size() < kWriteBlockSize) worker.block.resize(kWriteBlockSize);
        unsigned char* const block = worker.block.data();
        std::uint32_t crc = 0;
        for (std::uint64_t done = 0; done < data.size;) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kWriteBlockSize, data.size - done));
            // The data must lie inside the file; a short read can only mean it ends early.
            if (m_archive.ReadAt(data.position + done, block, count) != count)
                throw CZipException(path, CZipException::kBadArchive);
            crc = UpdateCrc32(crc, block, count);
            if (!output->Write(block, count)) throw FileError(path, output->Error());
            done += count;
        }
        if (crc != data.crc32) throw CZipException(path, CZipException::kBadCrc);
        return true;
    }

    // A deflated entry inflated in one call, its size and CRC-32 tested; false when it is to be
    // streamed instead: too large for the worker's buffers, or refused (the stream then fails
    // the same way).
    bool UnpackWhole(Worker& worker) {
        if (!worker.whole) return false;
        // Told by the central record first: an entry to be streamed has its local header read once.
        ZipEntryData recorded;
        recorded.method = m_info.m_nMethod;
        recorded.compressedSize = m_info.m_nCompressedSize;
        recorded.size = m_info.m_nUncompressedSize;
        if (!worker.whole->Fits(recorded)) return false;
        const ZipEntryData data = worker.reader->LocateEntryData();
        const unsigned char* const bytes = worker.whole->Inflate(m_archive, data);
        if (bytes == nullptr) return false;
        for (std::uint64_t done = 0; done < data.size;) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kWholeWriteBlock, data.size - done));
            if (!output->Write(bytes + done, count)) throw FileError(path, output->Error());
            done += count;
        }
        return true;
    }

    // Reads the entry in chunks from a stream, as many as its recorded size.
    void Stream(Worker& worker) {
        CUnzipFile& reader = *worker.reader;
        reader.OpenEntry();
        if (worker.block.empty()) worker.block.resize(kWriteBlockSize);
        unsigned char* const block = worker.block.data();
        std::size_t filled = 0;
        std::uint32_t got = 0;
        std::uint64_t total = 0;
        do {
            if (kWriteBlockSize - filled < CUnzipFile::kReadChunkSize) {
                if (!output->Write(block, filled)) throw FileError(path, output->Error());
                filled = 0;
            }
            got = reader.ReadEntry(block + filled);
            filled += got;
            total += got;
        } while (got == CUnzipFile::kReadChunkSize);
        if (filled != 0 && !output->Write(block, filled)) throw FileError(path, output->Error());
        // Deflate data that end before the recorded size escape the CRC-32 test: the file would
        // be cut short.
        if (total != m_info.m_nUncompressedSize) throw CZipException(path, CZipException::kSizeMismatch);
    }

    FileSystem& m_files;
    InputFile& m_archive;
    std::vector<Worker>& m_workers;
    const std::uint32_t m_index;
    const ZipEntryInfo m_info;
    bool m_failed = false;
    std::string m_why;
};

ArchiveUnpacker::ArchiveUnpacker(FileSystem& files, std::string source, std::string target, ProgressSink* progress,
                                 std::shared_ptr<InputFile> archive)
    : m_files(files),
      m_source(std::move(source)),
      m_target(std::move(target)),
      m_archive(std::move(archive)),
      m_progress(progress),
      m_wholeEntryBudget(kWholeEntryBudget) {}

ArchiveUnpacker::~ArchiveUnpacker() = default;

bool ArchiveUnpacker::Run(unsigned workers, bool oneForSmallEntries) {
    try {
        if (!m_archive) {
            m_archive = m_files.OpenForReading(m_source);
            if (!m_archive) {
                NoteFailure(0, "Archiv nicht geöffnet: Fehler " + FormatErrorCode(m_files.LastError()));
                return false;
            }
        }
        m_directory = std::make_unique<CUnzipFile>(m_files);
        m_directory->OpenArchive(m_archive, m_source);
        // Refused before anything is written: a directory that hides entries or lets them
        // share data, and data that cannot fit on the target's volume (unknown room: go on).
        const std::uint64_t declared = m_directory->CheckCentralDirectory();
        const std::optional<std::uint64_t> room = m_files.FreeSpace(m_target);
        if (room && declared > *room) {
            NoteFailure(0, "zu wenig freier Speicherplatz: " + std::to_string(declared) + " Bytes nötig, " +
                        std::to_string(*room) + " Bytes frei");
            return false;
        }
        // Entries this small cost more to hand from worker to worker than inflating them
        // side by side saves (measured with bench/unzip.sh).
        if (oneForSmallEntries && declared / std::max(m_directory->EntryCount(), 1u) < kSmallEntryAverage) workers = 1;
        // Each worker walks with a reader of its own, all reading the one open archive by
        // position.
        const unsigned readers = std::min(std::max(workers, 1u), std::max(m_directory->EntryCount(), 1u));
        for (unsigned i = 0; i < readers; ++i) {
            Worker& worker = m_workers.emplace_back();
            worker.reader = std::make_unique<CUnzipFile>(m_files);
            worker.reader->OpenArchive(m_archive, m_source);
            if (m_wholeEntryBudget > 0)
                worker.whole = std::make_unique<WholeEntryInflater>(m_wholeEntryBudget / readers);
        }
    } catch (const std::exception& failure) {
        NoteFailure(0, DescribeUnpackFailure(failure));
        return false;
    }
    if (m_progress != nullptr) m_progress->BeginObject(m_source, m_directory->EntryCount());
    bool complete = true;
    {
        OrderedPipeline pipeline(static_cast<unsigned>(m_workers.size()) - 1);
        for (std::uint32_t index = 0; complete; ++index) {
            bool more = true;
            try {
                more = index == 0 ? m_directory->EntryCount() > 0 : m_directory->NextEntry();
            } catch (const std::exception& failure) {
                NoteFailure(index, "nach Eintrag " + std::to_string(index) + ": " + DescribeUnpackFailure(failure));
                complete = false;
                break;
            }
            if (!more) break;
            // Files take their names in batches: one sync covers many of them.
            if (pipeline.Pending() >= kMostPending) complete = FinishOldest(pipeline, kMostPending / 2);
            complete = complete && Begin(pipeline, index);
        }
        // The entries before a failure keep their final names; what later ones began goes.
        if (!FinishOldest(pipeline, pipeline.Pending())) complete = false;
    }
    m_workers.clear();
    m_directory.reset();
    m_archive.reset();
    if (m_cancelled) throw RunCancelled{};
    return complete;
}

bool ArchiveUnpacker::Begin(OrderedPipeline& pipeline, std::uint32_t index) {
    std::unique_ptr<BegunEntry> entry;
    std::string entryName;
    try {
        ZipEntryInfo info;
        std::vector<char> name(m_directory->CurrentEntryInfo().m_nNameLength + 1, '\0');
        m_directory->GetEntryInfo(info, name.data(), name.size());
        // Up to the first zero byte, as the name is used; the refusal looks at the name as it
        // will be written.
        entryName = EntryNameAsUtf8(std::string(name.data()), (info.m_nFlags & kUtf8NameFlag) != 0);
        if (m_progress != nullptr && !m_progress->AtFile(entryName, index)) {
            m_cancelled = true;
            return false;
        }
        if (!IsSafeEntryName(entryName)) throw CZipException(m_source, CZipException::kNameRefused);
        // Unpacking one by one, this entry would find every earlier file under its final name:
        // a directory or file of the same name, or a path through it, must wait until those
        // files have it (a new file appears only at its finish). The permission bits of an
        // earlier file decide whether a later one may replace it.
        const std::string nameKey = NameKey(entryName);
        if (EarlierFilePending(nameKey) && !FinishOldest(pipeline, pipeline.Pending())) return false;
        entry = std::make_unique<BegunEntry>(m_files, *m_archive, m_workers, index, info, entryName);
        const std::string relative = EntryPath(entryName, kPathSeparator);
        MakeParentDirectories(relative, entry->madeDirectories);
        if (NamesDirectory(entryName)) {
            if (!relative.empty()) {
                const std::string directory = m_target + relative;
                // It may exist already, or a file may stand there (entries in it then fail);
                // only one this entry made is taken back after a failure.
                if (m_files.MakeDirectory(directory)) {
                    entry->madeDirectories.push_back(directory);
                    m_readyDirectories.insert(directory);
                }
            }
            m_pendingKeys.emplace_back();
            pipeline.Add(std::move(entry), false);
            return true;
        }
        entry->path = m_target + relative;
        // A name of separators and "." parts alone names the target itself.
        if (relative.empty()) throw FileError(entry->path, kInvalidArgumentError);
        entry->output = m_files.CreateOutputFile(entry->path);
        if (!entry->output) throw FileError(entry->path, m_files.LastError());
        m_pendingKeys.emplace_back(nameKey);
        const BegunEntry& begun = *entry;
        pipeline.Add(std::move(entry));
        if (pipeline.Workers() > 1) {
            pipeline.Wake();
            return true;
        }
        // Alone, an entry is unpacked as soon as it is begun: nothing is begun after a failure.
        pipeline.PrepareWaiting();
        return !begun.Failed();
    } catch (const std::exception& failure) {
        NoteFailure(index, (entryName.empty() ? "Eintrag " + std::to_string(index + 1) : "Eintrag '" + entryName + "'") + ": " +
                    DescribeUnpackFailure(failure));
        // What the entry made is taken back with the entries after the failure.
        if (entry) {
            entry->Fail(failure);
            m_pendingKeys.emplace_back();
            pipeline.Add(std::move(entry), false);
        }
        return false;
    }
}

void ArchiveUnpacker::NoteFailure(std::uint32_t index, const std::string& why) {
    // Entries fail side by side: the one first in the archive is the one the result stands for.
    if (m_failure.empty() || index < m_failureIndex) {
        m_failure = why;
        m_failureIndex = index;
    }
}

bool ArchiveUnpacker::EarlierFilePending(const std::string& nameKey) const {
    for (const std::optional<std::string>& fileKey : m_pendingKeys) {
        if (!fileKey) continue;
        const std::string& file = *fileKey;
        if (nameKey.compare(0, file.size(), file) != 0) continue;
        // The same name, or a path that passes through the file's name.
        if (nameKey.size() == file.size() || nameKey[file.size()] == '/') return true;
    }
    return false;
}

void ArchiveUnpacker::MakeParentDirectories(const std::string& relative, std::vector<std::string>& made) {
    const std::string folder = ParentPath(relative, kPathSeparator);
    if (folder.empty()) return;
    // A file or a link standing where a directory must be fails the entry: it would land in
    // the file's place or wherever the link points.
    DirectoryChain chain = CreateDirectoryChain(m_files, m_target + folder,
                                              {&m_readyDirectories, m_target.size(), false});
    made.insert(made.end(), chain.made.begin(), chain.made.end());
    if (!chain.failed.empty()) throw FileError(chain.failed, chain.error);
}

bool ArchiveUnpacker::FinishOldest(OrderedPipeline& pipeline, std::size_t count) {
    // The batch is what is begun: the same files take their names together in every run.
    pipeline.AwaitAllPrepared();
    for (std::size_t i = 0; i < count && pipeline.Pending() > 0; ++i) {
        // A failed entry stays: it is taken back with everything after it.
        BegunEntry& entry = static_cast<BegunEntry&>(pipeline.Next());
        if (!entry.Finish(m_tally)) {
            NoteFailure(entry.Index(), "Eintrag '" + entry.name + "': " + entry.Why());
            return false;
        }
        pipeline.FinishNext();
        m_pendingKeys.pop_front();
    }
    return true;
}

}  // namespace vormlift
