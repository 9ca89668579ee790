/*
 * Maps POSIX locale names to Windows language identifiers through a fixed table of language and
 * country pairs, and picks the locale name from the environment.
 */
#include "platform/locale_language.h"

#include <cstdlib>

namespace vormlift {

namespace {

// Returned wherever the name gives no known language.
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

struct LocaleLanguage {
    const char* language;  // ISO 639
    const char* country;   // ISO 3166; "" for the language's main country
    std::uint16_t langId;
};

// The main country of each language comes first.
constexpr LocaleLanguage kLocales[] = {
    {"ar", "", 0x0401}, {"ar", "SA", 0x0401}, {"ar", "EG", 0x0C01}, {"ar", "AE", 0x3801},
    {"bg", "", 0x0402}, {"ca", "", 0x0403}, {"cs", "", 0x0405}, {"da", "", 0x0406},
    {"de", "", 0x0407}, {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"el", "", 0x0408},
    {"en", "", 0x0409}, {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009}, {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09},
    {"en", "IN", 0x4009},
    {"es", "", 0x0C0A}, {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "AR", 0x2C0A},
    {"es", "US", 0x540A},
    {"et", "", 0x0425}, {"fi", "", 0x040B},
    {"fr", "", 0x040C}, {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C},
    {"he", "", 0x040D}, {"hr", "", 0x041A}, {"hu", "", 0x040E}, {"is", "", 0x040F},
    {"it", "", 0x0410}, {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"ja", "", 0x0411}, {"ko", "", 0x0412}, {"lt", "", 0x0427}, {"lv", "", 0x0426},
    {"nb", "", 0x0414}, {"no", "", 0x0414}, {"nn", "", 0x0814},
    {"nl", "", 0x0413}, {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"pl", "", 0x0415},
    {"pt", "", 0x0816}, {"pt", "PT", 0x0816}, {"pt", "BR", 0x0416},
    {"ro", "", 0x0418}, {"ru", "", 0x0419}, {"sk", "", 0x041B}, {"sl", "", 0x0424},
    {"sr", "", 0x081A}, {"sv", "", 0x041D}, {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D},
    {"th", "", 0x041E}, {"tr", "", 0x041F}, {"uk", "", 0x0422}, {"vi", "", 0x042A},
    {"zh", "", 0x0804}, {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04},
    {"zh", "SG", 0x1004},
};

}  // namespace

std::uint16_t LangIdFromLocaleName(const std::string& name) {
    // language[_COUNTRY][.codeset][@modifier]
    const std::size_t languageEnd = name.find_first_of("_.@");
    const std::string language = name.substr(0, languageEnd);
    std::string country;
    if (languageEnd != std::string::npos && name[languageEnd] == '_') {
        const std::size_t countryEnd = name.find_first_of(".@", languageEnd + 1);
        country = name.substr(languageEnd + 1,
                              countryEnd == std::string::npos ? std::string::npos : countryEnd - languageEnd - 1);
    }
    // An empty country matches the language's first entry, its main country, at once. Otherwise
    // the first entry without a country is kept as the fallback.
    const LocaleLanguage* main = nullptr;
    for (const LocaleLanguage& entry : kLocales) {
        if (language != entry.language) continue;
        if (country == entry.country) return entry.langId;
        if (!main && entry.country[0] == '\0') main = &entry;
    }
    // "C", "POSIX" and the empty name end here, as no table entry has such a language.
    if (!main) return kEnglishUnitedStates;
    if (country.empty()) return main->langId;
    // The primary language is kept and the sublanguage set to 1: "pt_AO" takes 0x0816 from "pt"
    // and gives 0x016 | 0x400 = 0x0416.
    return static_cast<std::uint16_t>((main->langId & 0x3FF) | (1 << 10));
}

std::uint16_t LangIdFromEnvironment() {
    // A variable that is set but empty is passed over, so LANG="" with nothing else set gives
    // 0x0409.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LangIdFromLocaleName(value);
    }
    return kEnglishUnitedStates;
}

}  // namespace vormlift
