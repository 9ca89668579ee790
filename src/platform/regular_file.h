#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vormlift {

/// Opens `path` for reading when it names a regular file. Never waits for anything: a FIFO,
/// socket or device (on Windows also a console, pipe or port, whatever its name) is refused
/// without a byte read from it. Returns null with `error` set to the platform's code on
/// failure: the code of the failing open (missing file, no access ...), EISDIR for a
/// directory on Linux, and for anything else that is no regular file EINVAL on Linux and
/// ERROR_INVALID_PARAMETER on Windows. On Windows nobody can write, rename or delete the file
/// while the returned object lives.
std::unique_ptr<InputFile> OpenRegularFile(const std::string& path, std::uint32_t& error);

/// Every byte of `file` into `bytes`. False when the file is larger than `limit` bytes or
/// ends early; throws FileError when a read fails.
inline bool ReadAllBytes(InputFile& file, std::uint64_t limit, std::vector<char>& bytes) {
    const std::uint64_t size = file.Size();
    if (size > limit) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return file.ReadAt(0, bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace vormlift
