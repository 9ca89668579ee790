#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_decompressor;

namespace vormlift {

class InputFile;
struct ZipEntryData;

/// Inflates a deflated entry whole, in one call of libdeflate: its data are read from the
/// archive in one positional read into a buffer of this object, and inflated into another.
/// The buffers grow to the largest entry inflated, never beyond the budget together. One
/// inflater serves one thread.
class WholeEntryInflater {
public:
    /// `budget`: the bytes both buffers may take together.
    explicit WholeEntryInflater(std::uint64_t budget);
    ~WholeEntryInflater();
    WholeEntryInflater(const WholeEntryInflater&) = delete;
    WholeEntryInflater& operator=(const WholeEntryInflater&) = delete;

    /// Whether a deflated entry of these sizes fits the budget.
    bool Fits(const ZipEntryData& entry) const;
    /// The entry's `entry.size` bytes, valid until the next call: when libdeflate inflates
    /// exactly that many from the entry's data, its stream ends within them, and their CRC-32
    /// is `entry.crc32`. Null otherwise: a damaged entry, a failed read, no memory. The
    /// streaming inflater then reads the entry and fails as it fails.
    const unsigned char* Inflate(InputFile& archive, const ZipEntryData& entry);

private:
    /// A buffer of at least `size` bytes in `buffer`, whose capacity is `capacity`; false
    /// when the memory cannot be had.
    static bool Reserve(std::unique_ptr<unsigned char[]>& buffer, std::size_t& capacity, std::size_t size);

    const std::uint64_t m_budget;
    libdeflate_decompressor* m_decompressor = nullptr;
    std::unique_ptr<unsigned char[]> m_input;
    std::size_t m_inputCapacity = 0;
    std::unique_ptr<unsigned char[]> m_output;
    std::size_t m_outputCapacity = 0;
};

}  // namespace vormlift
