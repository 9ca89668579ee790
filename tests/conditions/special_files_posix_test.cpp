// A FIFO, socket or device named as job file or as condition file is refused without a byte
// read from it and without waiting for anything.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "jobfile/xml_document.h"
#include "platform/version_service.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

// Runs `read` and gives its result. When it still runs after a few seconds, it waits in the
// FIFO: the test fails, and opening the FIFO's other end sets the reader free, so that a
// regression fails instead of hanging.
template <typename Read>
bool ReadBesideAWatchdog(const std::string& fifo, Read read) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read waits for the FIFO";
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return result.get();
}

TEST(SpecialFiles, AreRefusedAsJobFileAndConditionFile) {
    testing::TempDir dir;
    const std::string fifo = dir.Path() + "jobs.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.Path() + "app.socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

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
        EXPECT_FALSE(ReadBesideAWatchdog(fifo, [&] { return versions->Load(c.path); }));
        EXPECT_EQ(versions->LastError(), c.code);
        CXmlDocumentWrapper document;
        EXPECT_FALSE(ReadBesideAWatchdog(fifo, [&] { return document.Load(c.path); }));
        EXPECT_FALSE(document.GetDocumentElement().IsValid());
        // The file is still what it was.
        struct stat info;
        ASSERT_EQ(::lstat(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
    ::close(listener);
}

}  // namespace
}  // namespace vormlift
