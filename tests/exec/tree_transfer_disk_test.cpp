// Copies prepared side by side and moves as one rename, on the real file system: what they
// leave and report is what the walk one file after another leaves and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/app_harness.h"
#include "fakes/fake_progress.h"
#include "fakes/forwarding_file_system.h"
#include "report/messages.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/linux/special_files.h"
#endif

namespace vormlift {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
// The platform's separator as a one-character string, used to join the parts of the relative paths
// passed to dir.Write and Path.
const std::string S(1, kPathSeparator);

// Every entry below `root`: relative path ('/' between parts, '/' after a directory), and for
// a file its content, permissions and modification time.
Paths Described(const std::string& root) {
    // The order of entries from the iterator is not fixed, so the lines are sorted at the end to
    // let two trees compare as lists.
    Paths paths;
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(root))) {
        std::string line = fs::relative(entry.path(), fs::u8path(root)).generic_u8string();
        // Links are checked first: is_directory follows links, so a link to a directory would
        // otherwise be listed as a plain directory.
        if (entry.is_symlink()) {
            line += " -> " + fs::read_symlink(entry.path()).generic_u8string();
        } else if (entry.is_directory()) {
            line += "/";
        } else {
            // The file is opened and read whole, so this must never run on a tree that holds a
            // FIFO; Names is used for those trees.
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A hash of the content stands in for the bytes, and the permission bits and write
            // time are added, so a copy must keep all three to compare equal.
            line += " " + std::to_string(std::hash<std::string>{}(content)) + " " +
                    std::to_string(static_cast<unsigned>(entry.status().permissions())) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
        }
        paths.push_back(line);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What only one of two descriptions holds, for a failure's message.
std::string Difference(const Paths& a, const Paths& b) {
    // Each line is searched for in the other list as a whole, which is quadratic, but the trees
    // here run to a few hundred lines.
    std::string text;
    for (const std::string& line : a)
        if (std::find(b.begin(), b.end(), line) == b.end()) text += "\n  only in the first: " + line;
    for (const std::string& line : b)
        if (std::find(a.begin(), a.end(), line) == a.end()) text += "\n  only in the second: " + line;
    return text;
}

// The messages with the target's directory written as TARGET, so two targets compare.
template <class Harness>
Paths Messages(const Harness& h, const std::string& target) {
    // Each message has every occurrence of the target path replaced; the search restarts from the
    // beginning after each replacement.
    Paths texts = h.Messages();
    for (std::string& text : texts) {
        for (std::size_t at; (at = text.find(target)) != std::string::npos;) text.replace(at, target.size(), "TARGET");
    }
    return texts;
}

// Each test gets a fresh temporary directory, with the same source tree built under "src".
class TreeTransferOnDisk : public ::testing::Test {
protected:
    // SetUp builds the tree only through dir.Write and std::filesystem, so both copies in a test
    // start from the same bytes.
    void SetUp() override {
        // Many small files in nested directories, a few large ones, an empty directory.
        for (int i = 0; i < 240; ++i) {
            const std::string name = "src" + S + "d" + std::to_string(i % 12) + S + "e" + std::to_string(i % 5) + S +
                                     "f" + std::to_string(i) + ".txt";
            // Size i*37 % 900 in letter 'a'+i%26: i=0 gives an empty file, and i=25 gives 925 %
            // 900 = 25 bytes of 'z'.
            dir.Write(name, std::string(static_cast<std::size_t>(i * 37 % 900), static_cast<char>('a' + i % 26)));
        }
        // The two large files sit in different directories: big.bin at the top, big2.bin below d3.
        dir.Write("src" + S + "big.bin", std::string(300000, 'B'));
        dir.Write("src" + S + "d3" + S + "big2.bin", std::string(70000, 'C'));
        // A directory holding only an empty directory, with no file anywhere in it.
        fs::create_directories(fs::u8path(Path("src" + S + "empty" + S + "inner")));
        // i=1 lands in d1/e1/f1.txt; with only the owner's read bit left, the copy must carry that
        // mode over.
        fs::permissions(fs::u8path(Path("src" + S + "d1" + S + "e1" + S + "f1.txt")), fs::perms::owner_read);
        // i=2 lands in d2/e2/f2.txt; its write time is set about three years back, so the copy
        // must keep it rather than take the time of the copy.
        fs::last_write_time(fs::u8path(Path("src" + S + "d2" + S + "e2" + S + "f2.txt")),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3));
    }
    // `relative` is appended to dir.Path() as it stands, so callers build it with S between the
    // parts.
    std::string Path(const std::string& relative) const { return dir.Path() + relative; }

    testing::TempDir dir;
};

