// The key that job files are signed with, and the check of one job file's signature.
#include "jobfile/signing_key.h"

#include <array>
#include <memory>

#include "platform/ecdsa_encoding.h"
#include "platform/file_system.h"
#include "platform/file_trust.h"
#include "platform/regular_file.h"
#include "platform/sha256.h"
#include "platform/signature_check.h"
#include "report/messages.h"

namespace vormlift {

namespace {

// A PEM key is a few hundred bytes and a DER P-256 signature at most 72: anything far larger
// is not one, and is not read whole.
constexpr std::uint64_t kKeyFileLimit = 64 * 1024;
constexpr std::uint64_t kSignatureLimit = 4 * 1024;

// Reads the regular file `path`; false with the platform's code when it cannot be read, or
// with `tooLarge` set when it holds more than `limit` bytes.
bool ReadSmallFile(const std::string& path, std::uint64_t limit, std::vector<char>& bytes, std::uint32_t& error,
                   bool& tooLarge) {
    tooLarge = false;
    try {
        const std::unique_ptr<InputFile> file = OpenRegularFile(path, error);
        if (!file) return false;
        if (file->Size() > limit) {
            tooLarge = true;
            return false;
        }
        return ReadAllBytes(*file, limit, bytes);
    } catch (const FileError& failure) {
        error = failure.Code();
        return false;
    }
}

std::string HexOf(const Sha256::Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace

SigningKeyState ReadSigningKey(FileSystem& files, const std::string& path, SigningKey& key, std::string& reason) {
    // Only a key that is surely not there turns signing off; a place that cannot be looked at
    // refuses.
    const SearchResult found = files.Find(path);
    if (found.error != 0) {
        reason = messages::SigningKeyUnreadable(path, found.error);
        return SigningKeyState::kRefused;
    }
    if (found.entries.empty()) return SigningKeyState::kAbsent;
    std::vector<char> bytes;
    std::uint32_t error = 0;
    bool tooLarge = false;
    // Whoever can change the key can sign: it must be guarded as well as the program is.
    switch (CheckFileTrust(path, error)) {
        case FileTrust::kGuarded:
            break;
        case FileTrust::kOpenToOthers:
            reason = messages::SigningKeyUnguarded(path);
            return SigningKeyState::kRefused;
        case FileTrust::kUnknown:
            reason = messages::SigningKeyUnreadable(path, error);
            return SigningKeyState::kRefused;
    }
    if (!ReadSmallFile(path, kKeyFileLimit, bytes, error, tooLarge)) {
        reason = tooLarge ? messages::SigningKeyDamaged(path) : messages::SigningKeyUnreadable(path, error);
        return SigningKeyState::kRefused;
    }
    std::array<unsigned char, 65> point{};
    if (!DecodePemPublicKey(std::string(bytes.begin(), bytes.end()), key.publicKeyInfo) ||
        !P256PointOfPublicKeyInfo(key.publicKeyInfo, point)) {
        reason = messages::SigningKeyDamaged(path);
        return SigningKeyState::kRefused;
    }
    const std::unique_ptr<Sha256> hash = MakeSha256();
    Sha256::Digest digest{};
    if (!hash || !hash->Update(key.publicKeyInfo.data(), key.publicKeyInfo.size()) || !hash->Finish(digest)) {
        reason = messages::SignatureUncheckable();
        return SigningKeyState::kRefused;
    }
    key.id = HexOf(digest);
    return SigningKeyState::kLoaded;
}

bool CheckJobFileSignature(FileSystem& files, const SigningKey& key, const std::string& jobFile, const std::vector<char>& bytes,
                           std::string& reason) {
    const std::string path = SignaturePathOf(jobFile);
    std::vector<char> signature;
    std::uint32_t error = 0;
    bool tooLarge = false;
    if (!ReadSmallFile(path, kSignatureLimit, signature, error, tooLarge)) {
        reason = tooLarge                     ? messages::SignatureInvalid(path)
                 : files.Exists(path)         ? messages::SignatureUnreadable(path, error)
                                              : messages::SignatureMissing(path);
        return false;
    }
    if (signature.empty()) {
        reason = messages::SignatureEmpty(path);
        return false;
    }
    switch (CheckP256Signature(key.publicKeyInfo, bytes, std::vector<unsigned char>(signature.begin(), signature.end()))) {
        case SignatureCheck::kValid:
            return true;
        case SignatureCheck::kInvalid:
            reason = messages::SignatureInvalid(path);
            return false;
        case SignatureCheck::kUnavailable:
            break;
    }
    reason = messages::SignatureUncheckable();
    return false;
}

}  // namespace vormlift
