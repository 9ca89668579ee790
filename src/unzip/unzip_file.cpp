#include "unzip/unzip_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "platform/file_system.h"
#include "unzip/crc32.h"
#include "unzip/dos_date_time.h"
#include "unzip/zip_exception.h"

namespace vormlift {

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kCentralRecordSignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;  // without the extensible data that may follow
constexpr std::uint32_t kZip64ExtraId = 0x0001;
// A 32-bit size or offset, or a 16-bit disk number, whose value is in the ZIP64 extra field.
constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;
constexpr std::uint32_t kMarker16 = 0xFFFF;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalHeaderRead = 256;  // bytes read at a local header
constexpr std::uint32_t kSearchLimit = 65535;
constexpr std::uint32_t kSearchStep = 1024;
constexpr std::uint32_t kSearchChunk = kSearchStep + 4;
constexpr std::uint32_t kInputBufferSize = 16384;
// The central directory is tested in blocks of this size.
constexpr std::uint32_t kDirectoryBlockSize = 64 * 1024;
// Deflated data are inflated ahead of the caller into a buffer of this size; the last
// kAheadMargin bytes of it are held back until the stream is known to end cleanly (see
// ReadEntry).
constexpr std::uint32_t kAheadSize = 256 * 1024;
constexpr std::uint32_t kAheadMargin = 32 * 1024;
constexpr std::uint32_t kDataDescriptorFlag = 0x0008;
constexpr std::uint32_t kStored = CUnzipFile::kStored;
constexpr std::uint32_t kDeflated = CUnzipFile::kDeflated;

std::uint32_t Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }

std::uint32_t Get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Get64(const unsigned char* p) { return Get32(p) | (std::uint64_t{Get32(p + 4)} << 32); }

// The fields of an entry that may stand in the ZIP64 extra field instead.
struct Zip64Fields {
    std::uint64_t uncompressedSize;
    std::uint64_t compressedSize;
    std::uint64_t localHeaderOffset;
    std::uint32_t diskNumberStart;
};

// Takes the fields whose 32-bit (disk: 16-bit) value is the marker from the ZIP64 extra field
// (id 1) in `extra`, where they stand in this order: uncompressed size, compressed size, local
// header offset, disk. A field without a ZIP64 value keeps its own value, as an archive
// written before ZIP64 may hold the marker as a true value.
void ApplyZip64Extra(const unsigned char* extra, std::size_t length, Zip64Fields& fields) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint32_t id = Get16(extra + at);
        const std::size_t size = Get16(extra + at + 2);
        const unsigned char* data = extra + at + 4;
        at += 4 + size;
        if (at > length) return;  // a block that runs past the extra field
        if (id != kZip64ExtraId) continue;
        std::size_t used = 0;
        const auto take64 = [&](std::uint64_t& field) {
            if (field != kMarker32 || used + 8 > size) return;
            field = Get64(data + used);
            used += 8;
        };
        take64(fields.uncompressedSize);
        take64(fields.compressedSize);
        take64(fields.localHeaderOffset);
        if (fields.diskNumberStart == kMarker16 && used + 4 <= size) fields.diskNumberStart = Get32(data + used);
        return;
    }
}

bool HasZip64Marker(const Zip64Fields& fields) {
    return fields.uncompressedSize == kMarker32 || fields.compressedSize == kMarker32 ||
           fields.localHeaderOffset == kMarker32 || fields.diskNumberStart == kMarker16;
}

}  // namespace

struct CUnzipFile::OpenEntryState {
    unsigned char m_inputBuffer[kInputBufferSize];
    z_stream m_stream{};
    std::uint64_t m_nDataPosition = 0;
    bool m_bStreamInitialised = false;
    std::uint32_t m_nCrc32 = 0;
    // Stored data are summed in the spans of the input buffer they were delivered from:
    // this far the delivered bytes of the buffer are summed.
    const unsigned char* m_pUnsummed = nullptr;
    std::uint32_t m_nExpectedCrc32 = 0;
    std::uint64_t m_nCompressedLeft = 0;
    std::uint64_t m_nUncompressedLeft = 0;
    std::uint32_t m_nMethod = 0;
    std::uint64_t m_nPrefixLength = 0;

