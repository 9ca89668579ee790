// Job-file locks on Linux: a FIFO or device in the job file's place is never waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_lock.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

TEST(FileLockerPosix, AFifoOrDeviceIsLeftAtOnce) {
    testing::TempDir dir;
    const std::string fifo = dir.Path() + "Vormlift.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto locker = MakeFileLocker();
    for (const std::string& name : {fifo, std::string("/dev/null")}) {
        std::unique_ptr<FileLock> lock;
        // A blocking open would wait here for a writer that never comes.
        EXPECT_EQ(locker->Lock(name, lock), FileLocker::Outcome::kUnlockable) << name;
        EXPECT_FALSE(lock);
    }
}

}  // namespace
}  // namespace vormlift
