/*
 * Serves version resources held in memory, one per path, in place of a real version service. Load
 * picks the resource for a path and remembers it. QueryBinary and QueryString then read from that
 * resource until the next Load, and fail while none is loaded. Only a failed Load sets the error
 * LastError reports; a later successful Load leaves it unchanged. TranslationTable builds the
 * bytes of a translation table for tests to store in `binaries`.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/case_mapping.h"
#include "platform/version_service.h"

namespace vormlift {

/// A version service over version resources set up in memory, one per path. Records the
/// paths loaded; a path without a resource fails with `missingError`.
class FakeVersionService : public VersionService {
public:
    struct Resource {
        std::map<std::string, std::vector<std::uint8_t>> binaries;  // by sub-block, exact
        std::map<std::string, std::string> strings;                 // by sub-block, any case
    };

    std::map<std::string, Resource> files;
    std::uint16_t userLanguage = 0x0409;
    std::uint32_t missingError = 2;
    std::vector<std::string> loads;

    bool Load(const std::string& path) override {
        loads.push_back(path);
        const auto found = files.find(path);
        // Each Load replaces the current resource, so a failed Load makes every following query
        // fail until a path with a resource is loaded.
        m_pLoaded = found == files.end() ? nullptr : &found->second;
        if (!m_pLoaded) m_nLastError = missingError;
        return m_pLoaded != nullptr;
    }

    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        if (!m_pLoaded) return false;
        const auto found = m_pLoaded->binaries.find(subBlock);
        if (found == m_pLoaded->binaries.end()) return false;
        value = found->second;
        return true;
    }

    bool QueryString(const std::string& subBlock, std::string& value) const override {
        if (!m_pLoaded) return false;
        // Scans linearly and lowercases both sides, so "\StringFileInfo\..." matches
        // "\stringfileinfo\..."; if two keys differ only in case, the first in map order wins.
        for (const auto& [key, text] : m_pLoaded->strings) {
            if (ToLower(key) == ToLower(subBlock)) {
                value = text;
                return true;
            }
        }
        return false;
    }

    std::uint32_t LastError() const override { return m_nLastError; }
    std::uint16_t UserDefaultLangID() const override { return userLanguage; }

    /// A translation table of (language, code page) pairs.
    static std::vector<std::uint8_t> TranslationTable(std::initializer_list<std::pair<int, int>> entries) {
        std::vector<std::uint8_t> bytes;
        for (const auto& [language, codePage] : entries) {
            for (int value : {language, codePage}) {
                // Each value becomes 16 bits, low byte first, so the pair (0x0407, 1252) gives the
                // bytes 07 04 E4 04; bits above 16 are dropped.
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
            }
        }
        return bytes;
    }

private:
    const Resource* m_pLoaded = nullptr;
    std::uint32_t m_nLastError = 0;
};

}  // namespace vormlift
