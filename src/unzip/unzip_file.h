#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "unzip/dos_date_time.h"
#include "unzip/zu_base_file.h"

namespace vormlift {

class FileSystem;
class InputFile;

/// One entry as its central-directory record describes it.
struct ZipEntryInfo {
    std::uint32_t m_nVersionMadeBy = 0;
    std::uint32_t m_nVersionNeeded = 0;
    std::uint32_t m_nFlags = 0;
    std::uint32_t m_nMethod = 0;
    std::uint32_t m_nDosDateTime = 0;  ///< time in the low 16 bits, date in the high 16 bits
    std::uint32_t m_nCrc32 = 0;
    std::uint64_t m_nCompressedSize = 0;    ///< from the ZIP64 extra field where the record says so
    std::uint64_t m_nUncompressedSize = 0;  ///< likewise
    std::uint32_t m_nNameLength = 0;
    std::uint32_t m_nExtraLength = 0;
    std::uint32_t m_nCommentLength = 0;
    std::uint32_t m_nDiskNumberStart = 0;
    std::uint32_t m_nInternalAttributes = 0;
    std::uint32_t m_nExternalAttributes = 0;
    std::int64_t m_nModificationTime = 0;  ///< the DOS date and time as local time, seconds since 1970
};

/// Where an entry's data lie in the archive file, as its local header and central record agree.
struct ZipEntryData {
    std::uint64_t position = 0;        ///< file position of the first data byte
    std::uint64_t compressedSize = 0;  ///< bytes of data in the file
    std::uint64_t size = 0;            ///< bytes they unpack to
    std::uint32_t method = 0;          ///< CUnzipFile::kStored or CUnzipFile::kDeflated
    std::uint32_t crc32 = 0;           ///< of the unpacked bytes
};

/// Reads ZIP archives (stored and deflated entries, ZIP64 end records and extra fields, no
/// encryption, one disk).
/// Every failure is thrown: CZipException for the archive's content, FileError for the
/// archive file, std::invalid_argument for an entry date that cannot be converted.
/// After an exception the object is only fit for destruction, which releases everything.
class CUnzipFile : public CZUBaseFile {
public:
    /// Largest number of bytes one ReadEntry call delivers.
    static constexpr std::uint32_t kReadChunkSize = 512;
    /// The compression methods read.
    static constexpr std::uint32_t kStored = 0;
    static constexpr std::uint32_t kDeflated = 8;

    /// The archive will be opened through `fileSystem`, which must outlive the reader.
    explicit CUnzipFile(FileSystem& fileSystem);
    /// Releases an open entry without a CRC test, every tracked block, and the file.
    ~CUnzipFile() override;

    /// Opens the archive, finds its end record and makes the first entry current (none in an
    /// archive without entries). Does nothing when an archive is open already. Throws
    /// FileError when the file cannot be opened; on any failure the archive is left closed.
    void OpenArchive(const std::string& path);
    /// The same with the archive `file` opened already (named `path` in failures): several
    /// readers may share one file, each on its own thread, as its reads are positional.
    void OpenArchive(std::shared_ptr<InputFile> file, const std::string& path);
    /// Makes the first entry current.
    void FirstEntry();
    /// Makes the next entry current; false (and no change) after the last entry or
    /// when no entry is current.
    bool NextEntry();
    /// Fills `info` from the current entry's central record. With a name buffer of
    /// `nameSize` bytes the name is copied too: zero-terminated when it is shorter than
    /// the buffer, else cut to `nameSize` bytes without terminator.
    void GetEntryInfo(ZipEntryInfo& info, char* name = nullptr, std::size_t nameSize = 0);
    /// Walks the whole central directory once, leaving the current entry as it is, and tests
    /// what the walk entry by entry finds only part-way or not at all: the directory holds
    /// exactly the end record's number of records and ends where its size says; each entry
    /// occupies its local header, the name and extra field as that header gives their lengths,
    /// and its compressed data, from its local header offset; no two entries overlap and none
    /// reaches into the central directory.
    /// Returns the sum of the entries' uncompressed sizes. kBadArchive when a test fails,
    /// kNoEntry when no archive is open.
    std::uint64_t CheckCentralDirectory();
    /// The current entry as read by FirstEntry or NextEntry.
    const ZipEntryInfo& CurrentEntryInfo() const { return m_entryInfo; }
    std::uint32_t EntryCount() const { return m_nEntryCount; }
    bool IsArchiveOpen() const { return m_file != nullptr; }

