#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace vormlift {

/// A file system that hands every call to `inner`, for a decorator to derive from and override
/// only what it changes. After each call it hands on, LastError() is the inner file system's
/// code; a decorator sets its own with Fail. Usable from several threads as far as `inner` is.
class FileSystemDecorator : public FileSystem {
public:
    /// `inner` must outlive the decorator.
    explicit FileSystemDecorator(FileSystem& inner) : m_inner(inner) {}

    SearchResult Find(const std::string& pattern) override { return Passed(m_inner.Find(pattern)); }
    DirectorySurvey SurveyDirectory(const std::string& directory) override {
        return Passed(m_inner.SurveyDirectory(directory));
    }
    bool CopyOver(const std::string& from, const std::string& to) override {
        return Passed(m_inner.CopyOver(from, to));
    }
    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to,
                                           CopyDigest digest) override {
        return Passed(m_inner.StartCopy(from, to, digest));
    }
    bool MoveOver(const std::string& from, const std::string& to) override {
        return Passed(m_inner.MoveOver(from, to));
    }
    bool RemoveFile(const std::string& path) override { return Passed(m_inner.RemoveFile(path)); }
    bool IsReadOnly(const std::string& path) override { return Passed(m_inner.IsReadOnly(path)); }
    bool ClearReadOnly(const std::string& path) override { return Passed(m_inner.ClearReadOnly(path)); }
    bool MakeDirectory(const std::string& path) override { return Passed(m_inner.MakeDirectory(path)); }
    bool RemoveEmptyDirectory(const std::string& path) override {
        return Passed(m_inner.RemoveEmptyDirectory(path));
    }
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        return Passed(m_inner.WriteWholeFile(path, data, size));
    }
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        return Passed(m_inner.CreateOutputFile(path));
    }
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        return Passed(m_inner.OpenForReading(path));
    }
    std::string RealPath(const std::string& path) override { return Passed(m_inner.RealPath(path)); }
    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        return Passed(m_inner.FreeSpace(directory));
    }
    std::optional<EntryIdentity> Identify(const std::string& path) override { return Passed(m_inner.Identify(path)); }
    bool SyncVolume(const std::string& path) override { return Passed(m_inner.SyncVolume(path)); }
    std::string TemporaryDirectory() override { return Passed(m_inner.TemporaryDirectory()); }
    std::uint32_t LastError() const override { return m_lastError.load(std::memory_order_relaxed); }

protected:
    FileSystem& Inner() const { return m_inner; }
    /// Sets LastError() to `code`; false, to return at once.
    bool Fail(std::uint32_t code) {
        m_lastError.store(code, std::memory_order_relaxed);
        return false;
    }
    /// Takes over the inner file system's code after a call that failed.
    bool FailInner() { return Fail(m_inner.LastError()); }
    /// Takes over the inner file system's code after a call handed on, and returns its result.
    template <typename Result>
    Result Passed(Result result) {
        m_lastError.store(m_inner.LastError(), std::memory_order_relaxed);
        return result;
    }

private:
    FileSystem& m_inner;
    std::atomic<std::uint32_t> m_lastError{0};
};

}  // namespace vormlift
