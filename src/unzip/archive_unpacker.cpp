#include "unzip/archive_unpacker.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/text.h"
#include "platform/case_mapping.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "report/progress.h"
#include "report/reporter.h"
#include "unzip/entry_name.h"
#include "unzip/zip_exception.h"

namespace vormlift {

namespace {

// Output is gathered into blocks of this size before it goes to the file.
constexpr std::size_t kWriteBlockSize = 256 << 10;
// Entries claimed and not yet final, at most: each may hold an open file.
constexpr std::size_t kMostPending = 512;
constexpr std::uint32_t kMadeOnUnix = 3;  // high byte of "version made by"
// Below this average size of its entries an archive is unpacked by one worker.
constexpr std::uint64_t kSmallEntryAverage = 2048;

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

ArchiveUnpacker::ArchiveUnpacker(FileSystem& files, std::string source, std::string target, ProgressSink* progress)
    : m_files(files),
      m_strSource(std::move(source)),
      m_strTarget(std::move(target)),
      m_pProgress(progress),
      m_progressThread(std::this_thread::get_id()) {}

ArchiveUnpacker::~ArchiveUnpacker() = default;

bool ArchiveUnpacker::Run(unsigned workers, bool oneForSmallEntries) {
    try {
        m_pDirectory = std::make_unique<CUnzipFile>(m_files);
        m_pDirectory->OpenArchive(m_strSource);
        // Refused before anything is written: a directory that hides entries or lets them
        // share data, and data that cannot fit on the target's volume (unknown room: go on).
        const std::uint64_t declared = m_pDirectory->CheckCentralDirectory();
        const std::optional<std::uint64_t> room = m_files.FreeSpace(m_strTarget);
        if (room && declared > *room) return false;
        // Entries this small cost more to hand from worker to worker than inflating them
        // side by side saves (measured with bench/unzip.sh).
        if (oneForSmallEntries && declared / std::max(m_pDirectory->EntryCount(), 1u) < kSmallEntryAverage) workers = 1;
    } catch (const std::exception&) {
        return false;
    }
    if (m_pProgress != nullptr) m_pProgress->BeginObject(m_strSource, m_pDirectory->EntryCount());
    const unsigned helpers = std::min(workers, std::max(m_pDirectory->EntryCount(), 1u)) - 1;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(&ArchiveUnpacker::Work, this);
        } catch (const std::system_error&) {
            break;  // fewer workers do the same work
        }
    }
    Work();
    for (std::thread& thread : threads) thread.join();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        CommitInOrder();  // claims have stopped: the last batch
    }
    TakeBackPending();
    m_pDirectory.reset();
    if (m_bCancelled) throw RunCancelled{};
    return !m_bFailed;
}

void ArchiveUnpacker::Work() noexcept {
    Worker worker(m_files);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Claim claim;
        if (!ClaimNext(lock, claim)) return;
        bool unpacked = false;
        try {
            // The worker's own reader: the file system is asked under the lock only.
            if (!worker.reader.IsArchiveOpen()) worker.reader.OpenArchive(m_strSource);
            lock.unlock();
            Unpack(worker, claim);
            unpacked = true;
        } catch (const std::exception&) {
            // CZipException, FileError, std::invalid_argument (an entry date), std::bad_alloc
        }
        if (!lock.owns_lock()) lock.lock();
        Finish(claim, unpacked);
    }
}

