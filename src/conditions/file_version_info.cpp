/*
 * Reads the standard version strings of a file through VersionService. Create loads the file,
 * copies the fixed information and reads the translation table. It then picks one translation with
 * ChooseTranslation and queries each of the twelve names under that translation's StringFileInfo
 * path. The values are kept parallel to m_arrNames, so GetValue finds a value by the index of its
 * name.
 */
#include "conditions/file_version_info.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/text.h"
#include "platform/case_mapping.h"

namespace vormlift {

CFileVersionInfo::CFileVersionInfo(VersionService& service)
    : m_service(service),
      m_arrNames{"CompanyName",    "FileDescription",  "FileVersion", "InternalName",
                 "LegalCopyright", "OriginalFileName", "ProductName", "ProductVersion",
                 "Comments",       "LegalTrademarks",  "PrivateBuild", "SpecialBuild"} {}

void CFileVersionInfo::Reset() {
    m_fixedFileInfo.fill(0);
    m_arrValues.clear();
}

bool CFileVersionInfo::Create(const std::string& path) {
    // Reset comes first: after a failed load no values are held, so asking for a name of an
    // earlier file fails instead of answering.
    Reset();
    if (!m_service.Load(path)) {
        m_nLastError = m_service.LastError();
        return false;
    }

    std::vector<std::uint8_t> bytes;
    // A fixed record of any length other than 52 bytes leaves the zeroes from Reset.
    if (m_service.QueryBinary("\\", bytes) && bytes.size() == kFixedFileInfoSize) {
        std::copy(bytes.begin(), bytes.end(), m_fixedFileInfo.begin());
    }

    std::vector<Translation> table;
    if (m_service.QueryBinary("\\VarFileInfo\\Translation", bytes)) {
        // Each entry is two little-endian 16-bit words: bytes 01 02 03 04 give language 0x0201 and
        // code page 0x0403. A trailing partial entry is ignored.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            table.push_back({static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)),
                             static_cast<std::uint16_t>(bytes[i + 2] | (bytes[i + 3] << 8))});
        }
    }
    if (table.empty()) {
        m_arrValues.assign(m_arrNames.size(), std::string());
        return true;
    }

    const Translation chosen = ChooseTranslation(table, m_service.UserDefaultLangID());
    char prefix[32];
    // Each number is written as four upper-case hex digits, e.g. \StringFileInfo\02010403\; the
    // longest result needs 26 bytes with its NUL.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", static_cast<unsigned>(chosen.language),
                  static_cast<unsigned>(chosen.codePage));
    for (const std::string& name : m_arrNames) {
        std::string value;
        // A missing string still takes its slot as an empty value, keeping the values parallel to
        // the names.
        if (!m_service.QueryString(prefix + name, value)) value.clear();
        m_arrValues.push_back(std::move(value));
    }
    return true;
}

bool CFileVersionInfo::GetValue(const std::string& name, std::string* value) const {
    const std::string wanted = ToLower(name);
    for (std::size_t i = 0; i < m_arrNames.size() && i < m_arrValues.size(); ++i) {
        if (ToLower(m_arrNames[i]) != wanted) continue;
        if (value) *value = m_arrValues[i];
        return true;
    }
    return false;
}

const CFileVersionInfo::Translation* CFileVersionInfo::FindTranslation(const std::vector<Translation>& table,
                                                                       std::uint16_t language) {
    for (const Translation& entry : table) {
        if (entry.language == language) return &entry;
    }
    for (const Translation& entry : table) {
        // The second pass compares the low 8 bits alone, so 0x0407 would match an entry of 0x0807.
        if ((entry.language & 0xFF) == (language & 0xFF)) return &entry;
    }
    return nullptr;
}

CFileVersionInfo::Translation CFileVersionInfo::ChooseTranslation(const std::vector<Translation>& table,
                                                                  std::uint16_t userLanguage) {
    for (const Translation& entry : table) {
        if (entry.language == userLanguage) return entry;
    }
    for (const std::uint16_t language : {userLanguage, std::uint16_t{0}, std::uint16_t{9}}) {
        if (const Translation* entry = FindTranslation(table, language)) return *entry;
    }
    return table.front();
}

}  // namespace vormlift