    // Where the data start and how large they are, to start the entry over.
    std::uint64_t m_nDataStart = 0;
    std::uint64_t m_nCompressedSize = 0;
    std::uint64_t m_nUncompressedSize = 0;
    // Read-ahead of deflated data; null when the entry is read in steps of one call.
    unsigned char* m_pAhead = nullptr;
    std::uint32_t m_nAheadBegin = 0;  // first byte not yet delivered
    std::uint32_t m_nAheadEnd = 0;    // end of the inflated bytes
    std::uint64_t m_nAheadUncompressedLeft = 0;  // output the read-ahead may still produce
    bool m_bAheadComplete = false;    // the stream ended cleanly: every inflated byte may go out
    bool m_bAheadFailed = false;      // something went wrong ahead: steps find out when it shows
};

CUnzipFile::CUnzipFile(FileSystem& fileSystem)
    : m_fileSystem(fileSystem),
      m_nEntryCount(0),
      m_nPrefixLength(0),
      m_nEntryIndex(0),
      m_nRecordPosition(0),
      m_bEntryValid(false),
      m_nEndRecordPosition(0),
      m_nDirectorySize(0),
      m_nDirectoryOffset(0),
      m_nLocalHeaderOffset(0),
      m_bReadAhead(true) {}

// The open stream is not ended here: the base class frees every block it still holds.
CUnzipFile::~CUnzipFile() = default;

void CUnzipFile::Raise(int rawCode) const {
    throw CZipException(m_file ? m_strPath : std::string(), CZipException::CauseFromCode(rawCode));
}

void CUnzipFile::ReadExactly(std::uint64_t filePosition, void* buffer, std::size_t count) {
    if (m_file->ReadAt(filePosition, buffer, count) != count) Raise(CZipException::kRawBadArchive);
}

void CUnzipFile::OpenArchive(const std::string& path) {
    if (m_file) return;
    std::unique_ptr<InputFile> file = m_fileSystem.OpenForReading(path);
    if (!file) throw FileError(path, m_fileSystem.LastError());
    OpenArchive(std::move(file), path);
}

void CUnzipFile::OpenArchive(std::shared_ptr<InputFile> file, const std::string& path) {
    if (m_file) return;
    m_file = std::move(file);
    m_strPath = path;
    try {
        LocateEndRecord();
        ReadEndRecord();
        FirstEntry();
    } catch (...) {
        CloseFile();
        throw;
    }
}

void CUnzipFile::LocateEndRecord() {
    const std::uint64_t length = m_file->Size();
    const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSearchLimit, length));
    unsigned char chunk[kSearchChunk];
    std::uint32_t back = 4;
    bool found = false;
    std::uint64_t position = 0;
    // Chunks overlap by 4 bytes, so a signature across a chunk border is found.
    while (back < limit && !found) {
        back = std::min(back + kSearchStep, limit);
        const std::uint64_t start = length - back;
        const std::size_t got = m_file->ReadAt(start, chunk, std::min(kSearchChunk, back));
        // From the fourth-last byte down: the hit nearest the end wins.
        for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(got) - 4; i >= 0; --i) {
            if (Get32(chunk + i) == kEndRecordSignature) {
                position = start + static_cast<std::uint64_t>(i);
                found = true;
                break;
            }
        }
    }
    // At 0 it is the whole archive: one without entries.
    if (!found) Raise(CZipException::kRawBadArchive);
    m_nEndRecordPosition = position;
}

