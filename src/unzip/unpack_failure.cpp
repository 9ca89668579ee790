// What the support log says about an archive that could not be unpacked.
#include "unzip/unpack_failure.h"

#include <new>
#include <stdexcept>

#include "base/text.h"
#include "platform/file_system.h"
#include "unzip/zip_exception.h"

namespace vormlift {

namespace {

// Looks the archive cause up in a fixed table of phrases for the support log. A cause without a
// case of its own still gets a phrase, carrying its number: cause 42 reads "nicht entpackbar
// (Ursache 42)".
std::string DescribeCause(int cause) {
    switch (cause) {
        case CZipException::kBadCrc:
            return "CRC-32 stimmt nicht";
        case CZipException::kDataError:
            return "komprimierte Daten beschädigt";
        case CZipException::kBufferError:
            return "komprimierte Daten enden zu früh";
        case CZipException::kMemoryError:
            return "nicht genug Speicher zum Entpacken";
        case CZipException::kOverlap:
            return "Einträge teilen sich Daten oder reichen in das zentrale Verzeichnis";
        case CZipException::kSizeMismatch:
            return "Größe weicht vom zentralen Verzeichnis ab";
        case CZipException::kNameRefused:
            return "Name abgelehnt: er führt aus dem Ziel hinaus oder ist kein Dateiname";
        case CZipException::kBadArchive:
            return "kein gültiges ZIP-Archiv";
        default:
            return "nicht entpackbar (Ursache " + std::to_string(cause) + ")";
    }
}

}  // namespace

// Tests the exception's dynamic type in a fixed order: archive causes, file errors, memory,
// invalid arguments. The first type that matches decides the text.
std::string DescribeUnpackFailure(const std::exception& failure) {
    if (const auto* zip = dynamic_cast<const CZipException*>(&failure)) return DescribeCause(zip->Cause());
    // A file error reads as its formatted code followed by the path it concerns.
    if (const auto* file = dynamic_cast<const FileError*>(&failure))
        return "Fehler " + FormatErrorCode(file->Code()) + ": " + file->Path();
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "nicht genug Speicher";
    // Any std::invalid_argument that reaches here is reported as a bad time value.
    if (dynamic_cast<const std::invalid_argument*>(&failure) != nullptr) return "ungültige Zeitangabe";
    // Any other exception keeps its own what() text.
    return failure.what();
}

}  // namespace vormlift
