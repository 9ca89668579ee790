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
    };

    /// Raw codes of the reader's own failures (the others are zlib's return codes).
    static constexpr int kRawNoEntry = -102;
    static constexpr int kRawBadArchive = -103;
    static constexpr int kRawBadCrc = -105;

    CZipException(bool exceptionFlag, std::string archivePath, int cause)
        : m_bExceptionFlag(exceptionFlag), m_strArchivePath(std::move(archivePath)), m_nCause(cause) {}

    /// The cause for a raw code: zlib's codes 1..-6 map to 2..9, -102 to 10, -103 to 11,
    /// -105 to 12, anything else to 1.
    static int CauseFromCode(int rawCode);

    bool ExceptionFlag() const { return m_bExceptionFlag; }
    /// The archive's path when the archive file was open at the failure, else empty.
    const std::string& ArchivePath() const { return m_strArchivePath; }
    int Cause() const { return m_nCause; }

    const char* what() const noexcept override;

private:
    bool m_bExceptionFlag;
    std::string m_strArchivePath;
    int m_nCause;
};

}  // namespace vormlift
