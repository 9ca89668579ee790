#include "unzip/zip_exception.h"

namespace vormlift {

int CZipException::CauseFromCode(int rawCode) {
    switch (rawCode) {
    case 1: return kStreamEnd;
    case 2: return kNeedDictionary;
    case -1: return kErrno;
    case -2: return kStreamError;
    case -3: return kDataError;
    case -4: return kMemoryError;
    case -5: return kBufferError;
    case -6: return kVersionError;
    case kRawNoEntry: return kNoEntry;
    case kRawBadArchive: return kBadArchive;
    case kRawBadCrc: return kBadCrc;
    default: return kGeneric;
    }
}

const char* CZipException::what() const noexcept {
    switch (m_nCause) {
    case kDataError: return "ZIP entry: corrupt deflate data";
    case kMemoryError: return "ZIP entry: out of memory while inflating";
    case kBufferError: return "ZIP entry: deflate data ended early";
    case kVersionError: return "ZIP entry: zlib version mismatch";
    case kNoEntry: return "ZIP archive: no current or open entry";
    case kBadArchive: return "ZIP archive: not a valid ZIP archive";
    case kBadCrc: return "ZIP entry: CRC-32 mismatch";
    default: return "ZIP archive: decompression failed";
    }
}

}  // namespace vormlift
