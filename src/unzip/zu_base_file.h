#pragma once

#include <cstddef>
#include <vector>

namespace vormlift {

/// Base of the ZIP reader: owns every memory block that the decompressor asked for, so
/// a stream left unended by an exception leaks nothing.
class CZUBaseFile {
public:
    CZUBaseFile() = default;
    /// Releases every block still recorded.
    virtual ~CZUBaseFile();

    CZUBaseFile(const CZUBaseFile&) = delete;
    CZUBaseFile& operator=(const CZUBaseFile&) = delete;

    /// zlib's allocation function (alloc_func); `opaque` is the CZUBaseFile.
    /// Returns null when the memory cannot be had. Never throws.
    static void* Allocate(void* opaque, unsigned int items, unsigned int size) noexcept;
    /// zlib's release function (free_func): forgets the block if recorded and frees it.
    static void Release(void* opaque, void* address) noexcept;

    /// Blocks handed to the decompressor by this object and not given back yet.
    std::size_t TrackedBlockCount() const { return m_trackedBlocks.size(); }

private:
    std::vector<void*> m_trackedBlocks;
};

}  // namespace vormlift
