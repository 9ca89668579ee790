// Feeds arbitrary bytes to UnzipArchive as an archive, unpacked into /t of an in-memory file
// system that already holds /t/a.txt and /t/docs/, once with one worker and once with three.
// Findings: crashes, sanitizer reports and leaks, and broken promises of the action:
// - three workers leave exactly what one leaves, and return the same;
// - nothing is made outside /t/, and no path it makes has a ".." part, a ':' or an empty name;
// - a file gets its final name only with the full content of an entry of that name (its size
//   and CRC-32 as the central directory records them);
// - /t/a.txt keeps its old content unless an entry a.txt replaced it;
// - no output file is left open (a temporary file would outlive the action).

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_input_file.h"
#include "unzip/unzip_action.h"
#include "unzip/unzip_file.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Inflating can expand data a thousandfold: a file longer than this fails as a full disk would.
// The limit is per file, so that whatever else is unpacked at the same time does not matter.
constexpr std::size_t kFileBudget = 4u << 20;

class MemoryFileSystem;

class MemoryOutputFile : public vormlift::OutputFile {
public:
    MemoryOutputFile(MemoryFileSystem& files, std::string path);
    ~MemoryOutputFile() override;
    bool Write(const void* data, std::size_t size) override;
    bool SetTimesAndAttributes(std::int64_t, std::uint32_t, bool, std::uint32_t) override { return true; }
    bool Commit() override;
    std::uint32_t Error() const override { return 28; }

private:
    MemoryFileSystem& m_files;
    std::string m_path;
    std::string m_content;
};

// Paths with '/' only, as on Linux: a backslash is an ordinary character of a name.
class MemoryFileSystem : public vormlift::FileSystem {
public:
    MemoryFileSystem(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {
        directories = {"/", "/t", "/t/docs"};
        files["/t/a.txt"] = "old";
    }

    vormlift::SearchResult Find(const std::string&) override { return {}; }
    bool CopyOver(const std::string&, const std::string&) override { return false; }
    bool MoveOver(const std::string&, const std::string&) override { return false; }
    bool RemoveFile(const std::string&) override { return false; }
    bool MakeDirectory(const std::string& path) override {
        CheckMade(path);
        if (!HasParentDirectory(path) || directories.count(path) || files.count(path)) return false;
        directories.insert(path);
        return true;
    }
    bool RemoveEmptyDirectory(const std::string& path) override {
        const auto below = [&path](const std::string& other) { return other.compare(0, path.size() + 1, path + "/") == 0; };
        for (const std::string& directory : directories) {
            if (below(directory)) return false;
        }
        for (const auto& file : files) {
            if (below(file.first)) return false;
        }
        return directories.erase(path) != 0;
    }
    bool WriteWholeFile(const std::string&, const void*, std::size_t) override { return false; }
    std::unique_ptr<vormlift::OutputFile> CreateOutputFile(const std::string& path) override {
        CheckMade(path);
        if (!HasParentDirectory(path) || directories.count(path)) return nullptr;
        return std::make_unique<MemoryOutputFile>(*this, path);
    }
    std::unique_ptr<vormlift::InputFile> OpenForReading(const std::string& path) override {
        if (path != "/archive.zip") return nullptr;
        return std::make_unique<vormlift::MemoryInputFile>(m_data, m_size);
    }
    std::string RealPath(const std::string& path) override { return path; }
    std::optional<std::uint64_t> FreeSpace(const std::string&) override { return std::nullopt; }
    std::string TemporaryDirectory() override { return "/tmp/"; }
    std::uint32_t LastError() const override { return 2; }

    std::set<std::string> directories;
    std::map<std::string, std::string> files;
    std::vector<std::string> committed;
    std::atomic<int> openOutputs{0};  // output files are written and given up on other threads

private:
    static std::string Parent(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == 0 ? "/" : path.substr(0, slash);
    }
    bool HasParentDirectory(const std::string& path) const {
        return path.rfind('/') != std::string::npos && directories.count(Parent(path)) != 0;
    }
    // Every path the action makes lies below /t/ and names something there.
    static void CheckMade(const std::string& path) {
        Check(path.compare(0, 3, "/t/") == 0);
        const std::string name = path.substr(3);
        Check(!name.empty() && name[0] != '/' && name[0] != '\\' && name.find(':') == std::string::npos);
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = name.find_first_of("/\\", start);
            Check(name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") != 0);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
};

MemoryOutputFile::MemoryOutputFile(MemoryFileSystem& files, std::string path) : m_files(files), m_path(std::move(path)) {
    ++m_files.openOutputs;
}

MemoryOutputFile::~MemoryOutputFile() { --m_files.openOutputs; }

bool MemoryOutputFile::Write(const void* data, std::size_t size) {
    if (m_content.size() + size > kFileBudget) return false;
    m_content.append(static_cast<const char*>(data), size);
    return true;
}

bool MemoryOutputFile::Commit() {
    if (m_files.directories.count(m_path) != 0) return false;  // no platform puts a file over a directory
    m_files.files[m_path] = m_content;
    m_files.committed.push_back(m_path);
    return true;
}

// Size and CRC-32 of every entry, by name, as the central directory records them.
std::multimap<std::string, std::pair<std::uint32_t, std::uint32_t>> CentralRecords(MemoryFileSystem& files) {
    std::multimap<std::string, std::pair<std::uint32_t, std::uint32_t>> records;
    vormlift::CUnzipFile reader(files);
    try {
        reader.OpenArchive("/archive.zip");
        do {
            vormlift::ZipEntryInfo info;
            std::vector<char> name(reader.CurrentEntryInfo().m_nNameLength + 1);
            reader.GetEntryInfo(info, name.data(), name.size());
            records.emplace(std::string(name.data()), std::make_pair(info.m_nUncompressedSize, info.m_nCrc32));
        } while (reader.NextEntry());
    } catch (const std::exception&) {
        // the action met the same end of the directory
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFileSystem files(data, size);
    const bool unpacked = vormlift::UnzipArchive(files, "/archive.zip", "/t", 1);
    Check(files.openOutputs == 0);
    MemoryFileSystem sideBySide(data, size);
    Check(vormlift::UnzipArchive(sideBySide, "/archive.zip", "/t", 3) == unpacked);
    Check(sideBySide.openOutputs == 0);
    Check(sideBySide.directories == files.directories && sideBySide.files == files.files);
    if (files.committed.empty() && files.files.at("/t/a.txt") == "old") return 0;

    const auto records = CentralRecords(files);
    for (const std::string& path : files.committed) {
        const std::string& content = files.files.at(path);
        const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
        bool matches = false;
        const auto range = records.equal_range(path.substr(3));
        for (auto it = range.first; it != range.second; ++it) {
            matches = matches || (it->second.first == content.size() && it->second.second == crc);
        }
        Check(matches);
    }
    const std::string& a = files.files.at("/t/a.txt");
    Check(a == "old" || records.count("a.txt") != 0);
    return 0;
}
