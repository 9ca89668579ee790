#pragma once

// What the file system tests ask of the platform, from its own test file.
#include <cstdint>
#include <string>

namespace vormlift::testing {

/// This process's id, as the file system writes it into temporary names.
std::uint32_t ThisProcessId();

/// The id of a process that has ended.
std::uint32_t EndedProcessId();

/// The id of another process that runs.
std::uint32_t OtherRunningProcessId();

/// A directory where anyone may write, on another file system than the temporary directory,
/// with a separator at its end; empty when there is none to be had.
std::string OtherFileSystemRoot();

}  // namespace vormlift::testing
