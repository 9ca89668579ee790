#pragma once

// The ZIP fixtures that make_archives.py writes, and helpers that read entries the way the
// unzip action does.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/path_style.h"
#include "unzip/unzip_file.h"

namespace vormlift::testing {

using Bytes = std::vector<unsigned char>;

inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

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

}  // namespace vormlift::testing
