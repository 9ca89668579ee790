#pragma once

#include <optional>

#include "platform/file_system.h"
#include "platform/sha256.h"

namespace vormlift {

/// The SHA-256 of every byte of `file`, read through that one open file up to the size it had
/// when it was opened. Nothing when the platform cannot hash or the file ends early (it was
/// cut meanwhile); throws FileError when a read fails.
std::optional<Sha256::Digest> DigestOfFile(InputFile& file);

}  // namespace vormlift