void CUnzipFile::ReadEndRecord() {
    unsigned char record[kEndRecordSize];
    ReadExactly(m_nEndRecordPosition, record, sizeof record);
    const std::uint32_t thisDisk = Get16(record + 4);
    const std::uint32_t directoryDisk = Get16(record + 6);
    const std::uint32_t entriesOnDisk = Get16(record + 8);
    const std::uint32_t entriesTotal = Get16(record + 10);
    if (thisDisk != 0 || directoryDisk != 0 || entriesTotal != entriesOnDisk) Raise(CZipException::kRawBadArchive);
    m_nEntryCount = entriesOnDisk;
    m_nDirectorySize = Get32(record + 12);
    m_nDirectoryOffset = Get32(record + 16);
    // The central directory ends where the ZIP64 end record begins, or else the end record.
    std::uint64_t directoryEndsAt = m_nEndRecordPosition;
    ReadZip64EndRecord(m_nEndRecordPosition, directoryEndsAt);
    // Each below the file's size, so that their sum cannot wrap around.
    const std::uint64_t fileSize = m_file->Size();
    if (m_nDirectoryOffset > fileSize || m_nDirectorySize > fileSize) Raise(CZipException::kRawBadArchive);
    const std::uint64_t directoryEnd = m_nDirectoryOffset + m_nDirectorySize;
    if (directoryEndsAt < directoryEnd) Raise(CZipException::kRawBadArchive);
    m_nPrefixLength = directoryEndsAt - directoryEnd;
}

bool CUnzipFile::ReadZip64EndRecord(std::uint64_t endRecord, std::uint64_t& zip64Record) {
    if (endRecord < kZip64LocatorSize) return false;
    const std::uint64_t locatorAt = endRecord - kZip64LocatorSize;
    unsigned char locator[kZip64LocatorSize];
    ReadExactly(locatorAt, locator, sizeof locator);
    if (Get32(locator) != kZip64LocatorSignature) return false;
    const std::uint32_t recordDisk = Get32(locator + 4);
    const std::uint64_t recorded = Get64(locator + 8);
    const std::uint32_t disks = Get32(locator + 16);
    if (recordDisk != 0 || disks > 1) Raise(CZipException::kRawBadArchive);
    unsigned char record[kZip64EndSize];
    const auto recordAt = [&](std::uint64_t at) {
        if (at > locatorAt || locatorAt - at < kZip64EndSize) return false;
        ReadExactly(at, record, sizeof record);
        return Get32(record) == kZip64EndSignature;
    };
    // Where the locator says, or, in an archive with data in front of it that its offsets do
    // not count, right before the locator.
    if (recordAt(recorded)) {
        zip64Record = recorded;
    } else if (locatorAt >= kZip64EndSize && recordAt(locatorAt - kZip64EndSize)) {
        zip64Record = locatorAt - kZip64EndSize;
    } else {
        Raise(CZipException::kRawBadArchive);
    }
    const std::uint32_t thisDisk = Get32(record + 16);
    const std::uint32_t directoryDisk = Get32(record + 20);
    const std::uint64_t entriesOnDisk = Get64(record + 24);
    const std::uint64_t entriesTotal = Get64(record + 32);
    // More entries than 32 bits count would need a central directory of over 180 GB.
    if (thisDisk != 0 || directoryDisk != 0 || entriesTotal != entriesOnDisk || entriesTotal > 0xFFFFFFFFu)
        Raise(CZipException::kRawBadArchive);
    m_nEntryCount = static_cast<std::uint32_t>(entriesTotal);
    m_nDirectorySize = Get64(record + 40);
    m_nDirectoryOffset = Get64(record + 48);
    return true;
}

void CUnzipFile::FirstEntry() {
    if (!m_file) Raise(CZipException::kRawNoEntry);
    m_nEntryIndex = 0;
    m_nRecordPosition = m_nDirectoryOffset;
    m_bEntryValid = false;
    if (m_nEntryCount == 0) return;  // nothing to make current
    GetEntryInfo(m_entryInfo);
    m_bEntryValid = true;
}

bool CUnzipFile::NextEntry() {
    if (!m_bEntryValid || m_nEntryIndex + 1 == m_nEntryCount) return false;
    m_nRecordPosition += kCentralRecordSize + m_entryInfo.m_nNameLength + m_entryInfo.m_nExtraLength +
                         m_entryInfo.m_nCommentLength;
    ++m_nEntryIndex;
    GetEntryInfo(m_entryInfo);
    return true;
}

