// The names files are written under until they are complete, and what a later run reads from them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/platform_helpers.h"
#include "platform/temporary_name.h"

namespace vormlift {
namespace {

// The name starts with a dot, the target, ".vormlift-", this id and a dash (rfind from 0 tests a
// prefix). Read back with the same id, it is this process's own.
TEST(TemporaryName, TellsTheWriterAndWhetherItIsThisProcess) {
    const std::uint32_t self = testing::ThisProcessId();
    const std::string mine = TemporaryNameFor("app.cfg", self);
    EXPECT_EQ(mine.rfind(".app.cfg.vormlift-" + std::to_string(self) + "-", 0), 0u) << mine;
    const TemporaryNameWriter writer = WriterOfTemporaryName(mine, self);
    EXPECT_TRUE(writer.isTemporary);
    EXPECT_TRUE(writer.isThisProcess);
    EXPECT_EQ(writer.processId, self);

    // Another process, and an earlier one that had this process's id.
    const TemporaryNameWriter other = WriterOfTemporaryName(TemporaryNameFor("app.cfg", 4711), self == 4711 ? 1 : self);
    // Read with a current id other than 4711, the name is still temporary and keeps its writer's
    // id.
    EXPECT_TRUE(other.isTemporary);
    EXPECT_FALSE(other.isThisProcess);
    EXPECT_EQ(other.processId, 4711u);
    // The six characters after the last dash are the token. This id with another token and a
    // serial marks an earlier process that had the same id, not this one.
    const std::string token = mine.substr(mine.rfind('-') + 1, 6);
    const std::string otherToken = token == "aaaaaa" ? "bbbbbb" : "aaaaaa";
    const std::string earlier = ".app.cfg.vormlift-" + std::to_string(self) + "-" + otherToken + "0";
    EXPECT_TRUE(WriterOfTemporaryName(earlier, self).isTemporary);
    EXPECT_FALSE(WriterOfTemporaryName(earlier, self).isThisProcess);

    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) names.insert(TemporaryNameFor("app.cfg", self));
    EXPECT_EQ(names.size(), 100u);
}

TEST(TemporaryName, NamesThatOnlyLookAlikeAreNoTemporaryNames) {
    for (const char* name : {
             "app.cfg",
             "app.cfg.vormlift-12-abcdefg",      // no leading dot
             ".app.cfg.vormlift-backup",         // no process id
             ".app.cfg.vormlift--abcdefg",
             ".app.cfg.vormlift-12-abcdef",      // no serial after the token
             ".app.cfg.vormlift-12-ABCDEFG",
             ".app.cfg.vormlift-12-abc.efg",
             ".app.cfg.vormlift-99999999999-abcdefg",  // beyond any process id
             ".vormlift-12-abcdefg",
         }) {
        // The current id matches wherever a name carries one, so only the form fails each: no
        // leading dot, id, serial or target, an uppercase letter or a dot after the id, or an id
        // past 32 bits.
        EXPECT_FALSE(WriterOfTemporaryName(name, 12).isTemporary) << name;
    }
}

TEST(TemporaryName, ALongNameIsCutToFitAtACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xA4";  // 400 bytes of "ä"
    const std::string temporary = TemporaryNameFor(name, 4294967295u);
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(temporary.rfind(".\xC3\xA4", 0), 0u);
    const std::size_t marker = temporary.find(".vormlift-");
    ASSERT_NE(marker, std::string::npos);
    // marker - 1 counts the name bytes kept after the leading dot; an even count means no two-byte
    // character was split.
    EXPECT_EQ((marker - 1) % 2, 0u) << "half a character kept";
    EXPECT_EQ(WriterOfTemporaryName(temporary, 1).processId, 4294967295u);
}

}  // namespace
}  // namespace vormlift