    /// Tests the current entry's local header as OpenEntry does, with the same failures, and
    /// tells where its data lie; opens nothing.
    ZipEntryData LocateEntryData();
    /// Opens the current entry for reading, after closing a still open one (with its CRC
    /// test). kNoEntry when no entry is current, kBadArchive when the local header disagrees
    /// with the central directory or the method is neither stored nor deflated.
    void OpenEntry();
    /// Copies the next up to kReadChunkSize bytes of the open entry into `buffer` (at
    /// least kReadChunkSize bytes) and returns their number; 0 when the entry is used up.
    /// A result below kReadChunkSize ends the entry. kNoEntry when no entry is open.
    std::uint32_t ReadEntry(void* buffer);
    /// Ends the open entry; kBadCrc when all its data were delivered and their CRC-32
    /// differs from the central directory's (the entry then stays open). Does nothing
    /// when no entry is open.
    void CloseEntry();
    /// Closes an open entry (with its CRC test) and the archive file.
    void CloseArchive();

    /// Whether deflated entries opened from now on are inflated ahead of ReadEntry in large
    /// blocks (the default) or in steps of one call each. The bytes, the size of every
    /// ReadEntry result and every failure, down to the call that raises it, are the same
    /// either way; only the speed differs.
    void SetReadAhead(bool enabled) { m_bReadAhead = enabled; }

private:
    struct OpenEntryState;

    [[noreturn]] void Raise(int rawCode) const;
    /// One ReadEntry call done directly on the stream: up to kReadChunkSize bytes.
    std::uint32_t ReadStep(OpenEntryState& entry, unsigned char* output);
    /// Inflates more of the entry into the read-ahead buffer; marks the entry complete or
    /// failed instead of throwing.
    void FillAhead(OpenEntryState& entry) noexcept;
    /// Fetches the next input block for the read-ahead; false when that fails.
    bool FetchAhead(OpenEntryState& entry) noexcept;
    /// Gives up the read-ahead: the entry starts over in steps up to the bytes delivered.
    void ContinueInSteps(OpenEntryState& entry);
    /// Adds the stored bytes delivered since the last call to the entry's CRC-32.
    static void SumStoredBytes(OpenEntryState& entry);
    /// Reads exactly `count` bytes at `filePosition`; a file that ends earlier is a
    /// damaged archive.
    void ReadExactly(std::uint64_t filePosition, void* buffer, std::size_t count);
    void LocateEndRecord();
    void ReadEndRecord();
    /// Reads the ZIP64 end record that a locator right before the end record at `endRecord`
    /// points to, and sets `zip64Record` to its file position; false when there is no locator.
    /// kBadArchive when the locator leads to no ZIP64 end record or names other disks.
    bool ReadZip64EndRecord(std::uint64_t endRecord, std::uint64_t& zip64Record);
    /// Reads the ZIP64 extra field of the central record at `position` (its name `nameLength`
    /// bytes long) into those `fields` that hold the marker.
    void ReadCentralZip64(std::uint64_t position, std::uint32_t nameLength, std::uint32_t extraLength,
                          void* fields);
    void CloseFile() noexcept;

    FileSystem& m_fileSystem;
    std::shared_ptr<InputFile> m_file;
    std::string m_strPath;
    std::uint32_t m_nEntryCount;
    std::uint64_t m_nPrefixLength;
    std::uint32_t m_nEntryIndex;
    // Positions are 64-bit, as ZIP64 gives them; a sum of fields cannot wrap around as long
    // as each is checked against the file's size before it is added to another.
    std::uint64_t m_nRecordPosition;
    bool m_bEntryValid;
    std::uint64_t m_nEndRecordPosition;  // of the ZIP64 end record where there is one
    std::uint64_t m_nDirectorySize;
    std::uint64_t m_nDirectoryOffset;
    ZipEntryInfo m_entryInfo;
    std::uint64_t m_nLocalHeaderOffset;
    std::unique_ptr<OpenEntryState> m_pOpenEntry;
    bool m_bReadAhead;
    std::unique_ptr<unsigned char[]> m_pAheadBuffer;
    DosTimeConverter m_timeConverter;
};

}  // namespace vormlift