std::uint64_t CUnzipFile::CheckCentralDirectory() {
    if (!m_file) Raise(CZipException::kRawNoEntry);
    // Where each entry's local header, name and data lie at least: [begin, end).
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
    };
    std::vector<Span> spans;
    // No more records than fit the directory: a count cannot make this large on its own.
    spans.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(m_nEntryCount, m_nDirectorySize / kCentralRecordSize)));
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min<std::uint64_t>(kDirectoryBlockSize, m_nDirectorySize)));
    const std::uint64_t directoryEnd = m_nDirectoryOffset + m_nDirectorySize;
    const std::uint64_t fileSize = m_file->Size();
    std::uint64_t blockStart = m_nDirectoryOffset;
    std::size_t blockSize = 0;
    std::uint64_t position = m_nDirectoryOffset;
    std::uint64_t uncompressedTotal = 0;
    for (std::uint32_t index = 0; index < m_nEntryCount; ++index) {
        // Only the fixed part of a record is looked at; a block holds many records.
        if (position + kCentralRecordSize > directoryEnd) Raise(CZipException::kRawBadArchive);
        if (position + kCentralRecordSize > blockStart + blockSize) {
            blockStart = position;
            blockSize = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), directoryEnd - position));
            ReadExactly(blockStart + m_nPrefixLength, block.data(), blockSize);
        }
        const unsigned char* record = block.data() + (position - blockStart);
        if (Get32(record) != kCentralRecordSignature) Raise(CZipException::kRawBadArchive);
        const std::uint32_t nameLength = Get16(record + 28);
        const std::uint32_t extraLength = Get16(record + 30);
        Zip64Fields fields{Get32(record + 24), Get32(record + 20), Get32(record + 42), Get16(record + 34)};
        if (HasZip64Marker(fields)) ReadCentralZip64(position, nameLength, extraLength, &fields);
        // Within the file, so that the sums below cannot wrap around.
        if (fields.localHeaderOffset > fileSize || fields.compressedSize > fileSize) Raise(CZipException::kRawBadArchive);
        // The local header says how long its own name and extra field are: data that lie
        // behind a longer local extra field than the central record tells of belong to it.
        const std::uint64_t localHeader = fields.localHeaderOffset;
        unsigned char local[kLocalHeaderSize];
        ReadExactly(localHeader + m_nPrefixLength, local, sizeof local);
        if (Get32(local) != kLocalHeaderSignature) Raise(CZipException::kRawBadArchive);
        const std::uint64_t localLength = kLocalHeaderSize + Get16(local + 26) + Get16(local + 28);
        spans.push_back({localHeader, localHeader + localLength + fields.compressedSize});
        // Saturated: a sum that wrapped around would look small.
        uncompressedTotal = fields.uncompressedSize > UINT64_MAX - uncompressedTotal
                                ? UINT64_MAX
                                : uncompressedTotal + fields.uncompressedSize;
        position += kCentralRecordSize + nameLength + extraLength + Get16(record + 32);
    }
    // A count that disagrees with the records (one wrapped at 65536, say) would hide entries.
    if (position != directoryEnd) Raise(CZipException::kRawBadArchive);
    // Entries that share data would unpack it more than once.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::uint64_t next = i + 1 < spans.size() ? spans[i + 1].begin : m_nDirectoryOffset;
        if (spans[i].end > next) Raise(CZipException::kRawOverlap);
    }
    return uncompressedTotal;
}

void CUnzipFile::ReadCentralZip64(std::uint64_t position, std::uint32_t nameLength, std::uint32_t extraLength,
                                  void* fields) {
    if (extraLength == 0) return;
    unsigned char extra[0xFFFF];
    ReadExactly(position + m_nPrefixLength + kCentralRecordSize + nameLength, extra, extraLength);
    ApplyZip64Extra(extra, extraLength, *static_cast<Zip64Fields*>(fields));
}

