#include "platform/pe_version_reader.h"

#include <algorithm>

#include "base/text.h"
#include "platform/case_mapping.h"

namespace vormlift {

namespace {

constexpr std::uint16_t kResourceTypeVersion = 16;
constexpr std::uint16_t kVersionResourceName = 1;  // VS_VERSION_INFO
constexpr std::size_t kMaxVersionResource = 0x10000;  // wLength is 16 bits wide
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::size_t kSectionHeaderSize = 40;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::size_t Align4(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
};

// A numbered entry of a resource directory: its number and its offset field.
struct DirectoryEntry {
    std::uint16_t id;
    std::uint32_t offset;
};

// Where a resource's bytes lie in the file, and the end of its section's bytes there.
struct ResourceData {
    std::uint64_t offset;
    std::uint32_t size;
    std::uint64_t sectionEnd;
};

// The PE walk. Each step returns a status other than kOk to end the walk.
class PeWalker {
public:
    explicit PeWalker(InputFile& file) : m_file(file), m_size(file.Size()) {}

    PeVersionStatus Run(std::uint16_t userLanguage, std::vector<std::uint8_t>& resource, std::uint64_t& resourceOffset) {
        std::uint32_t resourceRva = 0;
        if (const auto status = ReadHeaders(resourceRva); status != PeVersionStatus::kOk) return status;

        std::uint64_t base = 0;
        std::uint64_t sectionEnd = 0;
        if (!RvaToOffset(resourceRva, base, sectionEnd)) return PeVersionStatus::kDamaged;

        // Type 16, resource 1, then its languages: exactly three levels, so the walk always ends.
        std::uint32_t directory = 0;
        std::vector<DirectoryEntry> entries;
        for (const std::uint16_t id : {kResourceTypeVersion, kVersionResourceName}) {
            if (const auto status = ReadNumberedEntries(base, sectionEnd, directory, entries);
                status != PeVersionStatus::kOk)
                return status;
            const DirectoryEntry* found = nullptr;
            for (const DirectoryEntry& entry : entries) {
                if (entry.id == id) {
                    found = &entry;
                    break;
                }
            }
            if (!found) return PeVersionStatus::kNoVersionResource;
            if (!(found->offset & kHighBit)) return PeVersionStatus::kDamaged;
            directory = found->offset & ~kHighBit;
        }
        if (const auto status = ReadNumberedEntries(base, sectionEnd, directory, entries);
            status != PeVersionStatus::kOk)
            return status;
        if (entries.empty()) return PeVersionStatus::kNoVersionResource;

        // Every language must describe bytes inside the file, whichever one is read.
        std::vector<std::uint16_t> languages;
        std::vector<ResourceData> data;
        for (const DirectoryEntry& entry : entries) {
            ResourceData one{};
            if ((entry.offset & kHighBit) || !ReadDataEntry(base + entry.offset, sectionEnd, one))
                return PeVersionStatus::kDamaged;
            languages.push_back(entry.id);
            data.push_back(one);
        }
        const ResourceData& chosen = data[ChooseResourceLanguage(languages, userLanguage)];

        const std::size_t wanted = chosen.size < kMaxVersionResource ? chosen.size : kMaxVersionResource;
        std::vector<std::uint8_t> bytes(wanted);
        if (!ReadWithin(chosen.offset, chosen.sectionEnd, bytes.data(), wanted)) return PeVersionStatus::kDamaged;
        const std::size_t declared = Le16(bytes.data());
        if (declared < 6 || declared > wanted) return PeVersionStatus::kDamaged;
        bytes.resize(declared);
        if (!VersionResourceView(bytes.data(), bytes.size()).IsWellFormed()) return PeVersionStatus::kDamaged;
        resource.swap(bytes);
        resourceOffset = chosen.offset;
        return PeVersionStatus::kOk;
    }

private:
    // True when `count` bytes at `offset` end at or before `limit`.
    static bool Fits(std::uint64_t offset, std::uint64_t count, std::uint64_t limit) {
        return offset <= limit && count <= limit - offset;
    }

