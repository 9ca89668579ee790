#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vormlift {

/// The platform's file-version service: reads the version resource of a file and answers
/// queries into it, in the manner of GetFileVersionInfoW and VerQueryValueW.
///
/// Error codes are the platform's own. On Windows they are GetLastError() values: those of
/// the version service, ERROR_INVALID_PARAMETER for a device, pipe or console, and
/// ERROR_INVALID_DATA for a PE file whose resource tree or version resource is damaged (the
/// file is checked before the version service reads it). On Linux they are errno values:
/// those of the failing system call (ENOENT for a missing file, EACCES, EISDIR, EIO ...),
/// EINVAL for a FIFO, socket or device, and for files that can be opened but yield no
/// version resource:
///   ENOEXEC  the file is not a PE file (no MZ/PE headers, unknown optional header, damaged
///            section table);
///   ENODATA  a PE file without a version resource (no resource directory, no entry of
///            type 16 in it, or no resource numbered 1 below it);
///   EBADMSG  a PE file whose resource tree or version resource is damaged (offsets or
///            lengths outside the file, loops, a malformed VS_VERSIONINFO root).
class VersionService {
public:
    virtual ~VersionService() = default;

    /// Reads the version resource of `path` (UTF-8), replacing what an earlier call loaded.
    /// Returns false, with nothing loaded and LastError() set, when the file is missing,
    /// unreadable or has no version resource that can be read.
    virtual bool Load(const std::string& path) = 0;

    /// The raw value of a binary entry of the loaded resource: "\\" (the fixed file
    /// information) or "\\VarFileInfo\\Translation" (4-byte entries: language in the low,
    /// code page in the high 16 bits). Returns false when nothing is loaded or the entry is
    /// absent.
    virtual bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const = 0;

    /// The text of a string entry, "\\StringFileInfo\\<table>\\<name>", as UTF-8. The entry
    /// is looked up ignoring case, so "OriginalFileName" finds a string stored as
    /// "OriginalFilename". Returns false when nothing is loaded or the entry is absent.
    virtual bool QueryString(const std::string& subBlock, std::string& value) const = 0;

    /// The platform's code of the last failed Load.
    virtual std::uint32_t LastError() const = 0;

    /// The current user's default language identifier (primary language in the low 10 bits,
    /// sublanguage in the high 6 bits).
    virtual std::uint16_t UserDefaultLangID() const = 0;
};

/// The real version service of this platform.
std::unique_ptr<VersionService> MakeVersionService();

}  // namespace vormlift
