#pragma once

#include <memory>

#include "platform/file_system_decorator.h"

namespace vormlift::testing {

/// The real file system, made before the decorator that hands calls to it.
struct OwnedRealFileSystem {
    std::unique_ptr<FileSystem> real = MakeFileSystem();
};

/// Passes every call to the real file system; tests override single calls to inject failures.
class ForwardingFileSystem : public OwnedRealFileSystem, public FileSystemDecorator {
public:
    ForwardingFileSystem() : FileSystemDecorator(*real) {}

    /// Copies are made through CopyOver at their commit, so that a test's CopyOver meets them;
    /// those that take a digest by the real file system, which alone can take it.
    std::unique_ptr<PendingCopy> StartCopy(const std::string& from, const std::string& to,
                                           CopyDigest digest) override {
        if (digest == CopyDigest::kTake) return FileSystemDecorator::StartCopy(from, to, digest);
        return FileSystem::StartCopy(from, to, digest);
    }
    std::uint32_t LastError() const override { return injectedError != 0 ? injectedError : real->LastError(); }

    std::uint32_t injectedError = 0;  // reported by LastError() once a test has set it
};

}  // namespace vormlift::testing
