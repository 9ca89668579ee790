#pragma once

// Files written on Windows that take their final name only when they are complete.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/win32/file_handle.h"

namespace vormlift::win32 {


inline constexpr int kNameAttempts = 100;  // fresh temporary names tried before giving up

/// The directory that holds `path`, with its separator ("C:\" stays a root, not a drive's
/// current directory); empty for a bare name.
std::string DirectoryOf(const std::string& path);

/// A fresh temporary name beside `path` for this process.
std::wstring TemporaryBeside(const std::string& path);

/// True for the codes that say a name is taken.
bool IsExistsError(DWORD error);

/// Deletes a temporary file of this process, read-only or not.
void RemoveTemporary(const std::wstring& temporary);

/// Forces the data of the closed file `path` onto the disk (a read-only one too; a link
/// itself, not what it points to). False with GetLastError set on failure.
bool FlushToDisk(const std::wstring& path);

/// Gives the complete file `temporary` the name `target`, replacing an existing file unless it
/// is read-only or a directory (ERROR_ACCESS_DENIED, as the platform refuses to overwrite
/// them); written through, so the name is on the disk when it returns. False with GetLastError set on failure; `temporary` then stays.
bool ReplaceWith(const std::wstring& temporary, const std::wstring& target);

/// Who the entry that `info` describes is (see EntryIdentity).
EntryIdentity EntryIdentityOf(const BY_HANDLE_FILE_INFORMATION& info);

/// Starts a file that takes the name `path` at Commit and is written under a temporary name
/// beside it until then. Null with GetLastError set on failure.
std::unique_ptr<OutputFile> StartOutputFile(const std::string& path);

}  // namespace vormlift::win32
