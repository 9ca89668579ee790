#pragma once

// In-memory archive files for the reader's tests: a FileSystem that serves byte strings,
// and helpers that load fixtures and read entries.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "unzip/unzip_file.h"

namespace vormlift::testing_unzip {

using Bytes = std::vector<unsigned char>;

/// A file held in memory. It can pretend to be longer than its bytes (reads beyond the
/// bytes then deliver zeros) and can fail the reads that start at one offset.
struct MemoryFileOptions {
    std::uint64_t reportedSize = 0;                 ///< 0: the real size
    std::optional<std::uint64_t> failingReadStart;  ///< reads starting there throw FileError
    std::uint32_t failureCode = 23;
};

class MemoryInputFile : public InputFile {
public:
    MemoryInputFile(std::string path, const Bytes& bytes, MemoryFileOptions options)
        : m_path(std::move(path)), m_bytes(bytes), m_options(options) {}

    std::uint64_t Size() const override {
        return m_options.reportedSize != 0 ? m_options.reportedSize : m_bytes.size();
    }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (m_options.failingReadStart == offset) {
            throw FileError(m_path, m_options.failureCode);
        }
        const std::uint64_t size = Size();
        if (offset >= size) return 0;
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
        auto* out = static_cast<unsigned char*>(buffer);
        for (std::size_t i = 0; i < available; ++i) {
            const std::uint64_t at = offset + i;
            out[i] = at < m_bytes.size() ? m_bytes[static_cast<std::size_t>(at)] : 0;
        }
        return available;
    }

private:
    std::string m_path;
    const Bytes& m_bytes;
    MemoryFileOptions m_options;
};

/// Serves files by path from a map; a missing path fails with code 2.
class MemoryFileSystem : public testing::FakeFileSystem {
public:
    void Add(const std::string& path, Bytes bytes, MemoryFileOptions options = {}) {
        m_files[path] = {std::move(bytes), options};
    }

    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        const auto it = m_files.find(path);
        if (it == m_files.end()) {
            m_lastError = 2;
            return nullptr;
        }
        return std::make_unique<MemoryInputFile>(path, it->second.first, it->second.second);
    }
    std::uint32_t LastError() const override { return m_lastError; }

private:
    std::map<std::string, std::pair<Bytes, MemoryFileOptions>> m_files;
    std::uint32_t m_lastError = 0;
};

/// Path of a file that make_archives.py wrote into the build tree.
inline std::string FixturePath(const std::string& name) {
    return std::string(VORMLIFT_UNZIP_FIXTURES) + kPathSeparator + name;
}

inline Bytes LoadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + FixturePath(name));
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Reads the open entry to its end the way the unzip action does: 512-byte calls while
/// each returns a full chunk. Records the size of every call.
struct EntryRead {
    Bytes data;
    std::vector<std::uint32_t> chunkSizes;
};

inline void ReadEntryTo(CUnzipFile& reader, EntryRead& read) {
    unsigned char chunk[CUnzipFile::kReadChunkSize];
    std::uint32_t got = 0;
    do {
        got = reader.ReadEntry(chunk);
        read.chunkSizes.push_back(got);
        read.data.insert(read.data.end(), chunk, chunk + got);
    } while (got == CUnzipFile::kReadChunkSize);
}

inline std::string CurrentName(CUnzipFile& reader) {
    ZipEntryInfo info;
    reader.GetEntryInfo(info);
    std::string name(info.m_nNameLength + 1, '\x7F');
    reader.GetEntryInfo(info, name.data(), name.size());
    name.resize(info.m_nNameLength);
    return name;
}

inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

}  // namespace vormlift::testing_unzip
