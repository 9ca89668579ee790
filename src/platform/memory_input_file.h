#pragma once

#include <cstring>
#include <memory>
#include <string>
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

/// A file system that opens the same bytes in memory whatever path is read and refuses
/// everything else: for tools that feed one archive or program file to a reader.
class SingleFileSystem : public FileSystem {
public:
    SingleFileSystem(const void* data, std::size_t size) : m_pData(data), m_nSize(size) {}
    SearchResult Find(const std::string&) override { return {}; }
    bool CopyOver(const std::string&, const std::string&) override { return false; }
    bool MoveOver(const std::string&, const std::string&) override { return false; }
    bool RemoveFile(const std::string&) override { return false; }
    bool MakeDirectory(const std::string&) override { return false; }
    bool RemoveEmptyDirectory(const std::string&) override { return false; }
    bool WriteWholeFile(const std::string&, const void*, std::size_t) override { return false; }
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string&) override { return nullptr; }
    std::unique_ptr<InputFile> OpenForReading(const std::string&) override {
        return std::make_unique<MemoryInputFile>(m_pData, m_nSize);
    }
    std::string RealPath(const std::string&) override { return std::string(); }
    std::optional<std::uint64_t> FreeSpace(const std::string&) override { return std::nullopt; }
    std::string TemporaryDirectory() override { return "/"; }
    std::uint32_t LastError() const override { return 0; }

private:
    const void* m_pData;
    std::size_t m_nSize;
};

}  // namespace vormlift
