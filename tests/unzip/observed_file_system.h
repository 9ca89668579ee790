/*
 * Forwards every FileSystem call to a FakeFileSystem, first turning '/' into '\\' when the
 * platform separator is a backslash. MakeDirectory and CreateOutputFile also append to attempts,
 * with the path as the caller gave it and before the fake answers, so refused attempts are listed
 * too. An output file that the fake does create is wrapped, so its SetTimesAndAttributes call is
 * copied into stamps under the rewritten path. The fake must outlive this object, and this object
 * must outlive every output file it hands out, since each is held by reference.
 */
#pragma once

// A file system between the unzip action and the fake that records what the action asks for.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "platform/path_style.h"

namespace vormlift::testing_unzip {

// What the action passed to SetTimesAndAttributes for one file.
struct Stamp {
    // Values exactly as the action passed them; nothing is converted or checked here.
    std::int64_t time = 0;
    std::uint32_t attributes = 0;
    bool hasUnixMode = false;
    std::uint32_t unixMode = 0;
};

// Sits between the action and the fake: records every file and directory the action tries to
// make (also those the fake refuses) and every stamp, and on Windows lets '/' separate path
// parts, as Windows does.
class ObservedFileSystem : public FileSystem {
public:
    explicit ObservedFileSystem(testing::FakeFileSystem& fake) : m_fake(fake) {}

    SearchResult Find(const std::string& pattern) override { return m_fake.Find(N(pattern)); }
    bool CopyOver(const std::string& from, const std::string& to) override { return m_fake.CopyOver(N(from), N(to)); }
    bool MoveOver(const std::string& from, const std::string& to) override { return m_fake.MoveOver(N(from), N(to)); }
    bool RemoveFile(const std::string& path) override { return m_fake.RemoveFile(N(path)); }
    bool MakeDirectory(const std::string& path) override {
        attempts.push_back("mkdir " + path);
        return m_fake.MakeDirectory(N(path));
    }
    bool RemoveEmptyDirectory(const std::string& path) override { return m_fake.RemoveEmptyDirectory(N(path)); }
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        return m_fake.WriteWholeFile(N(path), data, size);
    }
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        attempts.push_back("create " + path);
        std::unique_ptr<OutputFile> file = m_fake.CreateOutputFile(N(path));
        if (!file) return file;
        // stamps[N(path)] inserts a zeroed Stamp as soon as the file is created, so a file that is
        // never stamped still shows up with every field 0. std::map keeps references to its
        // elements valid as later entries are added, which lets the wrapper hold one.
        return std::make_unique<ObservedOutputFile>(std::move(file), stamps[N(path)]);
    }
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        return m_fake.OpenForReading(N(path));
    }
    std::string RealPath(const std::string& path) override { return m_fake.RealPath(N(path)); }
    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        return m_fake.FreeSpace(N(directory));
    }
    std::string TemporaryDirectory() override { return m_fake.TemporaryDirectory(); }
    std::uint32_t LastError() const override { return m_fake.LastError(); }

    std::vector<std::string> attempts;
    std::map<std::string, Stamp> stamps;

private:
    class ObservedOutputFile : public OutputFile {
    public:
        ObservedOutputFile(std::unique_ptr<OutputFile> file, Stamp& stamp) : m_file(std::move(file)), m_stamp(stamp) {}
        bool Write(const void* data, std::size_t size) override { return m_file->Write(data, size); }
        bool SetTimesAndAttributes(std::int64_t time, std::uint32_t attributes, bool hasUnixMode,
                                   std::uint32_t unixMode) override {
            // Recorded before forwarding, so the stamp is kept even when the fake's call fails.
            m_stamp = Stamp{time, attributes, hasUnixMode, unixMode};
            return m_file->SetTimesAndAttributes(time, attributes, hasUnixMode, unixMode);
        }
        bool Commit() override { return m_file->Commit(); }
        std::uint32_t Error() const override { return m_file->Error(); }

    private:
        std::unique_ptr<OutputFile> m_file;
        Stamp& m_stamp;
    };

    // Takes the path by value and edits the copy: on Windows "out/docs/a.txt" becomes
    // "out\docs\a.txt"; elsewhere it is returned unchanged.
    static std::string N(std::string path) {
        if (kPathSeparator == '\\') std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    testing::FakeFileSystem& m_fake;
};

}  // namespace vormlift::testing_unzip
