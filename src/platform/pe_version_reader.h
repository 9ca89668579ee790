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
    /// (RT_VERSION) in it, no resource numbered 1 below that entry, or no language below it.
    kNoVersionResource,
    /// The resource tree or the version resource is damaged: an offset or length points
    /// outside the file or the resource section, a directory stands where a data entry is
    /// due or the reverse, or a block of the VS_VERSIONINFO tree is not well-formed.
    kDamaged,
    /// Reading the file failed; the InputFile's FileError code is given with it.
    kReadFailed,
};

/// Reads the bytes of the version resource of the PE file (32- or 64-bit) `file` the way the
/// Windows version service finds it: resource type 16, resource number 1, and among its
/// languages the one ChooseResourceLanguage picks for `userLanguage`. Every language of
/// that resource is checked, not only the chosen one, so that a file counts as damaged
/// whichever language a reader settles on. Reads only the headers, the section table, the
/// directories on the way, the data entries and the chosen resource (at most 64 KB, the
/// largest size a VS_VERSIONINFO block can declare), never the whole file. Every offset and
/// length in the file is checked against the file and the structure holding it, and each
/// resource's declared size must lie within its section's bytes in the file; the walk
/// descends exactly three directory levels, so a cycle in the tree cannot make it loop.
/// A tree that is not well-formed (VersionResourceView::IsWellFormed) is damaged. On kOk
/// `resource` holds the VS_VERSIONINFO block (cut to its declared length) and
/// `resourceOffset` (if given) its position in the file; on kReadFailed `readError` (if
/// given) holds the FileError code. On any failure `resource` is empty.
PeVersionStatus ReadPeVersionResource(InputFile& file, std::uint16_t userLanguage, std::vector<std::uint8_t>& resource,
                                      std::uint32_t* readError = nullptr, std::uint64_t* resourceOffset = nullptr);

/// The index in `languages` (the language identifiers of one resource, in directory order)
/// of the language Windows loads for a user of `userLanguage` when no language is asked
/// for: language neutral (0x0000), the user's language, the user's primary language with
/// neutral sublanguage, U.S. English (0x0409), neutral with default sublanguage (0x0400),
/// else the first. `languages` must not be empty.
std::size_t ChooseResourceLanguage(const std::vector<std::uint16_t>& languages, std::uint16_t userLanguage);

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
    bool IsValid() const { return m_rootLength != 0; }

    /// True when every block of the tree is well-formed, as a version resource compiled from
    /// a script is: each block's length covers its header and lies within its parent, its key
    /// is terminated, its type is 0 (binary) or 1 (text), a binary value lies within the
    /// block, and the children follow the value one after another up to the parent's end
    /// (zero bytes at the end of a block are padding); the nesting is at most 8 deep. The
    /// platforms' version services each read a tree that is not well-formed in their own
    /// way, so that the same damaged file would give different strings.
    bool IsWellFormed() const;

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
        std::size_t keyEnd = 0;  // the key's terminating NUL
        std::size_t valueBegin = 0;
        std::size_t valueEnd = 0;
        std::size_t childrenBegin = 0;
    };
    bool ReadBlock(std::size_t begin, std::size_t limit, Block& block) const;
    bool IsWellFormedBlock(std::size_t begin, std::size_t limit, int depth, std::size_t& end) const;
    bool Find(const std::string& subBlock, Block& block) const;

    const std::uint8_t* m_data = nullptr;
    std::size_t m_rootLength = 0;
};

/// UTF-16 little-endian code units (`units` of them at `data`) as UTF-8; a unit that is no
/// part of a valid surrogate pair becomes U+FFFD.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units);

}  // namespace vormlift
