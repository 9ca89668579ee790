#pragma once

#include <cstring>
#include <vector>

#include "platform/file_system.h"

namespace vormlift {

/// An InputFile over bytes in memory. The bytes are not copied: they must outlive the file.
class MemoryInputFile : public InputFile {
public:
    MemoryInputFile(const void* data, std::size_t size) : m_pData(static_cast<const unsigned char*>(data)), m_nSize(size) {}
    explicit MemoryInputFile(const std::vector<std::uint8_t>& bytes) : MemoryInputFile(bytes.data(), bytes.size()) {}

    std::uint64_t Size() const override { return m_nSize; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= m_nSize) return 0;
        const std::size_t available = static_cast<std::size_t>(m_nSize - offset);
        const std::size_t n = count < available ? count : available;
        if (n != 0) std::memcpy(buffer, m_pData + offset, n);
        return n;
    }

private:
    const unsigned char* m_pData;
    std::size_t m_nSize;
};

}  // namespace vormlift
