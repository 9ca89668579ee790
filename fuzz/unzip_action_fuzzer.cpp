// Feeds arbitrary bytes to UnzipArchive as an archive, unpacked into the folder t of the tests'
// in-memory file system, which already holds t/a.txt and t/docs/, once with one worker and
// once with three, and once more with one worker that streams every entry instead of inflating
// deflated entries whole. Findings: crashes, sanitizer reports and leaks, and broken promises
// of the action:
// - three workers leave exactly what one leaves, and return the same;
// - streaming every entry leaves exactly what inflating entries whole leaves, and returns the
//   same;
// - nothing is made outside t/, and no path it makes has a ".." part, a ':' or an empty name;
// - a file gets its final name only with the full content of an entry of that name (its size
//   and CRC-32 as the central directory records them);
// - t/a.txt keeps its old content unless an entry a.txt replaced it;
// - no output file is left open (a temporary file would outlive the action).

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "platform/path_style.h"
#include "unzip/archive_unpacker.h"
#include "unzip/entry_name.h"
#include "unzip/unzip_action.h"
#include "unzip/unzip_file.h"

namespace {

using vormlift::testing::FakeFileSystem;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Inflating can expand data a thousandfold: a file longer than this fails as a full disk would.
// The limit is per file, so that whatever else is unpacked at the same time does not matter.
constexpr std::uint64_t kFileBudget = 4u << 20;

const std::string kArchive = FakeFileSystem::P("archive.zip");
const std::string kTarget = FakeFileSystem::P("t");

struct Unpacked {
    std::unique_ptr<FakeFileSystem> files = std::make_unique<FakeFileSystem>();
    bool result = false;
    std::map<std::string, std::string> tree;  // every path under t, with each file's content
};

Unpacked Unpack(const std::uint8_t* data, std::size_t size, unsigned workers, bool wholeEntries = true) {
    Unpacked unpacked;
    FakeFileSystem& files = *unpacked.files;
    files.AddFile(kArchive, std::string(reinterpret_cast<const char*>(data), size));
    files.AddFile(kTarget + "/a.txt", "old");
    files.AddDirectory(kTarget + "/docs");
    files.LimitFileSize(kFileBudget);
    if (wholeEntries) {
        unpacked.result = vormlift::UnzipArchive(files, kArchive, kTarget, workers);
    } else {
        vormlift::ArchiveUnpacker unpacker(files, kArchive, kTarget + vormlift::kPathSeparator);
        unpacker.SetWholeEntryBudget(0);
        unpacked.result = unpacker.Run(workers);
    }
    Check(files.OpenOutputFiles() == 0);
    for (const std::string& path : files.Listing(kTarget)) {
        unpacked.tree[path] = path.back() == '/' ? std::string() : files.Content(kTarget + "/" + path);
    }
    return unpacked;
}

// Every path the action tried to make lies below t/ and names something there.
void CheckAttempts(const FakeFileSystem& files) {
    for (const std::string& attempt : files.attempts) {
        const std::string path = attempt.substr(attempt.find(' ') + 1);
        Check(path.compare(0, kTarget.size() + 1, kTarget + "/") == 0);
        const std::string name = path.substr(kTarget.size() + 1);
        Check(!name.empty() && name[0] != '/' && name[0] != '\\' && name.find(':') == std::string::npos);
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = name.find_first_of("/\\", start);
            Check(name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") != 0);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

// Size and CRC-32 of every entry, by the path it is written to below t, as the central
// directory records them.
std::multimap<std::string, std::pair<std::uint64_t, std::uint32_t>> CentralRecords(FakeFileSystem& files) {
    std::multimap<std::string, std::pair<std::uint64_t, std::uint32_t>> records;
    vormlift::CUnzipFile reader(files);
    try {
        reader.OpenArchive(kArchive);
        if (reader.EntryCount() > 0) do {
            vormlift::ZipEntryInfo info;
            std::vector<char> name(reader.CurrentEntryInfo().m_nNameLength + 1);
            reader.GetEntryInfo(info, name.data(), name.size());
            const std::string path = vormlift::EntryPath(
                vormlift::EntryNameAsUtf8(name.data(), (info.m_nFlags & vormlift::kUtf8NameFlag) != 0),
                vormlift::kPathSeparator);
            records.emplace(path, std::make_pair(info.m_nUncompressedSize, info.m_nCrc32));
        } while (reader.NextEntry());
    } catch (const std::exception&) {
        // the action met the same end of the directory
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Unpacked one = Unpack(data, size, 1);
    const Unpacked three = Unpack(data, size, 3);
    Check(three.result == one.result);
    Check(three.tree == one.tree);
    const Unpacked streamed = Unpack(data, size, 1, false);
    Check(streamed.result == one.result);
    Check(streamed.tree == one.tree);
    Check(streamed.files->log == one.files->log);
    CheckAttempts(*one.files);
    CheckAttempts(*three.files);

    std::vector<std::string> committed;  // names under t, in the order they took them
    const std::string commit = "commit " + kTarget + "/";
    for (const std::string& line : one.files->log) {
        if (line.compare(0, commit.size(), commit) == 0) committed.push_back(line.substr(commit.size()));
    }
    if (committed.empty() && one.tree.at("a.txt") == "old") return 0;

    const auto records = CentralRecords(*one.files);
    for (const std::string& name : committed) {
        const std::string content = one.files->Content(kTarget + "/" + name);
        const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
        bool matches = false;
        const auto range = records.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) {
            matches = matches || (it->second.first == content.size() && it->second.second == crc);
        }
        Check(matches);
    }
    Check(one.tree.at("a.txt") == "old" || records.count("a.txt") != 0);
    return 0;
}
