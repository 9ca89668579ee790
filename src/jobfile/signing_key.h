#pragma once

#include <string>
#include <vector>

namespace vormlift {

class FileSystem;

/// The file beside the program that, when present, makes every job file need a signature.
inline constexpr char kSigningKeyName[] = "Vormlift.pub";

/// The public key that job files must be signed with.
struct SigningKey {
    std::vector<unsigned char> publicKeyInfo;  ///< DER SubjectPublicKeyInfo of a P-256 key
    std::string id;  ///< SHA-256 of publicKeyInfo, 64 lower-case hex digits: names what is kept per key
};

/// What was found where the key belongs.
enum class SigningKeyState {
    kAbsent,  ///< nothing: job files need no signature
    kLoaded,
    kRefused,  ///< something that is not a usable key: every job file is refused (the reason is reported)
};

/// Reads the key file `path`. Something there that others than its owner (or another owner
/// than the administrator or this user) may change, that cannot be read as a regular file, or
/// that holds no PEM P-256 public key, gives kRefused with the German reason in `reason`.
SigningKeyState ReadSigningKey(FileSystem& files, const std::string& path, SigningKey& key, std::string& reason);

/// The signature that belongs to the job file `jobFile`: its name with ".sig" added.
inline std::string SignaturePathOf(const std::string& jobFile) { return jobFile + ".sig"; }

/// Checks the signature of the job file `jobFile` whose bytes are `bytes`, against `key`. True
/// when it is valid; else false with the German reason in `reason` (missing, empty, unreadable,
/// not valid, or no cryptography to check it with).
bool CheckJobFileSignature(FileSystem& files, const SigningKey& key, const std::string& jobFile, const std::vector<char>& bytes,
                           std::string& reason);

}  // namespace vormlift
