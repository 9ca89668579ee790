/*
 * Checks how a POSIX locale name becomes a Windows-style 16-bit language identifier and which
 * environment variable supplies it. A table test covers codeset and modifier suffixes, bare
 * language codes and unknown names; the environment test sets LC_ALL, LC_MESSAGES and LANG through
 * Environment, which restores them when its scope ends. The same identifier must come from
 * LangIdFromEnvironment and from the version service's UserDefaultLangID.
 */
#include "platform/locale_language.h"
#include "platform/version_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace vormlift {
namespace {

// Text after '.' or '@' does not change the result: de_DE.UTF-8, de_DE@euro and de all give
// 0x0407, the same as de_DE.
TEST(LangIdFromLocaleName, MapsCommonLocales) {
    const struct {
        const char* locale;
        std::uint16_t langId;
    } cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_DE", 0x0407}, {"de_DE@euro", 0x0407}, {"de", 0x0407},
        {"de_AT.UTF-8", 0x0C07}, {"de_CH", 0x0807}, {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809},
        {"en", 0x0409}, {"fr_FR.UTF-8", 0x040C}, {"fr_CA", 0x0C0C}, {"it_IT", 0x0410},
        {"es_ES.UTF-8", 0x0C0A}, {"es_MX", 0x080A}, {"pt_BR.UTF-8", 0x0416}, {"pt_PT", 0x0816},
        {"nl_NL", 0x0413}, {"pl_PL", 0x0415}, {"ru_RU.KOI8-R", 0x0419}, {"ja_JP.eucJP", 0x0411},
        {"zh_CN.GB18030", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"sv_SE", 0x041D}, {"cs_CZ", 0x0405},
        // Countries Windows has an identifier for, however rare, and languages beyond a short list.
        {"fr_SN", 0x280C}, {"en_PH", 0x3409}, {"es_CL", 0x340A}, {"id_ID", 0x0421}, {"hi_IN", 0x0439},
        {"fa_IR.UTF-8", 0x0429}, {"uk_UA", 0x0422}, {"es", 0x0C0A}, {"nb_NO", 0x0414},
        // A known language in a country Windows has no identifier for: the default sublanguage.
        {"de_BE.UTF-8", 0x0407},
        // The C locale, nothing and unknown languages: U.S. English.
        {"C", 0x0409}, {"C.UTF-8", 0x0409}, {"POSIX", 0x0409}, {"", 0x0409}, {"xx_YY", 0x0409},
    };
    // The quotes make the empty locale visible in a failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(LangIdFromLocaleName(c.locale), c.langId) << "'" << c.locale << "'";
    }
}

#ifndef _WIN32
// Sets environment variables for one scope and restores them.
class Environment {
public:
    ~Environment() {
        for (const auto& [name, value] : m_saved) {
            if (value.first) {
                setenv(name.c_str(), value.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    // Only the first Set of a name records its original value, so setting it twice in one scope
    // still restores the value from before the scope; a null value unsets.
    void Set(const char* name, const char* value) {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = {old != nullptr, old ? old : ""};
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

// Empty strings count as unset: with LC_ALL and LC_MESSAGES empty, LANG=it_IT.UTF-8 decides,
// giving 0x0410.
TEST(LangIdFromEnvironment, TakesLcAllThenLcMessagesThenLang) {
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::uint16_t langId;
    } cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8", 0x040C},
        {nullptr, "de_DE.UTF-8", "it_IT.UTF-8", 0x0407},
        {"", "", "it_IT.UTF-8", 0x0410},
        {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
        {nullptr, nullptr, nullptr, 0x0409},
        {nullptr, nullptr, "C", 0x0409},
    };
    for (const auto& c : cases) {
        // One Environment per case, destroyed at the end of each iteration, so no case sees the
        // variables of the one before.
        Environment environment;
        environment.Set("LC_ALL", c.lcAll);
        environment.Set("LC_MESSAGES", c.lcMessages);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(LangIdFromEnvironment(), c.langId) << (c.lang ? c.lang : "(unset)");
        EXPECT_EQ(MakeVersionService()->UserDefaultLangID(), c.langId) << (c.lang ? c.lang : "(unset)");
    }
}
#endif

}  // namespace
}  // namespace vormlift
