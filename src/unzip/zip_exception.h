#pragma once

#include <exception>
#include <string>

namespace vormlift {

/// A format, decompression or CRC failure of the ZIP reader. Errors of the archive file
/// itself travel as the file layer's FileError instead.
class CZipException : public std::exception {
public:
    /// Causes, as the reader derives them from its raw codes (see CauseFromCode).
    enum Cause : int {
        kGeneric = 1,
        kStreamEnd = 2,
        kNeedDictionary = 3,
        kErrno = 4,
        kStreamError = 5,
        kDataError = 6,        ///< corrupt deflate data
        kMemoryError = 7,      ///< the decompressor ran out of memory
        kBufferError = 8,      ///< deflate data ended before the stream end
        kVersionError = 9,     ///< the decompressor library does not fit
        kNoEntry = 10,         ///< an entry operation without a current or open entry
        kBadArchive = 11,      ///< not a valid ZIP archive
        kBadCrc = 12,          ///< CRC-32 mismatch of a fully read entry
        kOverlap = 13,         ///< entries share data, or reach into the central directory
        kSizeMismatch = 14,    ///< an entry's data are not as long as its record says
        kNameRefused = 15,     ///< an entry's name would leave the target or is no name
    };

    /// Raw codes of the reader's own failures (the others are zlib's return codes).
    static constexpr int kRawNoEntry = -102;
    static constexpr int kRawBadArchive = -103;
    static constexpr int kRawBadCrc = -105;
    static constexpr int kRawOverlap = -106;

    CZipException(std::string archivePath, int cause) : m_strArchivePath(std::move(archivePath)), m_nCause(cause) {}

    /// The cause for a raw code: zlib's codes from Z_STREAM_END to Z_VERSION_ERROR map to
    /// kStreamEnd to kVersionError, the reader's own to kNoEntry, kBadArchive, kBadCrc and
    /// kOverlap, anything else to kGeneric.
    static int CauseFromCode(int rawCode);

    /// The archive's path when the archive file was open at the failure, else empty.
    const std::string& ArchivePath() const { return m_strArchivePath; }
    int Cause() const { return m_nCause; }

    const char* what() const noexcept override;

private:
    std::string m_strArchivePath;
    int m_nCause;
};

}  // namespace vormlift