// Both copies read the same "src" tree, so any difference in what they leave or report comes from
// running side by side.
TEST_F(TreeTransferOnDisk, SideBySideCopiesLeaveAndReportWhatOneByOneDoes) {
#ifndef _WIN32
    // Special files fail to copy: their messages come in the walk's order.
    testing::SpecialFiles special(Path("src" + S + "d4" + S));
    // A second set of special files deeper in the tree, so their failures fall at different points
    // of the walk.
    testing::SpecialFiles more(Path("src" + S + "d9" + S + "e0" + S));
    // A relative link target, so Described shows the same "-> f0.txt" in both copies.
    fs::create_symlink("f0.txt", fs::u8path(Path("src" + S + "d0" + S + "e0" + S + "alias")));
#endif
    // Two separate harnesses, so each copy has its own file system and reporter, and their
    // messages do not mix.
    testing::AppHarnessOn<testing::ForwardingFileSystem> one, many;
    // The two action objects differ only in their last argument, 1 against 4.
    ObjectActions oneByOne(one.files, one.reporter, nullptr, 1);
    ObjectActions sideBySide(many.files, many.reporter, nullptr, 4);
    const bool oneResult = oneByOne.ProcessObject({one.AddJob("j").m_strName}, Path("src"), Path("one"), ObjectAction::kCopy);
    const bool manyResult = sideBySide.ProcessObject({many.AddJob("j").m_strName}, Path("src"), Path("many"), ObjectAction::kCopy);
    EXPECT_EQ(oneResult, manyResult);
    const Paths copied = Described(Path("one")), copiedSideBySide = Described(Path("many"));
    EXPECT_EQ(copiedSideBySide, copied) << Difference(copiedSideBySide, copied);
    EXPECT_EQ(Messages(many, Path("many")), Messages(one, Path("one")));
    // 240 small files + big.bin + big2.bin = 242 files; i%12 gives 12 d directories; the pairs
    // (i%12, i%5) take 60 distinct values because 12 and 5 share no factor.
    EXPECT_EQ(copied.size(), 242u + 12u + 60u + (kPathSeparator == '/' ? 1u : 0u));  // files, d*, d*/e*, a link
#ifndef _WIN32
    // Each of the two SpecialFiles sets holds a FIFO and a socket, and each of them fails once: 2
    // × 2 = 4 messages.
    EXPECT_FALSE(manyResult);
    EXPECT_EQ(many.Messages().size(), 4u);
#else
    EXPECT_TRUE(manyResult);
#endif
}

TEST_F(TreeTransferOnDisk, ACancelledSideBySideCopyLeavesWhatOneByOneLeaves) {
    // Cancels at the first file, at one in the middle and at one late in the tree.
    for (const int cancelAt : {1, 57, 200}) {
        SCOPED_TRACE(cancelAt);
        testing::AppHarnessOn<testing::ForwardingFileSystem> h;
        testing::FakeProgressSink oneSink, manySink;
        // Both sinks cancel at the same file count, so the one-by-one run and the side-by-side run
        // are stopped at the same point.
        oneSink.cancelAtFile = manySink.cancelAtFile = cancelAt;
        ObjectActions oneByOne(h.files, h.reporter, &oneSink, 1);
        ObjectActions sideBySide(h.files, h.reporter, &manySink, 4);
        const std::string one = Path("one" + std::to_string(cancelAt));
        const std::string many = Path("many" + std::to_string(cancelAt));
        // Both copies share one harness; each gets its own job and its own target directory.
        EXPECT_THROW(oneByOne.ProcessObject({h.AddJob("j").m_strName}, Path("src"), one, ObjectAction::kCopy), RunCancelled);
        EXPECT_THROW(sideBySide.ProcessObject({h.AddJob("j").m_strName}, Path("src"), many, ObjectAction::kCopy), RunCancelled);
        // No half-made file and no directory made ahead is left, temporary names included.
        EXPECT_EQ(Described(many), Described(one));
        // The progress must also have heard the same calls, in the same order, before the cancel.
        EXPECT_EQ(manySink.calls, oneSink.calls);
    }
}

// Moves of directories fail as across volumes: the walk.
class NoDirectoryRenames : public testing::ForwardingFileSystem {
public:
    // symlink_status does not follow a link, so a link to a directory is still moved by the real
    // file system.
    bool MoveOver(const std::string& from, const std::string& to) override {
        if (fs::is_directory(fs::symlink_status(fs::u8path(from)))) {
            injectedError = 18;
            return false;
        }
        // Cleared on every call that is passed on, so the refusal's code is set only by the call
        // that refused.
        injectedError = 0;
        return real->MoveOver(from, to);
    }
};

