#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "fakes/fake_file_system.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"

namespace vormlift::testing {

/// Journals kept as files of a FakeFileSystem (in "state/vormlift"), so that the
/// fake's injected failures reach them too: each append is a change of that file system. A
/// lock is a name in `held`; a test adds one to play another run that holds it. A path in
/// `refused` plays a journal that is not the user's alone; `directoryError` a folder that
/// cannot be made (or, with `directoryRefused`, is not the user's alone).
class FakeJournalStore : public JournalStore {
public:
    explicit FakeJournalStore(FakeFileSystem& files) : m_files(files) {}

    std::string Directory() override {
        m_refused = directoryRefused;
        if (directoryError != 0) {
            Failed(directoryError);
            return std::string();
        }
        m_files.AddDirectory(FakeFileSystem::P("state/vormlift"));
        return Location();
    }

    std::string Location() override { return FakeFileSystem::P("state/vormlift") + kPathSeparator; }

    std::unique_ptr<LockedFile> Create(const std::string& path, const std::string& header) override {
        if (m_files.IsFile(path) || held.count(path) != 0) return Failed(17);  // EEXIST
        if (!m_files.AppendToFile(path, header)) return Failed(m_files.LastError());
        m_flushed[path] = header.size();  // made on the disk with its header
        return Take(path);
    }

    std::unique_ptr<LockedFile> Hold(const std::string& path) override {
        m_refused = refused.count(path) != 0;
        if (m_refused) return Failed(13);               // EACCES
        if (held.count(path) != 0) return Failed(11);  // EAGAIN: another run holds it
        if (!m_files.IsFile(path)) return Failed(NotFoundError());
        return Take(path);
    }

    bool Refused() const override { return m_refused; }
    std::uint32_t ProcessId() override { return 4711; }
    std::uint32_t LastError() const override { return m_lastError; }

    /// What a power cut leaves of the journals: each cut back to what its last flush put on
    /// the disk. The fake file system's own changes all stay, the worst case for a journal.
    void LoseUnflushed() {
        for (const auto& [path, length] : m_flushed) {
            if (!m_files.IsFile(path)) continue;
            const std::string kept = m_files.Content(path).substr(0, length);
            m_files.RemoveFile(path);
            m_files.AppendToFile(path, kept);
        }
    }

    std::set<std::string> held;     ///< the files some run holds now
    std::set<std::string> refused;  ///< the files that are not the user's alone
    std::uint32_t directoryError = 0;
    bool directoryRefused = false;
    int flushes = 0;

private:
    class File : public LockedFile {
    public:
        File(FakeJournalStore& store, std::string path) : m_store(store), m_path(std::move(path)) {}
        ~File() override { m_store.held.erase(m_path); }
        bool Append(const std::string& bytes) override { return m_store.m_files.AppendToFile(m_path, bytes); }
        bool Flush() override {
            ++m_store.flushes;
            m_store.m_flushed[m_path] = m_store.m_files.Content(m_path).size();
            return true;
        }
        bool ReadAll(std::string& content) override {
            content = m_store.m_files.Content(m_path);
            return true;
        }
        bool Remove() override { return m_store.m_files.RemoveFile(m_path); }
        std::uint32_t Error() const override { return m_store.m_files.LastError(); }

    private:
        FakeJournalStore& m_store;
        std::string m_path;
    };

    std::unique_ptr<LockedFile> Take(const std::string& path) {
        held.insert(path);
        return std::make_unique<File>(*this, path);
    }
    std::unique_ptr<LockedFile> Failed(std::uint32_t code) {
        m_lastError = code;
        return nullptr;
    }

    FakeFileSystem& m_files;
    std::map<std::string, std::size_t> m_flushed;  // by journal: the length on the disk
    std::uint32_t m_lastError = 0;
    bool m_refused = false;
};

}  // namespace vormlift::testing
