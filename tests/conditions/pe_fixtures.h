#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vormlift {

/// The path of a PE fixture built by tests/conditions/tests.cmake. Under Wine the build
/// tree's absolute Unix path is reached through drive Z:.
inline std::string PeFixturePath(const std::string& name) {
    std::string path = std::string(VORMLIFT_PE_FIXTURES) + "/" + name;
#ifdef _WIN32
    for (char& ch : path) {
        if (ch == '/') ch = '\\';
    }
    path = "Z:" + path;
#endif
    return path;
}

/// The bytes of a PE fixture; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadPeFixture(const std::string& name) {
    std::ifstream in(PeFixturePath(name), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Little-endian access to bytes of a file image.
inline std::uint32_t GetLe(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + i);
    return value;
}

inline void PutLe(std::vector<std::uint8_t>& bytes, std::size_t at, int size, std::uint64_t value) {
    for (int i = 0; i < size; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

/// Builds VS_VERSIONINFO blocks: wLength, wValueLength, wType, the key in UTF-16, padding,
/// the value, padding, the children.
struct VersionBlock {
    std::string key;  // ASCII
    bool text = false;
    std::vector<std::uint8_t> value;  // raw bytes (for text: UTF-16 with its NUL)
    std::vector<VersionBlock> children;

    static VersionBlock Text(const std::string& key, const std::string& ascii) {
        VersionBlock block{key, true, {}, {}};
        for (char ch : ascii) {
            block.value.push_back(static_cast<std::uint8_t>(ch));
            block.value.push_back(0);
        }
        block.value.push_back(0);
        block.value.push_back(0);
        return block;
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out(6, 0);
        for (char ch : key) {
            out.push_back(static_cast<std::uint8_t>(ch));
            out.push_back(0);
        }
        out.push_back(0);
        out.push_back(0);
        while (out.size() % 4) out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
        for (const VersionBlock& child : children) {
            while (out.size() % 4) out.push_back(0);
            const std::vector<std::uint8_t> bytes = child.Bytes();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        PutLe(out, 0, 2, static_cast<std::uint32_t>(out.size()));
        PutLe(out, 2, 2, static_cast<std::uint32_t>(text ? value.size() / 2 : value.size()));
        PutLe(out, 4, 2, text ? 1 : 0);
        return out;
    }
};

}  // namespace vormlift
