/*
 * Provides zlib allocation callbacks that record every block they hand out. Release forgets and
 * frees a block, and the destructor frees any block still recorded.
 */
#include "unzip/zu_base_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vormlift {

CZUBaseFile::~CZUBaseFile() {
    for (void* block : m_trackedBlocks) std::free(block);
}

void* CZUBaseFile::Allocate(void* opaque, unsigned int items, unsigned int size) noexcept {
    auto* self = static_cast<CZUBaseFile*>(opaque);
    // Rejects a product that would overflow size_t. With size 0 the check is skipped, and malloc
    // is asked for zero bytes.
    if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    void* block = std::malloc(static_cast<std::size_t>(items) * size);
    if (block == nullptr) return nullptr;
    try {
        // push_back can throw when the vector grows. The block is then freed and null returned, so
        // no block stays allocated without being recorded.
        self->m_trackedBlocks.push_back(block);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void CZUBaseFile::Release(void* opaque, void* address) noexcept {
    auto* self = static_cast<CZUBaseFile*>(opaque);
    auto& blocks = self->m_trackedBlocks;
    const auto it = std::find(blocks.begin(), blocks.end(), address);
    // An address that was never recorded, such as null, is still passed to free.
    if (it != blocks.end()) blocks.erase(it);
    std::free(address);
}

}  // namespace vormlift