// One tree is moved by renaming the directory and the other by the walk, and both must end with
// the same tree and no messages.
TEST_F(TreeTransferOnDisk, AMovedDirectoryIsRenamedAtOnceWithTheWalksResult) {
    testing::AppHarnessOn<testing::ForwardingFileSystem> renamed;
    testing::AppHarnessOn<NoDirectoryRenames> walked;
    // A second copy of the source, so the two moves start from equal trees.
    fs::copy(fs::u8path(Path("src")), fs::u8path(Path("src2")), fs::copy_options::recursive);
    // Everything but the empty directories arrives as it was.
    const auto withoutEmpty = [](Paths paths) {
        paths.erase(std::remove_if(paths.begin(), paths.end(),
                                   [](const std::string& line) { return line.rfind("empty/", 0) == 0; }),
                    paths.end());
        return paths;
    };
    const Paths before = withoutEmpty(Described(Path("src")));
    const Paths beforeSecond = withoutEmpty(Described(Path("src2")));
    // Neither "r" nor "r/new" exists yet, so the move has to create the parents first.
    const std::string renamedTarget = Path("r" + S + "new" + S + "app");  // parents missing
    const std::string walkedTarget = Path("w" + S + "new" + S + "app");
    EXPECT_TRUE(renamed.actions.ProcessObject({renamed.AddJob("j").m_strName}, Path("src"), renamedTarget, ObjectAction::kMove));
    EXPECT_TRUE(walked.actions.ProcessObject({walked.AddJob("j").m_strName}, Path("src2"), walkedTarget, ObjectAction::kMove));
    // Both sources are gone entirely after their moves.
    EXPECT_FALSE(fs::exists(fs::u8path(Path("src"))));
    EXPECT_FALSE(fs::exists(fs::u8path(Path("src2"))));
    const Paths renamedTree = Described(renamedTarget), walkedTree = Described(walkedTarget);
    EXPECT_EQ(renamedTree, before) << Difference(renamedTree, before);
    EXPECT_EQ(walkedTree, beforeSecond) << Difference(walkedTree, beforeSecond);
    EXPECT_TRUE(renamed.Messages().empty());
    EXPECT_TRUE(walked.Messages().empty());
}

#ifndef _WIN32
// Names alone, for trees that hold a FIFO, which Described would open.
Paths Names(const std::string& root) {
    Paths paths;
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(root)))
        paths.push_back(fs::relative(entry.path(), fs::u8path(root)).generic_u8string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(TreeTransferOnDisk, AMovedTreeHoldingAFifoIsWalkedWithTheWalksMessages) {
    testing::AppHarnessOn<testing::ForwardingFileSystem> renamed;
    testing::AppHarnessOn<NoDirectoryRenames> walked;
    fs::copy(fs::u8path(Path("src")), fs::u8path(Path("src2")), fs::copy_options::recursive);
    // The special files are added after the copy to src2, one set in each tree under d4.
    testing::SpecialFiles special(Path("src" + S + "d4" + S));
    testing::SpecialFiles second(Path("src2" + S + "d4" + S));
    const std::string renamedTarget = Path("r"), walkedTarget = Path("w");
    // Both moves report failure, because the special files inside the trees cannot be moved.
    EXPECT_FALSE(renamed.actions.ProcessObject({renamed.AddJob("j").m_strName}, Path("src"), renamedTarget, ObjectAction::kMove));
    EXPECT_FALSE(walked.actions.ProcessObject({walked.AddJob("j").m_strName}, Path("src2"), walkedTarget, ObjectAction::kMove));
    // The FIFO and the socket stay with their directory; everything else moved file by file.
    EXPECT_EQ(Names(Path("src")), (Paths{"d4", "d4/special.fifo", "d4/special.socket"}));
    EXPECT_EQ(Names(Path("src2")), Names(Path("src")));
    EXPECT_EQ(Names(renamedTarget), Names(walkedTarget));
    // The walked run names src2 in its messages, so src2 is replaced with src to compare them with
    // the renamed run.
    Paths walkedMessages = Messages(walked, walkedTarget);
    for (std::string& text : walkedMessages) {
        for (std::size_t at; (at = text.find(Path("src2"))) != std::string::npos;) text.replace(at, Path("src2").size(), Path("src"));
    }
    EXPECT_EQ(Messages(renamed, renamedTarget), walkedMessages);
    // Two messages: one for the FIFO and one for the socket.
    EXPECT_EQ(renamed.Messages().size(), 2u);
}
#endif

}  // namespace
}  // namespace vormlift
