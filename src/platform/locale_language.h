#pragma once

#include <cstdint>
#include <string>

namespace vormlift {

/// The Windows language identifier of a POSIX locale name such as "de_DE.UTF-8",
/// "fr_CH", "pt_BR@euro" or "nl", as ICU knows it: the primary language in the low 10 bits,
/// the sublanguage in the high 6. A language without its country gives the language's main
/// country ("de" gives 0x0407); a known language in a country Windows has no identifier for
/// gives the primary language with the default sublanguage (SUBLANG_DEFAULT, 1). "C",
/// "POSIX", the empty name and unknown languages give 0x0409 (English, United States).
std::uint16_t LangIdFromLocaleName(const std::string& name);

/// The user's language as the environment sets it: the first non-empty of LC_ALL,
/// LC_MESSAGES and LANG, mapped by LangIdFromLocaleName.
std::uint16_t LangIdFromEnvironment();

}  // namespace vormlift
