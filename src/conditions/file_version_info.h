#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/version_service.h"

namespace vormlift {

/// The twelve standard version strings of one translation of a file's version resource,
/// read through the platform's version service.
class CFileVersionInfo {
public:
    /// Size of the fixed file information record (VS_FIXEDFILEINFO).
    static constexpr std::size_t kFixedFileInfoSize = 52;
    using FixedFileInfo = std::array<std::uint8_t, kFixedFileInfoSize>;

    /// One entry of a translation table: language identifier and code page.
    struct Translation {
        std::uint16_t language;
        std::uint16_t codePage;
    };

    /// Fills the names; the fixed file information is zero and there are no values. The
    /// service must outlive the object.
    explicit CFileVersionInfo(VersionService& service);
    virtual ~CFileVersionInfo() = default;

    /// Reads the version resource of `path` (UTF-8): the fixed file information and the
    /// twelve strings of the translation that suits the user's language best. Returns false,
    /// with no values and the platform's error code in LastError(), when the file is
    /// missing, unreadable or has no version resource. A resource without a translation
    /// table, or without a string of the chosen table, succeeds with empty strings.
    bool Create(const std::string& path);

    /// Copies the value of `name` (one of the twelve, ignoring case) into `value` when it is
    /// given. Returns false, leaving `value` untouched, when the name is none of the twelve
    /// or no values are held.
    bool GetValue(const std::string& name, std::string* value) const;

    /// Zeroes the fixed file information and drops the values; the names stay.
    virtual void Reset();

    /// The platform's error code of the last failed Create.
    std::uint32_t LastError() const { return m_nLastError; }

    /// The fixed file information of the last file read; all zero when the resource had
    /// none, or one of another length than 52 bytes.
    const FixedFileInfo& GetFixedFileInfo() const { return m_fixedFileInfo; }

    /// The names of the twelve strings, in their order.
    const std::vector<std::string>& GetNames() const { return m_arrNames; }

    /// The values, parallel to the names: twelve after a successful Create, none otherwise.
    const std::vector<std::string>& GetValues() const { return m_arrValues; }

    /// The translation to read, out of a non-empty `table`, for a user whose language is
    /// `userLanguage`: the entry of exactly that language; else FindTranslation of that
    /// language; else of 0 (neutral); else of 9 (English); else the first entry.
    static Translation ChooseTranslation(const std::vector<Translation>& table, std::uint16_t userLanguage);

    /// The first entry of `table` whose language is `language` exactly, or else the first
    /// whose language has the same low 8 bits; null when there is none.
    static const Translation* FindTranslation(const std::vector<Translation>& table, std::uint16_t language);

private:
    VersionService& m_service;
    FixedFileInfo m_fixedFileInfo{};
    std::vector<std::string> m_arrNames;
    std::vector<std::string> m_arrValues;
    std::uint32_t m_nLastError = 0;
};

}  // namespace vormlift
