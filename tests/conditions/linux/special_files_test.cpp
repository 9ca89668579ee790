// A FIFO, socket or device named as job file or as condition file is refused without a byte
// read from it and without waiting for anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/version_service.h"
#include "platform/xml_document.h"
#include "support/linux/special_files.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

TEST(SpecialFiles, AreRefusedAsJobFileAndConditionFile) {
    testing::TempDir dir;
    const testing::SpecialFiles specials(dir.Path());
    const std::string& fifo = specials.fifo;
    const std::string& socketPath = specials.socket;
    ASSERT_FALSE(fifo.empty());
    ASSERT_FALSE(socketPath.empty());

    const struct {
        const char* what;
        std::string path;
        std::uint32_t code;
        mode_t type;
    } cases[] = {
        {"FIFO", fifo, EINVAL, S_IFIFO},
        {"socket", socketPath, EINVAL, S_IFSOCK},
        {"device without end", "/dev/zero", EINVAL, S_IFCHR},
        {"directory", dir.Path(), EISDIR, S_IFDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto versions = MakeVersionService();
        EXPECT_FALSE(testing::ReturnsAtOnce(fifo, [&] { return versions->Load(c.path); }));
        EXPECT_EQ(versions->LastError(), c.code);
        CXmlDocumentWrapper document;
        EXPECT_FALSE(testing::ReturnsAtOnce(fifo, [&] { return document.Load(c.path); }));
        EXPECT_FALSE(document.GetDocumentElement().IsValid());
        // The file is still what it was.
        struct stat info;
        ASSERT_EQ(::lstat(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
}

}  // namespace
}  // namespace vormlift
