#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sha256.h"

namespace vormlift {

class FileSystem;

/// What the check of an object's source against its `sha256` value found.
struct SourceDigestCheck {
    enum class Outcome {
        kMatches,     ///< the source is one file with the expected digest
        kDiffers,     ///< it is one file, with another digest (in `found`)
        kUnchecked,   ///< no digest could be taken: see `code`
    } outcome = Outcome::kUnchecked;
    std::string found;      ///< the source's digest, 64 lower-case hexadecimal digits, when taken
    std::uint32_t code = 0; ///< for kUnchecked: the platform's code, or the invalid-argument code
                            ///< for a value that is no digest and a source that is no single file
};

/// `value` without the spaces, tabs and line breaks around it, as the job file may wrap it.
std::string TrimmedSha256Value(const std::string& value);

/// Whether `expected`, spaces around it aside, is 64 hexadecimal digits in either case.
bool IsSha256Value(const std::string& expected);

/// The digest that `expected` (spaces around it aside) writes in hexadecimal, either case;
/// nothing for a value that is not 64 hexadecimal digits, a blank one included.
std::optional<Sha256::Digest> ParseSha256Value(const std::string& expected);

/// `digest` as 64 lower-case hexadecimal digits.
std::string LowerHex(const Sha256::Digest& digest);

/// What an object's source must hash to: the value as the job file gives it (trimmed) and
/// the digest it writes.
struct ExpectedDigest {
    std::string text;
    Sha256::Digest value{};
};

/// Why `source` cannot carry a digest, or 0 when it names one plain file as far as a look
/// tells: the invalid-argument code for a pattern, a directory or a link (checked through, it
/// would be handled as the link it is), the platform's code for a source that cannot be opened.
std::uint32_t DigestSourceRefusal(FileSystem& files, const std::string& source);

/// Takes the SHA-256 of the file `source` (one read of it) and holds it against `expected`
/// (hexadecimal, any case). A digest names one plain file: a pattern, a directory, a link, a
/// device, a missing source and a value that is no digest are kUnchecked.
SourceDigestCheck CheckSourceDigest(FileSystem& files, const std::string& source, const std::string& expected);

}  // namespace vormlift
