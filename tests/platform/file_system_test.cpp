// The real file system of the platform, on a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/file_system.h"
#include "platform/sha256.h"
#include "platform/path_style.h"
#include "platform/platform_helpers.h"
#include "platform/temporary_name.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vormlift {
namespace {

const std::string S(1, kPathSeparator);

std::vector<std::string> Names(const SearchResult& found) {
    std::vector<std::string> names;
    for (const auto& entry : found.entries) names.push_back(entry.name + (entry.isDirectory ? S : ""));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> DirectoryListing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace fs = std::filesystem;

// EACCES and ERROR_ACCESS_DENIED: how both platforms refuse a read-only file.
const std::uint32_t kAccessDenied = kPathSeparator == '/' ? 13u : 5u;

// Read-only as each platform knows it: no write bit on Linux, the read-only attribute on Windows.
void MakeReadOnly(const std::string& path) {
    fs::permissions(fs::u8path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

bool IsReadOnly(const std::string& path) {
    return (fs::status(fs::u8path(path)).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A fresh folder on another file system than the temporary directory, removed with what it
// holds; Path() is empty when there is none to be had.
class OtherFileSystemFolder {
public:
    OtherFileSystemFolder() {
        static int counter = 0;
        const std::string root = testing::OtherFileSystemRoot();
        if (root.empty()) return;
        const std::string id = std::to_string(testing::ThisProcessId()) + "-" + std::to_string(counter++);
        m_path = root + "vormlift-test-" + id + S;
        fs::create_directories(fs::u8path(m_path));
    }
    ~OtherFileSystemFolder() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(fs::u8path(m_path), ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(fs::u8path(m_path + name), std::ios::binary) << bytes;
        return m_path + name;
    }

private:
    std::string m_path;
};

class RealFileSystem : public ::testing::Test {
protected:
    ~RealFileSystem() override {
        // Windows deletes no read-only file: the folder goes with all in it.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(dir.Path()), ignored)) {
            if (!entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
    }

    testing::TempDir dir;
    std::unique_ptr<FileSystem> files = MakeFileSystem();
    std::string Path(const std::string& name) const { return dir.Path() + name; }
};

TEST_F(RealFileSystem, FindHonoursWildcardsAndDots) {
    dir.Write("a.xml", "");
    dir.Write("b.txt", "");
    dir.Write("sub" + S + "c.xml", "");
    EXPECT_EQ(Names(files->Find(Path("a.xml"))), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(Names(files->Find(Path("sub"))), std::vector<std::string>{"sub" + S});
    EXPECT_EQ(Names(files->Find(Path("*.xml"))), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(Names(files->Find(Path("?.txt"))), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(Names(files->Find(Path("*.*"))),
              (std::vector<std::string>{".." + S, "." + S, "a.xml", "b.txt", "sub" + S}));
    EXPECT_EQ(files->Find(Path("*.*")).root, dir.Path());
    EXPECT_TRUE(files->Find(Path("sub") + S).entries.empty());
    EXPECT_TRUE(files->Find(Path("missing")).entries.empty());
    EXPECT_TRUE(files->Find(Path("missing") + S + "*.*").entries.empty());
    EXPECT_TRUE(files->Exists(Path("sub")));
    EXPECT_FALSE(files->Exists(Path("*.none")));
}

TEST_F(RealFileSystem, CopyReplacesTheTargetAndLeavesNothingElse) {
    const std::string source = dir.Write("in" + S + "data.bin", std::string(300000, 'x') + "end");
    dir.Write("out" + S + "data.bin", "old");
    ASSERT_TRUE(files->CopyOver(source, Path("out" + S + "data.bin")));
    EXPECT_EQ(dir.Read("out" + S + "data.bin"), std::string(300000, 'x') + "end");
    EXPECT_EQ(DirectoryListing(Path("out")), std::vector<std::string>{"data.bin"});
    ASSERT_TRUE(files->CopyOver(source, Path("out" + S + "new.bin")));
    EXPECT_EQ(dir.Read("in" + S + "data.bin"), dir.Read("out" + S + "new.bin"));
}

Sha256::Digest DigestOf(const std::string& bytes) {
    const auto hash = MakeSha256();
    Sha256::Digest digest{};
    EXPECT_TRUE(hash && hash->Update(bytes.data(), bytes.size()) && hash->Finish(digest));
    return digest;
}

TEST_F(RealFileSystem, ACopyThatTakesADigestHashesTheBytesItInstalls) {
    // Empty, small, past the size the kernel clones, past one read block of the hash, past
    // one piece that the hash follows.
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{1} << 17, (std::size_t{3} << 20) + 5,
                                   (std::size_t{17} << 20) + 3}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
        const std::string source = dir.Write("in" + S + "data.bin", bytes);
        const std::string out = "out" + std::to_string(size);
        const std::string target = Path(out + S + "data.bin");
        fs::create_directories(fs::u8path(Path(out)));

        auto plain = files->StartCopy(source, target, CopyDigest::kNone);
        plain->Prepare();
        EXPECT_FALSE(plain->Digest());  // taken only when asked for
        plain.reset();

        auto checked = files->StartCopy(source, target, CopyDigest::kTake);
        checked->Prepare();
        // Whatever takes the source's name now is not what the copy holds.
        dir.Write("in" + S + "data.bin", "swapped");
        ASSERT_TRUE(checked->Digest());
        EXPECT_EQ(*checked->Digest(), DigestOf(bytes));
        EXPECT_FALSE(dir.Contains(out + S + "data.bin"));  // its name only at Commit
        ASSERT_TRUE(checked->Commit());
        EXPECT_EQ(dir.Read(out + S + "data.bin"), bytes);

        auto givenUp = files->StartCopy(source, Path(out + S + "other.bin"), CopyDigest::kTake);
        givenUp->Prepare();
        EXPECT_EQ(*givenUp->Digest(), DigestOf("swapped"));
        givenUp.reset();  // a mismatch is given up: nothing of it stays
        EXPECT_EQ(DirectoryListing(Path(out)), std::vector<std::string>{"data.bin"});
    }
}

TEST_F(RealFileSystem, FailuresCarryThePlatformsCode) {
    const std::string source = dir.Write("in.txt", "x");
    dir.Write("blocker", "a file where a directory is expected");
    EXPECT_FALSE(files->CopyOver(source, Path("blocker" + S + "x.txt")));
    EXPECT_NE(files->LastError(), 0u);
    EXPECT_FALSE(files->CopyOver(Path("missing.txt"), Path("x.txt")));
    EXPECT_EQ(files->LastError(), 2u);  // ENOENT and ERROR_FILE_NOT_FOUND
    dir.Write("d" + S + "keep.txt", "");
    EXPECT_FALSE(files->CopyOver(source, Path("d")));
    EXPECT_FALSE(files->RemoveEmptyDirectory(Path("d")));
    EXPECT_FALSE(files->MakeDirectory(Path("d")));
    EXPECT_FALSE(files->RemoveFile(Path("missing.txt")));
    EXPECT_EQ(DirectoryListing(dir.Path()), (std::vector<std::string>{"blocker", "d", "in.txt"}));
}

TEST_F(RealFileSystem, MoveReplacesAnExistingFile) {
    const std::string source = dir.Write("new.txt", "new");
    dir.Write("app.txt", "old");
    ASSERT_TRUE(files->MoveOver(source, Path("app.txt")));
    EXPECT_EQ(dir.Read("app.txt"), "new");
    EXPECT_FALSE(dir.Contains("new.txt"));
}

TEST_F(RealFileSystem, DirectoriesAndFilesComeAndGo) {
    ASSERT_TRUE(files->MakeDirectory(Path("d")));
    ASSERT_TRUE(files->WriteWholeFile(Path("d" + S + "f.txt"), "abc", 3));
    EXPECT_EQ(dir.Read("d" + S + "f.txt"), "abc");
    auto input = files->OpenForReading(Path("d" + S + "f.txt"));
    ASSERT_TRUE(input);
    char buffer[8] = {};
    EXPECT_EQ(input->Size(), 3u);
    EXPECT_EQ(input->ReadAt(1, buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    input.reset();
    ASSERT_TRUE(files->RemoveFile(Path("d" + S + "f.txt")));
    ASSERT_TRUE(files->RemoveEmptyDirectory(Path("d")));
    EXPECT_FALSE(files->OpenForReading(Path("d")));
    EXPECT_TRUE(DirectoryListing(dir.Path()).empty());
}

TEST_F(RealFileSystem, RealPathGivesOneTextForEverySpellingOfAPlace) {
    dir.Write("a" + S + "b" + S + "f.txt", "");
    const std::string b = files->RealPath(Path("a" + S + "b"));
    ASSERT_FALSE(b.empty());
    EXPECT_NE(b.back(), kPathSeparator);
    const struct {
        std::string spelling, expected;
    } rows[] = {
        {Path("a" + S + "." + S + "b"), b},
        {Path("a" + S + "b" + S + ".." + S + "b" + S), b},
        {Path("a" + S + "b" + S + "f.txt"), b + S + "f.txt"},
        // Parts that do not exist follow as written, with ".." applied.
        {Path("a" + S + "b" + S + "new" + S + "deeper"), b + S + "new" + S + "deeper"},
        {Path("a" + S + "b" + S + "new" + S + ".." + S + "other"), b + S + "other"},
    };
    for (const auto& row : rows) EXPECT_EQ(files->RealPath(row.spelling), row.expected) << row.spelling;
}

TEST_F(RealFileSystem, RealPathOfARootIsTheRoot) {
    const std::string root = files->RealPath(Path(""));
    std::string up = Path("");
    for (int i = 0; i < 40; ++i) up += ".." + S;
    const std::string top = files->RealPath(up);
#ifdef _WIN32
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top.substr(1), ":\\");
    EXPECT_EQ(files->RealPath(top.substr(0, 2) + "\\..\\.."), top);
    EXPECT_EQ(files->RealPath(top.substr(0, 2) + "/"), top);
#else
    EXPECT_EQ(top, "/");
    EXPECT_EQ(files->RealPath("/.."), "/");
    EXPECT_EQ(files->RealPath("//."), "/");
#endif
    EXPECT_EQ(root.compare(0, top.size(), top), 0);
}

#ifndef _WIN32
TEST_F(RealFileSystem, RealPathFollowsLinksInEveryPart) {
    dir.Write("real" + S + "f.txt", "");
    std::filesystem::create_directory_symlink(Path("real"), Path("link"));
    std::filesystem::create_directory_symlink("/", Path("to-root"));
    const std::string real = files->RealPath(Path("real"));
    EXPECT_EQ(files->RealPath(Path("link")), real);
    EXPECT_EQ(files->RealPath(Path("link/f.txt")), real + "/f.txt");
    EXPECT_EQ(files->RealPath(Path("to-root/.")), "/");
    EXPECT_EQ(files->RealPath(Path("to-root")), "/");
}

TEST_F(RealFileSystem, AnUnreadableDirectoryIsAFailedSearchNotAnEmptyOne) {
    // A file where the directory would be holds no match; a loop of links cannot be read,
    // by root neither.
    dir.Write("plain", "");
    EXPECT_EQ(files->Find(Path("plain/*.*")).error, 0u);
    EXPECT_EQ(files->Find(Path("missing/*.*")).error, 0u);
    std::filesystem::create_directory_symlink(Path("loop"), Path("loop"));
    const SearchResult looped = files->Find(Path("loop/*.*"));
    EXPECT_TRUE(looped.entries.empty());
    EXPECT_EQ(looped.error, static_cast<std::uint32_t>(ELOOP));
}
#endif

TEST_F(RealFileSystem, ASurveyFindsTheFilesAndTheDirectoriesThatHoldNone) {
    // Files at several depths, directories without any file (empty, or holding only such
    // directories), and a link to a directory, which counts as a file and is not entered.
    dir.Write("tree" + S + "a.txt", "A");
    for (int i = 0; i < 40; ++i)
        dir.Write("tree" + S + "d" + std::to_string(i % 8) + S + "f" + std::to_string(i) + ".txt", "F");
    fs::create_directories(fs::u8path(Path("tree" + S + "empty")));
    fs::create_directories(fs::u8path(Path("tree" + S + "hollow" + S + "inner" + S + "deeper")));
    fs::create_directories(fs::u8path(Path("tree" + S + "d3" + S + "nothing")));
    fs::create_directories(fs::u8path(Path("elsewhere" + S + "inside")));
    dir.Write("elsewhere" + S + "inside" + S + "x.txt", "X");
    std::error_code linkError;
    fs::create_directory_symlink(fs::u8path(Path("elsewhere")), fs::u8path(Path("tree" + S + "hollow" + S + "link")),
                                 linkError);
    const bool linked = !linkError;  // Windows may refuse links to an unprivileged user

    const auto sorted = [](std::vector<std::string> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const DirectorySurvey survey = files->SurveyDirectory(Path("tree"));
    EXPECT_EQ(survey.error, 0u);
    EXPECT_FALSE(survey.special);
    EXPECT_EQ(survey.files, 41u + (linked ? 1u : 0u));
    std::vector<std::string> fileless = {"d3" + S + "nothing", "empty", "hollow" + S + "inner",
                                         "hollow" + S + "inner" + S + "deeper"};
    if (!linked) fileless.push_back("hollow");
    EXPECT_EQ(sorted(survey.fileless), sorted(fileless));
    // Each directory comes before the one that holds it.
    const auto at = [&](const std::string& path) {
        return std::find(survey.fileless.begin(), survey.fileless.end(), path) - survey.fileless.begin();
    };
    EXPECT_LT(at("hollow" + S + "inner" + S + "deeper"), at("hollow" + S + "inner"));
    // The platform's own survey says what the general one, made of searches, says.
    const DirectorySurvey general = files->FileSystem::SurveyDirectory(Path("tree"));
    EXPECT_EQ(general.files, survey.files);
    EXPECT_EQ(sorted(general.fileless), sorted(survey.fileless));

    // A tree without any file holds no file even at its top.
    fs::create_directories(fs::u8path(Path("bare" + S + "x")));
    EXPECT_EQ(sorted(files->SurveyDirectory(Path("bare")).fileless), sorted({"x", ""}));
}

#ifndef _WIN32
TEST_F(RealFileSystem, ASurveyTellsOfFifosAndOfWhatItCannotRead) {
    dir.Write("tree" + S + "sub" + S + "a.txt", "A");
    ASSERT_EQ(::mkfifo(Path("tree" + S + "sub" + S + "pipe").c_str(), 0600), 0);
    const DirectorySurvey survey = files->SurveyDirectory(Path("tree"));
    EXPECT_TRUE(survey.special);
    EXPECT_EQ(survey.error, 0u);
    // A link, even to a directory, a file and a missing path are no tree to survey.
    fs::create_directory_symlink(Path("tree"), Path("link"));
    EXPECT_EQ(files->SurveyDirectory(Path("link")).error, static_cast<std::uint32_t>(ENOTDIR));
    EXPECT_EQ(files->SurveyDirectory(Path("tree" + S + "sub" + S + "a.txt")).error, static_cast<std::uint32_t>(ENOTDIR));
    EXPECT_EQ(files->SurveyDirectory(Path("missing")).error, static_cast<std::uint32_t>(ENOENT));
}
#endif

TEST_F(RealFileSystem, FreeSpaceIsKnownForAnExistingDirectory) {
    const std::optional<std::uint64_t> free = files->FreeSpace(dir.Path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
}

TEST_F(RealFileSystem, ReadOnlyFilesAreNeitherReplacedNorDeleted) {
    // The same for root on Linux, who may write any file, and as an unprivileged user (the
    // ctest "read_only_unprivileged" runs this test again as one).
    const struct {
        const char* name;
        std::function<bool(FileSystem&, const std::string& source, const std::string& target)> act;
    } rows[] = {
        {"copy onto", [](FileSystem& files, auto& source, auto& target) { return files.CopyOver(source, target); }},
        {"move onto", [](FileSystem& files, auto& source, auto& target) { return files.MoveOver(source, target); }},
        {"unpack onto",
         [](FileSystem& files, auto&, auto& target) {
             auto out = files.CreateOutputFile(target);
             return out && out->Write("new", 3) && out->Commit();
         }},
        {"write onto", [](FileSystem& files, auto&, auto& target) { return files.WriteWholeFile(target, "new", 3); }},
        {"delete", [](FileSystem& files, auto&, auto& target) { return files.RemoveFile(target); }},
    };
    for (const auto& row : rows) {
        const std::string folder = std::string(row.name) + S;
        const std::string source = dir.Write(folder + "source.txt", "new");
        const std::string target = dir.Write(folder + "target.txt", "old");
        MakeReadOnly(target);
        auto own = MakeFileSystem();
        EXPECT_FALSE(row.act(*own, source, target)) << row.name;
        EXPECT_EQ(own->LastError(), kAccessDenied) << row.name;
        EXPECT_EQ(dir.Read(folder + "target.txt"), "old") << row.name;
        EXPECT_TRUE(IsReadOnly(target)) << row.name;
        EXPECT_EQ(dir.Read(folder + "source.txt"), "new") << row.name;
        EXPECT_EQ(DirectoryListing(Path(folder)), (std::vector<std::string>{"source.txt", "target.txt"})) << row.name;
    }

    // A read-only source is copied, and moved as a rename takes it; the copy is read-only too.
    const std::string source = dir.Write("from" + S + "locked.txt", "content");
    MakeReadOnly(source);
    ASSERT_TRUE(files->CopyOver(source, Path("copy.txt")));
    EXPECT_EQ(dir.Read("copy.txt"), "content");
    EXPECT_TRUE(IsReadOnly(Path("copy.txt")));
    ASSERT_TRUE(files->MoveOver(source, Path("moved.txt")));
    EXPECT_EQ(dir.Read("moved.txt"), "content");
    EXPECT_TRUE(DirectoryListing(Path("from")).empty());
}

TEST_F(RealFileSystem, CopyingAFileOntoItselfIsAnInvalidArgument) {
    const std::string file = dir.Write("file.txt", "content");
    fs::create_hard_link(fs::u8path(file), fs::u8path(Path("hard.txt")));
    std::vector<std::pair<std::string, std::string>> rows = {
        {file, file},                // the same name
        {file, Path("hard.txt")},    // a hard link of it
        {Path("hard.txt"), file},
    };
#ifndef _WIN32
    fs::create_symlink("file.txt", fs::u8path(Path("link.txt")));
    rows.push_back({file, Path("link.txt")});  // a link to it: the copy would empty the file itself
    rows.push_back({Path("link.txt"), file});  // the file would become a link to itself
    rows.push_back({Path("link.txt"), Path("link.txt")});
#endif
    const std::vector<std::string> before = DirectoryListing(dir.Path());
    for (const auto& [from, to] : rows) {
        EXPECT_FALSE(files->CopyOver(from, to)) << from << " -> " << to;
        EXPECT_EQ(files->LastError(), kInvalidArgumentError) << from << " -> " << to;
        EXPECT_EQ(dir.Read("file.txt"), "content") << from << " -> " << to;
        EXPECT_EQ(DirectoryListing(dir.Path()), before) << from << " -> " << to;
    }
    // Read-only is no matter here: the same failure on both platforms.
    MakeReadOnly(file);
    EXPECT_FALSE(files->CopyOver(file, file));
    EXPECT_EQ(files->LastError(), kInvalidArgumentError);
    EXPECT_EQ(dir.Read("file.txt"), "content");
}

TEST_F(RealFileSystem, AWrittenFileTakesItsNameOnlyAtCommit) {
    for (const bool existed : {false, true}) {
        const std::string folder = existed ? "replaced" + S : "new" + S;
        fs::create_directories(fs::u8path(Path(folder)));
        if (existed) dir.Write(folder + "data.bin", "old");
        const std::vector<std::string> before = DirectoryListing(Path(folder));
        const std::string onDisk = existed ? "old" : "";  // Read gives "" for a missing file

        auto given = files->CreateOutputFile(Path(folder + "data.bin"));
        ASSERT_TRUE(given);
        ASSERT_TRUE(given->Write("partial", 7));
        EXPECT_EQ(dir.Read(folder + "data.bin"), onDisk) << folder;
        EXPECT_EQ(dir.Contains(folder + "data.bin"), existed) << folder;
        given.reset();  // given up: nothing of it stays
        EXPECT_EQ(DirectoryListing(Path(folder)), before) << folder;
        EXPECT_EQ(dir.Read(folder + "data.bin"), onDisk) << folder;

        auto written = files->CreateOutputFile(Path(folder + "data.bin"));
        ASSERT_TRUE(written);
        const std::string content(200000, 'n');
        ASSERT_TRUE(written->Write(content.data(), content.size()));
        EXPECT_EQ(dir.Read(folder + "data.bin"), onDisk) << folder;
        ASSERT_TRUE(written->Commit());
        EXPECT_EQ(dir.Read(folder + "data.bin"), content) << folder;
        EXPECT_EQ(DirectoryListing(Path(folder)), std::vector<std::string>{"data.bin"}) << folder;
    }
}

TEST_F(RealFileSystem, LeftoversOfEndedWritersGoWithTheFirstWriteIntoTheirDirectory) {
    // What runs that were killed left, and what must stay: names of running writers, names
    // that only look alike, and anything but a plain file.
    const std::string ended = TemporaryNameFor("a.txt", testing::EndedProcessId());
    const std::string earlierSameId = ".b.txt.vormlift-" + std::to_string(testing::ThisProcessId()) + "-zzzzzz0";
    const std::string mine = TemporaryNameFor("c.txt", testing::ThisProcessId());
    const std::string running = TemporaryNameFor("d.txt", testing::OtherRunningProcessId());
    const std::string endedDirectory = TemporaryNameFor("e", testing::EndedProcessId());
    const std::string lookalike = ".f.txt.vormlift-backup";
    const std::vector<std::string> staying = {mine, running, endedDirectory, lookalike};

    const OtherFileSystemFolder other;
    const struct {
        const char* name;
        std::function<bool(FileSystem&, const std::string& into)> write;
        bool needsOtherFileSystem = false;
    } rows[] = {
        {"copy", [&](FileSystem& files, auto& into) { return files.CopyOver(Path("in.txt"), into + "x.txt"); }},
        {"unpack",
         [](FileSystem& files, auto& into) {
             auto out = files.CreateOutputFile(into + "x.txt");
             return out && out->Write("x", 1) && out->Commit();
         }},
        {"write", [](FileSystem& files, auto& into) { return files.WriteWholeFile(into + "x.txt", "x", 1); }},
        {"move from another file system",
         [&](FileSystem& files, auto& into) { return files.MoveOver(other.Write("x.txt", "x"), into + "x.txt"); },
         true},
    };
    dir.Write("in.txt", "x");
    for (const auto& row : rows) {
        if (row.needsOtherFileSystem && other.Path().empty()) continue;
        const std::string folder = std::string(row.name) + S;
        for (const std::string& name : {ended, earlierSameId, mine, running, lookalike})
            dir.Write(folder + name, "left");
        fs::create_directories(fs::u8path(Path(folder + endedDirectory)));
        std::vector<std::string> expected = staying;
#ifndef _WIN32
        const std::string endedLink = TemporaryNameFor("g.txt", testing::EndedProcessId());
        fs::create_symlink("../in.txt", fs::u8path(Path(folder + endedLink)));
        expected.push_back(endedLink);
#endif
        expected.push_back("x.txt");
        std::sort(expected.begin(), expected.end());

        auto own = MakeFileSystem();  // a new run: it has looked into no directory yet
        ASSERT_TRUE(row.write(*own, Path(folder))) << row.name;
        EXPECT_EQ(DirectoryListing(Path(folder)), expected) << row.name;
        EXPECT_EQ(dir.Read("in.txt"), "x");
    }
}

TEST_F(RealFileSystem, AMoveToAnotherFileSystemReplacesTheTargetWithACompleteCopy) {
    const OtherFileSystemFolder other;
    if (other.Path().empty()) GTEST_SKIP() << "no second file system here";
    const std::string content(300000, 'm');
    const std::string update = other.Write("update.bin", content);
    dir.Write("app.bin", "old");
    ASSERT_TRUE(files->MoveOver(update, Path("app.bin")));
    EXPECT_EQ(dir.Read("app.bin"), content);
    EXPECT_FALSE(fs::exists(fs::u8path(update)));
    EXPECT_EQ(DirectoryListing(dir.Path()), std::vector<std::string>{"app.bin"});

    // A read-only original goes as it would by a rename; a read-only target stays.
    const std::string locked = other.Write("locked.bin", "locked");
    MakeReadOnly(locked);
    ASSERT_TRUE(files->MoveOver(locked, Path("locked.bin")));
    EXPECT_EQ(dir.Read("locked.bin"), "locked");
    EXPECT_FALSE(fs::exists(fs::u8path(locked)));
    const std::string fresh = other.Write("new.bin", "new");
    EXPECT_FALSE(files->MoveOver(fresh, Path("locked.bin")));
    EXPECT_EQ(files->LastError(), kAccessDenied);
    EXPECT_EQ(dir.Read("locked.bin"), "locked");
    EXPECT_TRUE(fs::exists(fs::u8path(fresh)));
    EXPECT_EQ(DirectoryListing(dir.Path()), (std::vector<std::string>{"app.bin", "locked.bin"}));
}

}  // namespace
}  // namespace vormlift
