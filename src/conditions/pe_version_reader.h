#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vormlift {

/// How reading the version resource of a PE file ended.
enum class PeVersionStatus {
    kOk,
    /// Not a PE file: no MZ or PE signature, headers outside the file, an optional header
    /// of unknown kind, or a section table that does not fit into the file.
    kNotPe,
    /// A PE file without a version resource: no resource directory, no entry of type 16
    /// (RT_VERSION) in it, or an empty directory below that entry.
    kNoVersionResource,
    /// The resource tree or the version resource is damaged: an offset or length points
    /// outside the file or the resource section, a directory stands where a data entry is
    /// due or the reverse, or the VS_VERSIONINFO root block is malformed.
    kDamaged,
    /// Reading the file failed; the InputFile's FileError code is given with it.
    kReadFailed,
};

/// Reads the bytes of the version resource of the PE file (32- or 64-bit) `file`: the first
/// name and the first language below resource type 16. Reads only the headers, the section
/// table, the three directories on the way and the resource itself (at most 64 KB, the
/// largest size a VS_VERSIONINFO block can declare), never the whole file. Every offset and
/// length in the file is checked against the file and the structure holding it; the walk
/// descends exactly three directory levels, so a cycle in the tree cannot make it loop.
/// On kOk `resource` holds the VS_VERSIONINFO block (cut to its declared length) and
/// `resourceOffset` (if given) its position in the file; on kReadFailed `readError` (if
/// given) holds the FileError code. On any failure `resource` is empty.
PeVersionStatus ReadPeVersionResource(InputFile& file, std::vector<std::uint8_t>& resource,
                                      std::uint32_t* readError = nullptr, std::uint64_t* resourceOffset = nullptr);

/// A view of a VS_VERSIONINFO block (as in a PE file or a buffer filled by
/// GetFileVersionInfoW) answering the queries of VerQueryValueW. Keys along the query path
/// are matched ignoring case. The bytes are not copied: they must outlive the view.
/// Every length is checked against the enclosing block, so damaged data give "absent",
/// never a read outside the bytes.
class VersionResourceView {
public:
    VersionResourceView() = default;
    VersionResourceView(const std::uint8_t* data, std::size_t size);

    /// True when the bytes start with a well-formed root block (its length covers its
    /// header and lies within the bytes, its key is terminated).
    bool IsValid() const { return m_nRootLength != 0; }

    /// The raw value of the entry at `subBlock` ("\\" is the root); false when it is absent.
    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const;

    /// The text of the entry at `subBlock`, up to its first NUL, as UTF-8; false when it is
    /// absent.
    bool QueryString(const std::string& subBlock, std::string& value) const;

private:
    struct Block {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string key;  // UTF-8
        std::size_t valueBegin = 0;
        std::size_t valueEnd = 0;
        std::size_t childrenBegin = 0;
    };
    bool ReadBlock(std::size_t begin, std::size_t limit, Block& block) const;
    bool Find(const std::string& subBlock, Block& block) const;

    const std::uint8_t* m_pData = nullptr;
    std::size_t m_nRootLength = 0;
};

/// UTF-16 little-endian code units (`units` of them at `data`) as UTF-8; a unit that is no
/// part of a valid surrogate pair becomes U+FFFD.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units);

}  // namespace vormlift
