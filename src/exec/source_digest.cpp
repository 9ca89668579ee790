#include "exec/source_digest.h"

#include <cctype>
#include <exception>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_style.h"
#include "platform/sha256.h"
#include "platform/wildcard.h"

namespace vormlift {

namespace {

constexpr std::size_t kReadBlock = 1 << 20;

std::string LowerHex(const Sha256::Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

SourceDigestCheck Unchecked(std::uint32_t code) {
    SourceDigestCheck check;
    check.code = code;
    return check;
}

}  // namespace

std::string TrimmedSha256Value(const std::string& value) {
    const char* const spaces = " \t\r\n";
    const auto first = value.find_first_not_of(spaces);
    if (first == std::string::npos) return std::string();
    return value.substr(first, value.find_last_not_of(spaces) - first + 1);
}

bool IsSha256Value(const std::string& expected) {
    const std::string value = TrimmedSha256Value(expected);
    if (value.size() != 64) return false;
    for (const char c : value) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

SourceDigestCheck CheckSourceDigest(FileSystem& files, const std::string& source, const std::string& expected) {
    if (!IsSha256Value(expected)) return Unchecked(kInvalidArgumentError);
    if (IsPatternPath(source, kPathSeparator)) return Unchecked(kInvalidArgumentError);
    const SearchResult found = files.Find(source);
    if (!found.entries.empty() && found.entries.front().isDirectory) return Unchecked(kInvalidArgumentError);
    const std::unique_ptr<InputFile> file = files.OpenForReading(source);
    if (!file) return Unchecked(files.LastError());
    const std::unique_ptr<Sha256> hash = MakeSha256();
    if (!hash) return Unchecked(kInvalidArgumentError);
    Sha256::Digest digest{};
    try {
        std::vector<unsigned char> block(kReadBlock);
        const std::uint64_t size = file->Size();
        for (std::uint64_t at = 0; at < size;) {
            const std::size_t got = file->ReadAt(at, block.data(), block.size());
            if (got == 0) break;  // shorter than when it was opened
            if (!hash->Update(block.data(), got)) return Unchecked(kInvalidArgumentError);
            at += got;
        }
        if (!hash->Finish(digest)) return Unchecked(kInvalidArgumentError);
    } catch (const FileError& failure) {
        return Unchecked(failure.Code());
    } catch (const std::bad_alloc&) {
        return Unchecked(kInvalidArgumentError);
    }
    SourceDigestCheck check;
    check.found = LowerHex(digest);
    std::string wanted = TrimmedSha256Value(expected);
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check.outcome = wanted == check.found ? SourceDigestCheck::Outcome::kMatches : SourceDigestCheck::Outcome::kDiffers;
    return check;
}

}  // namespace vormlift
