/*
 * Turns the reader's raw failure codes into CZipException causes and gives each cause a fixed
 * message. zlib's return codes and the reader's own negative codes map to causes through
 * CauseFromCode; what() then gives one text per cause.
 */
#include "unzip/zip_exception.h"

#include <zlib.h>

namespace vormlift {

int CZipException::CauseFromCode(int rawCode) {
    // The zlib constants and the kRaw codes are all distinct values, so each raw code reaches at
    // most one case. Any other value, such as Z_OK, falls to kGeneric.
    switch (rawCode) {
    case Z_STREAM_END: return kStreamEnd;
    case Z_NEED_DICT: return kNeedDictionary;
    case Z_ERRNO: return kErrno;
    case Z_STREAM_ERROR: return kStreamError;
    case Z_DATA_ERROR: return kDataError;
    case Z_MEM_ERROR: return kMemoryError;
    case Z_BUF_ERROR: return kBufferError;
    case Z_VERSION_ERROR: return kVersionError;
    case kRawNoEntry: return kNoEntry;
    case kRawBadArchive: return kBadArchive;
    case kRawBadCrc: return kBadCrc;
    case kRawOverlap: return kOverlap;
    default: return kGeneric;
    }
}

// kSizeMismatch and kNameRefused never come out of CauseFromCode, so these texts appear only for
// an exception built with that cause directly.
const char* CZipException::what() const noexcept {
    switch (m_nCause) {
    case kDataError: return "ZIP entry: corrupt deflate data";
    case kMemoryError: return "ZIP entry: out of memory while inflating";
    case kBufferError: return "ZIP entry: deflate data ended early";
    case kVersionError: return "ZIP entry: zlib version mismatch";
    case kNoEntry: return "ZIP archive: no current or open entry";
    case kBadArchive: return "ZIP archive: not a valid ZIP archive";
    case kBadCrc: return "ZIP entry: CRC-32 mismatch";
    case kOverlap: return "ZIP archive: entries share data";
    case kSizeMismatch: return "ZIP entry: size differs from its record";
    case kNameRefused: return "ZIP entry: name refused";
    // kGeneric, kStreamEnd, kNeedDictionary, kErrno and kStreamError all share this text.
    default: return "ZIP archive: decompression failed";
    }
}

}  // namespace vormlift
