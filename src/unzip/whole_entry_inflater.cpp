#include "unzip/whole_entry_inflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

#include "platform/file_system.h"
#include "unzip/unzip_file.h"

namespace vormlift {

namespace {

// Bytes of the file read past an entry's data. libdeflate takes bits beyond the end of its
// input as zeros, which can complete a stream that zlib finds cut short; with real bytes
// there, a stream that needs them shows as one that ran past the entry's data.
constexpr std::size_t kLookPast = 16;
// Deflate makes at most 258 bytes of two bits: a size beyond that many times the data cannot
// be right, and is left to the stream rather than given a buffer.
constexpr std::uint64_t kMostExpansion = 1032;

}  // namespace

WholeEntryInflater::WholeEntryInflater(std::uint64_t budget)
    : m_budget(budget), m_decompressor(libdeflate_alloc_decompressor()) {}

WholeEntryInflater::~WholeEntryInflater() {
    if (m_decompressor != nullptr) libdeflate_free_decompressor(m_decompressor);
}

bool WholeEntryInflater::Fits(const ZipEntryData& entry) const {
    if (entry.method != CUnzipFile::kDeflated || entry.compressedSize > m_budget) return false;
    // No product wraps around: the budget keeps the compressed size small.
    if (entry.size > m_budget - entry.compressedSize || entry.size > entry.compressedSize * kMostExpansion) return false;
    return m_budget - entry.compressedSize - entry.size >= kLookPast;
}

bool WholeEntryInflater::Reserve(std::unique_ptr<unsigned char[]>& buffer, std::size_t& capacity, std::size_t size) {
    if (size <= capacity && buffer) return true;
    buffer.reset();
    capacity = 0;
    // Not zeroed: every byte used is written first.
    buffer.reset(new (std::nothrow) unsigned char[std::max<std::size_t>(size, 1)]);
    if (!buffer) return false;
    capacity = std::max<std::size_t>(size, 1);
    return true;
}

const unsigned char* WholeEntryInflater::Inflate(InputFile& archive, const ZipEntryData& entry) {
    if (m_decompressor == nullptr || !Fits(entry)) return nullptr;
    const auto compressed = static_cast<std::size_t>(entry.compressedSize);
    const auto size = static_cast<std::size_t>(entry.size);
    if (!Reserve(m_input, m_inputCapacity, compressed + kLookPast) || !Reserve(m_output, m_outputCapacity, size))
        return nullptr;
    std::size_t got = 0;
    try {
        got = archive.ReadAt(entry.position, m_input.get(), compressed + kLookPast);
    } catch (const std::exception&) {
        return nullptr;
    }
    // The central directory follows every entry's data, so bytes past them are there; without
    // any, the bits libdeflate would make up could not be told from the entry's own.
    if (got <= compressed) return nullptr;
    std::size_t used = 0;
    // Without a count of bytes out, libdeflate succeeds only on exactly `size` of them.
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(m_decompressor, m_input.get(), got, m_output.get(), size, &used, nullptr);
    if (result != LIBDEFLATE_SUCCESS || used > compressed) return nullptr;
    if (libdeflate_crc32(0, m_output.get(), size) != entry.crc32) return nullptr;
    return m_output.get();
}

}  // namespace vormlift