void CUnzipFile::GetEntryInfo(ZipEntryInfo& info, char* name, std::size_t nameSize) {
    if (!m_file || m_nEntryCount == 0) Raise(CZipException::kRawNoEntry);
    const std::uint64_t position = m_nRecordPosition + m_nPrefixLength;
    unsigned char record[kCentralRecordSize];
    ReadExactly(position, record, sizeof record);
    if (Get32(record) != kCentralRecordSignature) Raise(CZipException::kRawBadArchive);
    ZipEntryInfo read;
    read.m_nVersionMadeBy = Get16(record + 4);
    read.m_nVersionNeeded = Get16(record + 6);
    read.m_nFlags = Get16(record + 8);
    read.m_nMethod = Get16(record + 10);
    read.m_nDosDateTime = Get32(record + 12);
    read.m_nCrc32 = Get32(record + 16);
    read.m_nCompressedSize = Get32(record + 20);
    read.m_nUncompressedSize = Get32(record + 24);
    read.m_nNameLength = Get16(record + 28);
    read.m_nExtraLength = Get16(record + 30);
    read.m_nCommentLength = Get16(record + 32);
    read.m_nDiskNumberStart = Get16(record + 34);
    read.m_nInternalAttributes = Get16(record + 36);
    read.m_nExternalAttributes = Get32(record + 38);
    Zip64Fields fields{read.m_nUncompressedSize, read.m_nCompressedSize, Get32(record + 42), read.m_nDiskNumberStart};
    if (HasZip64Marker(fields)) {
        ReadCentralZip64(m_nRecordPosition, read.m_nNameLength, read.m_nExtraLength, &fields);
        read.m_nUncompressedSize = fields.uncompressedSize;
        read.m_nCompressedSize = fields.compressedSize;
        read.m_nDiskNumberStart = fields.diskNumberStart;
    }
    m_nLocalHeaderOffset = fields.localHeaderOffset;
    // The conversion asks the C library for the time zone each time (a look at the zone
    // file on Linux): the converter spares that for stamps within an hour of each other.
    read.m_nModificationTime = m_timeConverter.Convert(read.m_nDosDateTime);
    if (name != nullptr && nameSize > 0) {
        if (read.m_nNameLength < nameSize) {
            ReadExactly(position + kCentralRecordSize, name, read.m_nNameLength);
            name[read.m_nNameLength] = '\0';
        } else {
            ReadExactly(position + kCentralRecordSize, name, nameSize);
        }
    }
    info = read;
}

ZipEntryData CUnzipFile::LocateEntryData() {
    if (!m_bEntryValid) Raise(CZipException::kRawNoEntry);
    // The header, and in the same read what mostly follows it: the name and the extra field.
    unsigned char header[kLocalHeaderRead];
    // The offset is within the file (CheckCentralDirectory, or else the read fails).
    const std::uint64_t headerAt = m_nLocalHeaderOffset + m_nPrefixLength;
    const std::size_t got = m_file->ReadAt(headerAt, header, sizeof header);
    if (got < kLocalHeaderSize) Raise(CZipException::kRawBadArchive);
    const ZipEntryInfo& central = m_entryInfo;
    const bool sizesInDescriptor = (Get16(header + 6) & kDataDescriptorFlag) != 0;
    const std::uint32_t method = Get16(header + 8);
    const std::uint32_t localExtraSize = Get16(header + 28);
    bool agrees = Get32(header) == kLocalHeaderSignature && method == central.m_nMethod &&
                  (method == kStored || method == kDeflated) && Get16(header + 26) == central.m_nNameLength;
    if (agrees && !sizesInDescriptor) {
        Zip64Fields local{Get32(header + 22), Get32(header + 18), 0, 0};
        if (HasZip64Marker(local) && localExtraSize > 0) {
            const std::size_t extraAt = kLocalHeaderSize + central.m_nNameLength;
            if (extraAt + localExtraSize <= got) {
                ApplyZip64Extra(header + extraAt, localExtraSize, local);
            } else {
                unsigned char extra[0xFFFF];
                ReadExactly(headerAt + extraAt, extra, localExtraSize);
                ApplyZip64Extra(extra, localExtraSize, local);
            }
        }
        agrees = Get32(header + 14) == central.m_nCrc32 && local.compressedSize == central.m_nCompressedSize &&
                 local.uncompressedSize == central.m_nUncompressedSize;
    }
    if (!agrees) Raise(CZipException::kRawBadArchive);
    ZipEntryData data;
    data.position = headerAt + kLocalHeaderSize + central.m_nNameLength + localExtraSize;
    data.compressedSize = central.m_nCompressedSize;
    data.size = central.m_nUncompressedSize;
    data.method = method;
    data.crc32 = central.m_nCrc32;
    return data;
}

