#pragma once

#include <memory>

#include "platform/file_system.h"

namespace vormlift::testing {

/// Passes every call to the real file system; tests override single calls to inject failures.
class ForwardingFileSystem : public FileSystem {
public:
    SearchResult Find(const std::string& pattern) override { return real->Find(pattern); }
    DirectorySurvey SurveyDirectory(const std::string& directory) override { return real->SurveyDirectory(directory); }
    bool CopyOver(const std::string& from, const std::string& to) override { return real->CopyOver(from, to); }
    bool MoveOver(const std::string& from, const std::string& to) override { return real->MoveOver(from, to); }
    bool RemoveFile(const std::string& path) override { return real->RemoveFile(path); }
    bool IsReadOnly(const std::string& path) override { return real->IsReadOnly(path); }
    bool ClearReadOnly(const std::string& path) override { return real->ClearReadOnly(path); }
    bool MakeDirectory(const std::string& path) override { return real->MakeDirectory(path); }
    bool RemoveEmptyDirectory(const std::string& path) override { return real->RemoveEmptyDirectory(path); }
    bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) override {
        return real->WriteWholeFile(path, data, size);
    }
    std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
        return real->CreateOutputFile(path);
    }
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override { return real->OpenForReading(path); }
    std::string RealPath(const std::string& path) override { return real->RealPath(path); }
    std::optional<std::uint64_t> FreeSpace(const std::string& directory) override {
        return real->FreeSpace(directory);
    }
    std::optional<EntryIdentity> Identify(const std::string& path) override { return real->Identify(path); }
    bool SyncVolume(const std::string& path) override { return real->SyncVolume(path); }
    std::string TemporaryDirectory() override { return real->TemporaryDirectory(); }
    std::uint32_t LastError() const override { return injectedError != 0 ? injectedError : real->LastError(); }

    std::unique_ptr<FileSystem> real = MakeFileSystem();
    std::uint32_t injectedError = 0;  // reported by LastError() once a test has set it
};

}  // namespace vormlift::testing
