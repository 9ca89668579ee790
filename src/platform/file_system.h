#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vormlift {

/// An archive or other file opened for reading.
class InputFile {
public:
    virtual ~InputFile() = default;
    /// Length of the file in bytes, as it was when the file was opened.
    virtual std::uint64_t Size() const = 0;
    /// Reads up to `count` bytes at `offset` into `buffer` and returns how many were read;
    /// fewer than `count` only at the end of the file. Throws FileError when the read fails.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

/// A failed operation of the platform's file layer, with the platform's error code.
class FileError : public std::exception {
public:
    FileError(std::string path, std::uint32_t code) : m_strPath(std::move(path)), m_nCode(code) {}
    const char* what() const noexcept override { return "file operation failed"; }
    const std::string& Path() const { return m_strPath; }
    std::uint32_t Code() const { return m_nCode; }

private:
    std::string m_strPath;
    std::uint32_t m_nCode;
};

/// The file system as the core sees it. Paths use the platform's separator.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// True when at least one directory entry matches `pattern`: a file or a directory,
    /// with `*` and `?` honoured in the last component. A pattern that ends with a
    /// separator matches nothing.
    virtual bool Exists(const std::string& pattern) = 0;

    /// Creates `path` or truncates it, and writes `size` bytes. On failure returns false,
    /// leaves no partly written file behind that did not exist before, and sets LastError().
    virtual bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) = 0;

    /// Opens `path` for reading, letting others read but not write it.
    /// Returns null and sets LastError() when the file cannot be opened.
    virtual std::unique_ptr<InputFile> OpenForReading(const std::string& path) = 0;

    /// The user's directory for temporary files, ending with a separator.
    virtual std::string TemporaryDirectory() = 0;

    /// The platform's code of the last failed call of this interface
    /// (GetLastError on Windows, errno on Linux).
    virtual std::uint32_t LastError() const = 0;
};

/// The real file system of this platform.
std::unique_ptr<FileSystem> MakeFileSystem();

}  // namespace vormlift