    // Reads exactly `count` bytes at `offset`; false when they are not all in the file.
    bool Read(std::uint64_t offset, void* buffer, std::size_t count) {
        if (!Fits(offset, count, m_size)) return false;
        return m_file.ReadAt(offset, buffer, count) == count;
    }

    // Like Read, and the bytes must also end at or before `limit`.
    bool ReadWithin(std::uint64_t offset, std::uint64_t limit, void* buffer, std::size_t count) {
        return Fits(offset, count, limit) && Read(offset, buffer, count);
    }

    PeVersionStatus ReadHeaders(std::uint32_t& resourceRva) {
        std::uint8_t dos[64];
        if (!Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return PeVersionStatus::kNotPe;
        const std::uint64_t peOffset = Le32(dos + 0x3C);

        // Signature and file header.
        std::uint8_t nt[24];
        if (!Read(peOffset, nt, sizeof nt)) return PeVersionStatus::kNotPe;
        if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) return PeVersionStatus::kNotPe;
        const std::uint16_t sectionCount = Le16(nt + 6);
        const std::uint16_t optionalSize = Le16(nt + 20);

        // The optional header up to the resource table's entry in its data directories.
        std::uint8_t optional[136] = {};
        const std::size_t optionalRead = optionalSize < sizeof optional ? optionalSize : sizeof optional;
        const std::uint64_t optionalOffset = peOffset + sizeof nt;
        if (optionalRead < 2 || !Read(optionalOffset, optional, optionalRead)) return PeVersionStatus::kNotPe;
        const std::uint16_t magic = Le16(optional);
        std::size_t directoriesAt;  // within the optional header
        if (magic == 0x10B) {
            directoriesAt = 96;
        } else if (magic == 0x20B) {
            directoriesAt = 112;
        } else {
            return PeVersionStatus::kNotPe;
        }
        if (!ReadSections(optionalOffset + optionalSize, sectionCount)) return PeVersionStatus::kNotPe;

        // Data directory 2: the resource table.
        const std::size_t resourceEntryAt = directoriesAt + 2 * 8;
        if (optionalRead < resourceEntryAt + 8) return PeVersionStatus::kNoVersionResource;
        const std::uint32_t directoryCount = Le32(optional + directoriesAt - 4);
        if (directoryCount <= 2) return PeVersionStatus::kNoVersionResource;
        resourceRva = Le32(optional + resourceEntryAt);
        if (resourceRva == 0 || Le32(optional + resourceEntryAt + 4) == 0)
            return PeVersionStatus::kNoVersionResource;
        return PeVersionStatus::kOk;
    }

    bool ReadSections(std::uint64_t offset, std::uint16_t count) {
        const std::size_t size = static_cast<std::size_t>(count) * kSectionHeaderSize;
        if (!Fits(offset, size, m_size)) return false;  // before allocating for it
        std::vector<std::uint8_t> table(size);
        if (!Read(offset, table.data(), table.size())) return false;
        m_sections.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = table.data() + i * kSectionHeaderSize;
            m_sections.push_back({Le32(p + 12), Le32(p + 8), Le32(p + 16), Le32(p + 20)});
        }
        return true;
    }

    // The file offset of `rva` and the end of the section's bytes that are both in the file
    // and in the loaded image (file bytes beyond the section's virtual size are not loaded).
    // False when no section holds the RVA in those bytes.
    bool RvaToOffset(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& end) const {
        for (const Section& section : m_sections) {
            const std::uint64_t span = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
            if (rva < section.virtualAddress || rva - section.virtualAddress >= span) continue;
            const std::uint64_t delta = rva - section.virtualAddress;
            if (delta >= section.rawSize) return false;  // in the zero-filled tail, not in the file
            offset = static_cast<std::uint64_t>(section.rawPointer) + delta;
            end = static_cast<std::uint64_t>(section.rawPointer) + (span < section.rawSize ? span : section.rawSize);
            if (end > m_size) end = m_size;
            return offset < end;
        }
        return false;
    }