void CUnzipFile::OpenEntry() {
    if (!m_bEntryValid) Raise(CZipException::kRawNoEntry);
    CloseEntry();
    const ZipEntryData data = LocateEntryData();
    const ZipEntryInfo& central = m_entryInfo;

    // Default-initialised: the input buffer needs no zeroing.
    std::unique_ptr<OpenEntryState> state(new OpenEntryState);
    state->m_nExpectedCrc32 = data.crc32;
    state->m_nMethod = data.method;
    state->m_nPrefixLength = m_nPrefixLength;
    state->m_nCompressedLeft = data.compressedSize;
    state->m_nUncompressedLeft = data.size;
    state->m_nDataPosition = data.position - m_nPrefixLength;
    state->m_nDataStart = state->m_nDataPosition;
    state->m_nCompressedSize = data.compressedSize;
    state->m_nUncompressedSize = data.size;
    if (data.method == kDeflated) {
        z_stream& stream = state->m_stream;
        stream.zalloc = &CZUBaseFile::Allocate;
        stream.zfree = &CZUBaseFile::Release;
        stream.opaque = static_cast<CZUBaseFile*>(this);
        const int result = inflateInit2(&stream, -MAX_WBITS);
        if (result != Z_OK) Raise(result);
        state->m_bStreamInitialised = true;
        if (m_bReadAhead) {
            // One buffer for the reader's lifetime: entries do not pay for allocating it.
            if (!m_pAheadBuffer) m_pAheadBuffer.reset(new (std::nothrow) unsigned char[kAheadSize]);
            state->m_pAhead = m_pAheadBuffer.get();
            state->m_nAheadUncompressedLeft = central.m_nUncompressedSize;
        }
    }
    m_pOpenEntry = std::move(state);
}

std::uint32_t CUnzipFile::ReadEntry(void* buffer) {
    if (!m_pOpenEntry) Raise(CZipException::kRawNoEntry);
    OpenEntryState& entry = *m_pOpenEntry;
    if (entry.m_pAhead == nullptr) return ReadStep(entry, static_cast<unsigned char*>(buffer));

    // Read-ahead delivers the bytes, chunk sizes and failures of ReadStep, only faster: a call
    // serves only bytes that steps would deliver the same. Until the stream has ended cleanly
    // (all of the central directory's size inflated, the stream end seen, every compressed
    // byte fetched), the last kAheadMargin inflated bytes are held back; steps find a fault
    // at most a few deflate symbols before inflating ahead does. When inflating ahead meets
    // anything else (corrupt data, a failed fetch, a size that disagrees), the entry starts
    // over in steps, up to the bytes already delivered, and goes on in steps: so the failure
    // shows at exactly the call that steps would raise it in.
    const auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadChunkSize, entry.m_nUncompressedLeft));
    if (room == 0) return 0;
    auto servable = [&entry] {
        const std::uint32_t inflated = entry.m_nAheadEnd - entry.m_nAheadBegin;
        if (entry.m_bAheadComplete) return inflated;
        return inflated > kAheadMargin ? inflated - kAheadMargin : 0;
    };
    while (servable() < room && !entry.m_bAheadComplete && !entry.m_bAheadFailed) FillAhead(entry);
    if (servable() < room) {
        ContinueInSteps(entry);
        return ReadStep(entry, static_cast<unsigned char*>(buffer));
    }
    std::memcpy(buffer, entry.m_pAhead + entry.m_nAheadBegin, room);
    entry.m_nAheadBegin += room;
    entry.m_nUncompressedLeft -= room;
    return room;
}

