// The digest that follows a writer on a thread of its own.
#include "platform/linux/trailing_digest.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace vormlift {
namespace {

Sha256::Digest DigestOf(const std::string& bytes) {
    const auto hash = MakeSha256();
    Sha256::Digest digest{};
    EXPECT_TRUE(hash && hash->Update(bytes.data(), bytes.size()) && hash->Finish(digest));
    return digest;
}

class TrailingDigestTest : public ::testing::Test {
protected:
    TrailingDigestTest() : fd(::open((dir.Path() + "data").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~TrailingDigestTest() override { ::close(fd); }
    void Append(const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    testing::TempDir dir;
    int fd;
};

TEST_F(TrailingDigestTest, HashesEveryPieceTheWriterAnnounces) {
    // Pieces smaller and larger than one read block, and none at all.
    for (const std::size_t pieces : {0u, 1u, 5u}) {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        std::string all;
        posix::TrailingDigest digest(fd);
        for (std::size_t i = 0; i < pieces; ++i) {
            const std::string piece((i % 2 == 0 ? 3u << 20 : 100u) + i, static_cast<char>('a' + i));
            Append(piece);
            all += piece;
            digest.WrittenUpTo(all.size());
        }
        const auto found = digest.Finish(all.size());
        ASSERT_TRUE(found) << pieces;
        EXPECT_EQ(*found, DigestOf(all)) << pieces;
    }
}

TEST_F(TrailingDigestTest, BytesThatCannotBeReadBackGiveNoDigest) {
    Append("short");
    posix::TrailingDigest digest(fd);
    EXPECT_FALSE(digest.Finish(10));  // more announced than the file holds
}

TEST_F(TrailingDigestTest, AnUnfinishedDigestEndsItsThreadWhenGivenUp) {
    Append(std::string(1 << 20, 'x'));
    {
        posix::TrailingDigest digest(fd);
        digest.WrittenUpTo(1 << 20);
    }  // returns: the thread ends without waiting for more
    posix::TrailingDigest again(fd);
    EXPECT_TRUE(again.Finish(1 << 20));
}

}  // namespace
}  // namespace vormlift