    // The numbered entries (those after the named ones) of the directory at `base + directory`.
    PeVersionStatus ReadNumberedEntries(std::uint64_t base, std::uint64_t sectionEnd, std::uint32_t directory,
                                        std::vector<DirectoryEntry>& entries) {
        entries.clear();
        std::uint8_t header[kDirectoryHeaderSize];
        if (!ReadWithin(base + directory, sectionEnd, header, sizeof header)) return PeVersionStatus::kDamaged;
        const std::size_t named = Le16(header + 12);
        const std::size_t count = Le16(header + 14);
        if (count == 0) return PeVersionStatus::kOk;
        const std::uint64_t entriesAt = base + directory + kDirectoryHeaderSize + named * kDirectoryEntrySize;
        if (!Fits(entriesAt, count * kDirectoryEntrySize, sectionEnd)) return PeVersionStatus::kDamaged;
        std::vector<std::uint8_t> table(count * kDirectoryEntrySize);
        if (!ReadWithin(entriesAt, sectionEnd, table.data(), table.size())) return PeVersionStatus::kDamaged;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = table.data() + i * kDirectoryEntrySize;
            // Windows takes the number of an entry in this range from its low 16 bits,
            // whatever the others hold.
            entries.push_back({Le16(p), Le32(p + 4)});
        }
        return PeVersionStatus::kOk;
    }

    // The data entry at `at`: the resource's RVA and size. False unless all of the resource's
    // bytes, as many as it declares, lie in its section's bytes in the file.
    bool ReadDataEntry(std::uint64_t at, std::uint64_t sectionEnd, ResourceData& data) {
        std::uint8_t entry[16];
        if (!ReadWithin(at, sectionEnd, entry, sizeof entry)) return false;
        data.size = Le32(entry + 4);
        return RvaToOffset(Le32(entry), data.offset, data.sectionEnd) && data.size >= 6 &&
               Fits(data.offset, data.size, data.sectionEnd);
    }

    InputFile& m_file;
    const std::uint64_t m_size;
    std::vector<Section> m_sections;
};

}  // namespace

PeVersionStatus ReadPeVersionResource(InputFile& file, std::uint16_t userLanguage, std::vector<std::uint8_t>& resource,
                                      std::uint32_t* readError, std::uint64_t* resourceOffset) {
    resource.clear();
    std::uint64_t offset = 0;
    try {
        PeWalker walker(file);
        const PeVersionStatus status = walker.Run(userLanguage, resource, offset);
        if (status == PeVersionStatus::kOk && resourceOffset) *resourceOffset = offset;
        return status;
    } catch (const FileError& error) {
        resource.clear();
        if (readError) *readError = error.Code();
        return PeVersionStatus::kReadFailed;
    }
}

std::size_t ChooseResourceLanguage(const std::vector<std::uint16_t>& languages, std::uint16_t userLanguage) {
    const std::uint16_t userPrimary = userLanguage & 0x3FF;  // the primary language, sublanguage neutral
    for (const std::uint16_t wanted : {std::uint16_t{0x0000}, userLanguage, userPrimary, std::uint16_t{0x0409},
                                       std::uint16_t{0x0400}}) {
        for (std::size_t i = 0; i < languages.size(); ++i) {
            if (languages[i] == wanted) return i;
        }
    }
    return 0;
}

