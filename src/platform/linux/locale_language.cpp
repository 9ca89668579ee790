#include <unicode/uloc.h>

#include <cstdlib>

#include "platform/locale_language.h"

namespace vormlift {

namespace {

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
constexpr std::uint16_t kSublanguageDefault = 1 << 10;

// The Windows identifier ICU knows for an ICU locale name; 0 when it knows none.
std::uint16_t LcidOf(const char* name) { return static_cast<std::uint16_t>(uloc_getLCID(name) & 0xFFFF); }

}  // namespace

std::uint16_t LangIdFromLocaleName(const std::string& name) {
    // ICU reads the POSIX form (language_COUNTRY.codeset@modifier) once it is canonical.
    char canonical[ULOC_FULLNAME_CAPACITY] = "";
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status)) return kEnglishUnitedStates;
    const std::uint16_t lcid = LcidOf(canonical);
    if (lcid == 0) return kEnglishUnitedStates;  // C, POSIX, nothing, unknown languages
    if ((lcid >> 10) != 0) return lcid;

    // A language alone, or in a country Windows has no identifier for: the language's main
    // country ("de" is German in Germany), else the language's default sublanguage.
    char language[ULOC_LANG_CAPACITY] = "";
    char likely[ULOC_FULLNAME_CAPACITY] = "";
    char country[ULOC_COUNTRY_CAPACITY] = "";
    status = U_ZERO_ERROR;
    uloc_getCountry(canonical, country, sizeof country, &status);
    const bool countryGiven = U_SUCCESS(status) && country[0] != '\0';
    uloc_getLanguage(canonical, language, sizeof language, &status);
    uloc_addLikelySubtags(language, likely, sizeof likely, &status);
    uloc_getCountry(likely, country, sizeof country, &status);
    if (U_SUCCESS(status) && !countryGiven && country[0] != '\0') {
        const std::uint16_t main = LcidOf((std::string(language) + "_" + country).c_str());
        if ((main >> 10) != 0) return main;
    }
    return static_cast<std::uint16_t>((lcid & 0x3FF) | kSublanguageDefault);
}

std::uint16_t LangIdFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LangIdFromLocaleName(value);
    }
    return kEnglishUnitedStates;
}

}  // namespace vormlift