std::uint32_t CUnzipFile::ReadStep(OpenEntryState& entry, unsigned char* output) {
    z_stream& stream = entry.m_stream;
    auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadChunkSize, entry.m_nUncompressedLeft));
    std::uint32_t delivered = 0;
    while (room > 0) {
        if (stream.avail_in == 0 && entry.m_nCompressedLeft > 0) {
            const auto fetch = static_cast<std::uint32_t>(std::min<std::uint64_t>(kInputBufferSize, entry.m_nCompressedLeft));
            if (entry.m_nMethod == kStored) SumStoredBytes(entry);  // before they are overwritten
            // The data must lie inside the file; a short read can only mean it ends early.
            ReadExactly(entry.m_nDataPosition + entry.m_nPrefixLength, entry.m_inputBuffer, fetch);
            entry.m_pUnsummed = entry.m_inputBuffer;
            entry.m_nDataPosition += fetch;
            entry.m_nCompressedLeft -= fetch;
            stream.next_in = entry.m_inputBuffer;
            stream.avail_in = fetch;
        }
        unsigned char* const chunk = output + delivered;
        if (entry.m_nMethod == kStored) {
            const std::uint32_t count = std::min(room, static_cast<std::uint32_t>(stream.avail_in));
            // A stored entry whose compressed size is below its size runs dry here.
            if (count == 0) Raise(CZipException::kRawBadArchive);
            std::memcpy(chunk, stream.next_in, count);
            stream.next_in += count;
            stream.avail_in -= count;
            entry.m_nUncompressedLeft -= count;
            delivered += count;
            room -= count;
        } else {
            stream.next_out = chunk;
            stream.avail_out = room;
            const uLong totalBefore = stream.total_out;
            const int result = inflate(&stream, Z_SYNC_FLUSH);
            const auto produced = static_cast<std::uint32_t>(stream.total_out - totalBefore);
            entry.m_nCrc32 = UpdateCrc32(entry.m_nCrc32, chunk, produced);
            entry.m_nUncompressedLeft -= produced;
            delivered += produced;
            room -= produced;
            if (result == Z_STREAM_END) return delivered;
            // Raw deflate never asks for a dictionary; any code but Z_OK is a failure
            // (Z_BUF_ERROR: the data ended before the stream end).
            if (result != Z_OK) Raise(result);
        }
    }
    return delivered;
}

bool CUnzipFile::FetchAhead(OpenEntryState& entry) noexcept {
    const auto fetch = static_cast<std::uint32_t>(std::min<std::uint64_t>(kInputBufferSize, entry.m_nCompressedLeft));
    try {
        if (m_file->ReadAt(entry.m_nDataPosition + entry.m_nPrefixLength, entry.m_inputBuffer, fetch) != fetch)
            return false;
    } catch (...) {
        return false;  // steps meet the same failure at their own time
    }
    entry.m_nDataPosition += fetch;
    entry.m_nCompressedLeft -= fetch;
    entry.m_stream.next_in = entry.m_inputBuffer;
    entry.m_stream.avail_in = fetch;
    return true;
}