bool ArchiveUnpacker::ClaimNext(std::unique_lock<std::mutex>& lock, Claim& claim) {
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_bClaimsStopped || (!m_bClaiming && m_pending.size() < kMostPending);
        });
        if (m_bClaimsStopped) return false;
        Pending* slot = nullptr;
        try {
            if (m_nNextClaim > 0 && !m_pDirectory->NextEntry()) {
                StopClaims(false);  // every entry is claimed
                return false;
            }
            const std::uint32_t index = m_nNextClaim++;
            slot = &m_pending.emplace_back();
            ZipEntryInfo info;
            std::vector<char> name(m_pDirectory->CurrentEntryInfo().m_nNameLength + 1, '\0');
            m_pDirectory->GetEntryInfo(info, name.data(), name.size());
            // Up to the first zero byte, as the name is used; the refusal looks at the name as
            // it will be written.
            const std::string entryName =
                EntryNameAsUtf8(std::string(name.data()), (info.m_nFlags & kUtf8NameFlag) != 0);
            // The progress window is the caller's thread's: only its claims tell it.
            if (m_pProgress != nullptr && std::this_thread::get_id() == m_progressThread &&
                !m_pProgress->AtFile(entryName, index)) {
                m_bCancelled = true;
                slot->state = Pending::State::kFailed;  // nothing of it was made: taken back with the rest
                StopClaims(true);
                return false;
            }
            if (!IsSafeEntryName(entryName)) throw CZipException(m_strSource, CZipException::kBadArchive);
            // Unpacking one by one, this entry would find every earlier file under its final
            // name: a directory or file of the same name, or a path through it, must wait until
            // those files have it (a new file appears only at its commit). The permission bits
            // of an earlier file decide whether a later one may replace it.
            const std::string nameKey = NameKey(entryName);
            if (EarlierFilePending(nameKey, index)) {
                m_bClaiming = true;  // no other claim may overtake this one meanwhile
                CommitInOrder();     // those held back for a batch included
                m_changed.wait(lock, [&] { return m_bClaimsStopped || !EarlierFilePending(nameKey, index); });
                m_bClaiming = false;
                m_changed.notify_all();
                if (m_bClaimsStopped) return false;  // behind a failure: taken back with the rest
            }
            const std::string relative = EntryPath(entryName, kPathSeparator);
            MakeParentDirectories(relative, *slot);
            if (NamesDirectory(entryName)) {
                if (!relative.empty()) {
                    const std::string directory = m_strTarget + relative;
                    // It may exist already, or a file may stand there (entries in it then fail);
                    // only one this entry made is taken back after a failure.
                    if (m_files.MakeDirectory(directory)) {
                        slot->madeDirectories.push_back(directory);
                        m_readyDirectories.insert(directory);
                    }
                }
                slot->state = Pending::State::kDone;
                CommitInOrder();
                continue;
            }
            claim.index = index;
            claim.info = info;
            claim.path = m_strTarget + relative;
            // A name of separators and "." parts alone names the target itself.
            if (relative.empty()) throw FileError(claim.path, kInvalidArgumentError);
            slot->fileKey = nameKey;
            claim.output = m_files.CreateOutputFile(claim.path);
            if (!claim.output) throw FileError(claim.path, m_files.LastError());
            return true;
        } catch (const std::exception&) {
            // The entry failed before any of it was made: the entries before it carry on.
            if (slot != nullptr) slot->state = Pending::State::kFailed;
            StopClaims(true);
            return false;
        }
    }
}

bool ArchiveUnpacker::EarlierFilePending(const std::string& nameKey, std::uint32_t index) const {
    for (std::uint32_t at = m_nFirstPending; at < index; ++at) {
        const std::optional<std::string>& fileKey = m_pending[at - m_nFirstPending].fileKey;
        if (!fileKey) continue;
        const std::string& file = *fileKey;
        if (nameKey.compare(0, file.size(), file) != 0) continue;
        // The same name, or a path that passes through the file's name.
        if (nameKey.size() == file.size() || nameKey[file.size()] == '/') return true;
    }
    return false;
}

void ArchiveUnpacker::MakeParentDirectories(const std::string& relative, Pending& slot) {
    for (std::size_t end = relative.find(kPathSeparator); end != std::string::npos;
         end = relative.find(kPathSeparator, end + 1)) {
        const std::string directory = m_strTarget + relative.substr(0, end);
        if (m_readyDirectories.count(directory) != 0) continue;
        if (m_files.MakeDirectory(directory)) {
            slot.madeDirectories.push_back(directory);
        } else {
            const std::uint32_t error = m_files.LastError();
            // "Exists" is no failure when a directory stands there; a file or a link is: the
            // entry would land in it or wherever the link points.
            const SearchResult found = m_files.Find(directory);
            const bool isDirectory =
                found.entries.size() == 1 && found.entries.front().isDirectory && !found.entries.front().isLink;
            if (!isDirectory) throw FileError(directory, error);
        }
        m_readyDirectories.insert(directory);
    }
}

