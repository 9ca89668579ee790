/*
 * Parses, prints and checks SHA-256 values for an object's source. Text values are trimmed and
 * read as 64 hexadecimal digits in either case, and digests are printed back in lower case.
 * CheckSourceDigest first parses the expected value, then lets DigestSourceRefusal turn away
 * anything that is no single plain file, then hashes one open read of the file and compares the
 * two. Every way of not getting a digest becomes a kUnchecked result that carries a code.
 */
#include "exec/source_digest.h"

#include <cctype>
#include <exception>
#include <memory>
#include <vector>

#include "platform/file_digest.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "platform/sha256.h"
#include "platform/wildcard.h"

namespace vormlift {

namespace {

// Only `code` is set: the outcome keeps its default kUnchecked and `found` stays empty.
SourceDigestCheck Unchecked(std::uint32_t code) {
    SourceDigestCheck check;
    check.code = code;
    return check;
}

// -1 marks a character that is no hexadecimal digit; the parser rejects the whole value on it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string TrimmedSha256Value(const std::string& value) {
    const char* const spaces = " \t\r\n";
    const auto first = value.find_first_not_of(spaces);
    // A value of nothing but blanks trims to the empty string, which the parser then rejects by
    // its length.
    if (first == std::string::npos) return std::string();
    return value.substr(first, value.find_last_not_of(spaces) - first + 1);
}

std::optional<Sha256::Digest> ParseSha256Value(const std::string& expected) {
    const std::string value = TrimmedSha256Value(expected);
    // Two digits per byte, so a 32-byte digest needs exactly 64 characters; anything shorter or
    // longer is no digest.
    if (value.size() != 2 * Sha256::Digest().size()) return std::nullopt;
    Sha256::Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(value[2 * i]);
        const int low = HexValue(value[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit of each pair is the high half: "a7" gives 10 << 4 | 7, which is 0xA7
        // (167).
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return digest;
}

bool IsSha256Value(const std::string& expected) { return ParseSha256Value(expected).has_value(); }

std::string LowerHex(const Sha256::Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        // The high half comes first, so the byte 0x3C prints as "3c", matching the order
        // ParseSha256Value reads.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::uint32_t DigestSourceRefusal(FileSystem& files, const std::string& source) {
    // A pattern is refused before any lookup, since it may stand for many files.
    if (IsPatternPath(source, kPathSeparator)) return kInvalidArgumentError;
    const SearchResult found = files.Find(source);
    // Missing or unreadable: the failed open says which.
    if (found.entries.empty()) return files.OpenForReading(source) ? 0 : files.LastError();
    const FoundEntry& self = found.entries.front();
    // Only the first entry found is judged.
    return self.isDirectory || self.isLink ? kInvalidArgumentError : 0;
}

SourceDigestCheck CheckSourceDigest(FileSystem& files, const std::string& source, const std::string& expected) {
    const std::optional<Sha256::Digest> wanted = ParseSha256Value(expected);
    if (!wanted) return Unchecked(kInvalidArgumentError);
    if (const std::uint32_t refusal = DigestSourceRefusal(files, source)) return Unchecked(refusal);
    // Never a FIFO, socket or device: OpenForReading refuses them.
    const std::unique_ptr<InputFile> file = files.OpenForReading(source);
    if (!file) return Unchecked(files.LastError());
    std::optional<Sha256::Digest> digest;
    // Both a read failure and a failed allocation end as kUnchecked instead of leaving the
    // function as an exception.
    try {
        digest = DigestOfFile(*file);
    } catch (const FileError& failure) {
        return Unchecked(failure.Code());
    } catch (const std::bad_alloc&) {
        return Unchecked(kInvalidArgumentError);
    }
    if (!digest) return Unchecked(kInvalidArgumentError);
    SourceDigestCheck check;
    check.found = LowerHex(*digest);
    // `found` is filled for a match as well as a mismatch, so the report can show the digest
    // either way.
    check.outcome = *digest == *wanted ? SourceDigestCheck::Outcome::kMatches : SourceDigestCheck::Outcome::kDiffers;
    return check;
}

}  // namespace vormlift