void CUnzipFile::FillAhead(OpenEntryState& entry) noexcept {
    unsigned char* const ahead = entry.m_pAhead;
    if (entry.m_nAheadBegin > 0) {
        std::memmove(ahead, ahead + entry.m_nAheadBegin, entry.m_nAheadEnd - entry.m_nAheadBegin);
        entry.m_nAheadEnd -= entry.m_nAheadBegin;
        entry.m_nAheadBegin = 0;
    }
    z_stream& stream = entry.m_stream;
    while (entry.m_nAheadEnd < kAheadSize && entry.m_nAheadUncompressedLeft > 0) {
        if (stream.avail_in == 0 && entry.m_nCompressedLeft > 0 && !FetchAhead(entry)) {
            entry.m_bAheadFailed = true;
            return;
        }
        unsigned char* const chunk = ahead + entry.m_nAheadEnd;
        stream.next_out = chunk;
        stream.avail_out = static_cast<uInt>(
            std::min<std::uint64_t>(kAheadSize - entry.m_nAheadEnd, entry.m_nAheadUncompressedLeft));
        const uLong totalBefore = stream.total_out;
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        const auto produced = static_cast<std::uint32_t>(stream.total_out - totalBefore);
        // Every inflated byte is delivered before CloseEntry tests the CRC-32, so it can be
        // summed here, over large spans.
        entry.m_nCrc32 = UpdateCrc32(entry.m_nCrc32, chunk, produced);
        entry.m_nAheadEnd += produced;
        entry.m_nAheadUncompressedLeft -= produced;
        if (result == Z_STREAM_END) {
            entry.m_bAheadComplete = entry.m_nAheadUncompressedLeft == 0 && entry.m_nCompressedLeft == 0;
            entry.m_bAheadFailed = !entry.m_bAheadComplete;
            return;
        }
        if (result != Z_OK) {
            entry.m_bAheadFailed = true;
            return;
        }
    }
    if (entry.m_nAheadUncompressedLeft > 0) return;  // the buffer is full
    // All the central directory's size is inflated: the stream must end right here.
    unsigned char none = 0;
    for (;;) {
        if (stream.avail_in == 0 && entry.m_nCompressedLeft > 0 && !FetchAhead(entry)) {
            entry.m_bAheadFailed = true;
            return;
        }
        stream.next_out = &none;
        stream.avail_out = 0;
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            entry.m_bAheadComplete = entry.m_nCompressedLeft == 0;
            entry.m_bAheadFailed = !entry.m_bAheadComplete;
            return;
        }
        if (result != Z_OK) {  // more data than the size, or no stream end
            entry.m_bAheadFailed = true;
            return;
        }
    }
}

void CUnzipFile::ContinueInSteps(OpenEntryState& entry) {
    const std::uint64_t delivered = entry.m_nUncompressedSize - entry.m_nUncompressedLeft;
    entry.m_pAhead = nullptr;
    inflateReset(&entry.m_stream);
    entry.m_stream.avail_in = 0;
    entry.m_nDataPosition = entry.m_nDataStart;
    entry.m_nCompressedLeft = entry.m_nCompressedSize;
    entry.m_nUncompressedLeft = entry.m_nUncompressedSize;
    entry.m_nCrc32 = 0;
    // Every call before delivered a full chunk, and steps deliver the same.
    unsigned char scratch[kReadChunkSize];
    while (entry.m_nUncompressedSize - entry.m_nUncompressedLeft < delivered) {
        if (ReadStep(entry, scratch) != kReadChunkSize) break;
    }
}

void CUnzipFile::SumStoredBytes(OpenEntryState& entry) {
    if (entry.m_pUnsummed == nullptr) return;
    const unsigned char* const end = entry.m_stream.next_in;
    entry.m_nCrc32 = UpdateCrc32(entry.m_nCrc32, entry.m_pUnsummed, static_cast<std::size_t>(end - entry.m_pUnsummed));
    entry.m_pUnsummed = end;
}

void CUnzipFile::CloseEntry() {
    if (!m_pOpenEntry) return;
    OpenEntryState& entry = *m_pOpenEntry;
    if (entry.m_nMethod == kStored) SumStoredBytes(entry);
    if (entry.m_nUncompressedLeft == 0 && entry.m_nCrc32 != entry.m_nExpectedCrc32) {
        Raise(CZipException::kRawBadCrc);
    }
    if (entry.m_bStreamInitialised) inflateEnd(&entry.m_stream);
    m_pOpenEntry.reset();
}

void CUnzipFile::CloseArchive() {
    if (!m_file) return;
    CloseEntry();
    CloseFile();
}

void CUnzipFile::CloseFile() noexcept {
    if (m_pOpenEntry && m_pOpenEntry->m_bStreamInitialised) inflateEnd(&m_pOpenEntry->m_stream);
    m_pOpenEntry.reset();
    m_bEntryValid = false;
    m_file.reset();
    m_strPath.clear();
}

}  // namespace vormlift