void ArchiveUnpacker::Unpack(Worker& worker, Claim& claim) {
    CUnzipFile& reader = worker.reader;
    for (; worker.readerIndex < claim.index; ++worker.readerIndex) {
        if (!reader.NextEntry()) throw CZipException(m_strSource, CZipException::kBadArchive);
    }
    reader.OpenEntry();
    if (worker.block.empty()) worker.block.resize(kWriteBlockSize);
    unsigned char* const block = worker.block.data();
    OutputFile& output = *claim.output;
    std::size_t filled = 0;
    std::uint32_t got = 0;
    std::uint64_t total = 0;
    do {
        if (kWriteBlockSize - filled < CUnzipFile::kReadChunkSize) {
            if (!output.Write(block, filled)) throw FileError(claim.path, output.Error());
            filled = 0;
        }
        got = reader.ReadEntry(block + filled);
        filled += got;
        total += got;
    } while (got == CUnzipFile::kReadChunkSize);
    if (filled != 0 && !output.Write(block, filled)) throw FileError(claim.path, output.Error());
    // Deflate data that end before the recorded size escape the CRC-32 test: the file would
    // be cut short.
    const ZipEntryInfo& info = claim.info;
    if (total != info.m_nUncompressedSize) throw CZipException(m_strSource, CZipException::kBadArchive);

    // Unix permission bits only when the archive was made on Unix and recorded some; a link's
    // bits say nothing about the file it is written as.
    const std::uint32_t unixMode = info.m_nExternalAttributes >> 16;
    const bool isLink = (unixMode & 0170000) == 0120000;
    const bool hasUnixMode = (info.m_nVersionMadeBy >> 8) == kMadeOnUnix && (unixMode & 0777) != 0 && !isLink;
    if (!output.SetTimesAndAttributes(info.m_nModificationTime, info.m_nExternalAttributes, hasUnixMode, unixMode))
        throw FileError(claim.path, output.Error());
    reader.CloseEntry();  // the CRC-32 test, before the file takes its final name
}

void ArchiveUnpacker::Finish(Claim& claim, bool unpacked) {
    Pending& pending = m_pending[claim.index - m_nFirstPending];
    if (unpacked) {
        pending.output = std::move(claim.output);
        pending.bytes = claim.info.m_nUncompressedSize;
        pending.state = Pending::State::kDone;
    } else {
        claim.output.reset();  // given up
        pending.state = Pending::State::kFailed;
        StopClaims(true);
    }
    CommitInOrder();
}

void ArchiveUnpacker::CommitInOrder() {
    // A file's data are synced before it takes its name, and one sync covers every file written
    // before it: files are named in batches, when the window is full, when a claim waits for
    // an earlier name, or at the end.
    const bool batchReady = m_bClaimsStopped || m_bClaiming || m_pending.size() >= kMostPending;
    while (!m_pending.empty() && m_pending.front().state == Pending::State::kDone) {
        Pending& front = m_pending.front();
        if (front.output && !batchReady) break;
        if (front.output && !front.output->Commit()) {
            front.output.reset();
            front.state = Pending::State::kFailed;
            StopClaims(true);
            break;
        }
        if (front.output) {
            ++m_tally.files;
            m_tally.bytes += front.bytes;
        }
        m_pending.pop_front();
        ++m_nFirstPending;
    }
    m_changed.notify_all();
}

void ArchiveUnpacker::StopClaims(bool failed) {
    m_bClaimsStopped = true;
    m_bFailed = m_bFailed || failed;
    m_changed.notify_all();
}

void ArchiveUnpacker::TakeBackPending() {
    // Only entries behind a failure are still pending; what they made goes, the latest first.
    while (!m_pending.empty()) {
        Pending& last = m_pending.back();
        last.output.reset();
        for (auto made = last.madeDirectories.rbegin(); made != last.madeDirectories.rend(); ++made) {
            m_files.RemoveEmptyDirectory(*made);
        }
        m_pending.pop_back();
    }
}

}  // namespace vormlift