std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = Le16(data + 2 * i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = Le16(data + 2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

VersionResourceView::VersionResourceView(const std::uint8_t* data, std::size_t size) : m_data(data) {
    Block root;
    if (data && ReadBlock(0, size, root)) m_rootLength = root.end;
}

// A block: wLength, wValueLength, wType, the key (UTF-16, NUL-terminated), padding to 32
// bits, the value (wValueLength bytes, or characters when wType is 1), padding, children.
bool VersionResourceView::ReadBlock(std::size_t begin, std::size_t limit, Block& block) const {
    if (begin > limit || limit - begin < 6) return false;
    const std::uint8_t* p = m_data + begin;
    const std::size_t length = Le16(p);
    if (length < 6 || length > limit - begin) return false;
    block.begin = begin;
    block.end = begin + length;
    const std::size_t keyBegin = begin + 6;
    std::size_t keyEnd = keyBegin;
    while (true) {
        if (block.end - keyEnd < 2) return false;  // the key is not terminated inside the block
        if (Le16(m_data + keyEnd) == 0) break;
        keyEnd += 2;
    }
    block.key = Utf16LeToUtf8(m_data + keyBegin, (keyEnd - keyBegin) / 2);
    block.keyEnd = keyEnd;
    const std::size_t valueLength = Le16(p + 2);
    const bool text = Le16(p + 4) == 1;
    const std::size_t valueBytes = text ? 2 * valueLength : valueLength;
    block.valueBegin = Align4(keyEnd + 2);
    if (block.valueBegin > block.end) block.valueBegin = block.end;
    block.valueEnd = block.end - block.valueBegin < valueBytes ? block.end : block.valueBegin + valueBytes;
    block.childrenBegin = Align4(block.valueEnd);
    return true;
}

bool VersionResourceView::IsWellFormed() const {
    std::size_t end = 0;
    return IsValid() && IsWellFormedBlock(0, m_rootLength, 1, end);
}

bool VersionResourceView::IsWellFormedBlock(std::size_t begin, std::size_t limit, int depth, std::size_t& end) const {
    constexpr int kMaxDepth = 8;
    Block block;
    if (depth > kMaxDepth || !ReadBlock(begin, limit, block)) return false;
    const std::uint16_t type = Le16(m_data + begin + 4);
    if (type > 1 || Align4(block.keyEnd + 2) > block.end) return false;
    // A text's length may count bytes instead of characters (compilers differ): a text may
    // run to the block's end, a binary value must fit.
    if (type == 0 && block.valueBegin + Le16(m_data + begin + 2) > block.end) return false;
    std::size_t at = block.childrenBegin;
    while (at < block.end && block.end - at >= 6) {
        // Zero bytes up to the end are padding, not a block.
        if (std::all_of(m_data + at, m_data + block.end, [](std::uint8_t byte) { return byte == 0; })) break;
        std::size_t childEnd = 0;
        if (!IsWellFormedBlock(at, block.end, depth + 1, childEnd)) return false;
        at = Align4(childEnd);
    }
    end = block.end;
    return true;
}

bool VersionResourceView::Find(const std::string& subBlock, Block& block) const {
    if (!IsValid() || !ReadBlock(0, m_rootLength, block)) return false;
    std::size_t pos = 0;
    while (pos < subBlock.size()) {
        const std::size_t next = subBlock.find('\\', pos);
        const std::string key = subBlock.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? subBlock.size() : next + 1;
        if (key.empty()) continue;
        const std::string wanted = ToLower(key);
        // Every child is at least 6 bytes long, so the scan always moves on and ends.
        bool found = false;
        Block child;
        for (std::size_t at = block.childrenBegin; at < block.end; at = Align4(child.end)) {
            if (!ReadBlock(at, block.end, child)) break;
            if (ToLower(child.key) == wanted) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        block = child;
    }
    return true;
}

bool VersionResourceView::QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const {
    Block block;
    if (!Find(subBlock, block)) return false;
    value.assign(m_data + block.valueBegin, m_data + block.valueEnd);
    return true;
}

bool VersionResourceView::QueryString(const std::string& subBlock, std::string& value) const {
    Block block;
    if (!Find(subBlock, block)) return false;
    // The text runs to its NUL, which may lie beyond a value length that counts bytes
    // instead of characters, but never beyond the block.
    std::size_t units = 0;
    if (block.valueEnd > block.valueBegin) {
        const std::size_t available = (block.end - block.valueBegin) / 2;
        while (units < available && Le16(m_data + block.valueBegin + 2 * units) != 0) ++units;
    }
    value = Utf16LeToUtf8(m_data + block.valueBegin, units);
    return true;
}

}  // namespace vormlift
