#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_lock.h"

namespace vormlift::testing {

/// Locks on files known by name: each name stands for a file, several names for one file are
/// its links, and a lock is held on the file, whichever name took it. Unknown names cannot be
/// locked, as a missing file.
class FakeFileLocker : public FileLocker {
public:
    /// Makes `name` a name of the file `file` (a new file, or a link to one named before).
    void Name(const std::string& name, const std::string& file) { names[name] = file; }

    Outcome Lock(const std::string& path, std::unique_ptr<FileLock>& lock) override {
        lock.reset();
        ++attempts;
        const auto named = names.find(path);
        if (named == names.end()) return Outcome::kUnlockable;
        if (!held.insert(named->second).second) return Outcome::kBusy;
        lock = std::make_unique<Held>(*this, named->second);
        return Outcome::kHeld;
    }

    std::map<std::string, std::string> names;  ///< name -> the file it names
    std::set<std::string> held;                ///< the files some holder has locked now
    int attempts = 0;

private:
    class Held : public FileLock {
    public:
        Held(FakeFileLocker& locker, std::string file) : m_locker(locker), m_file(std::move(file)) {}
        ~Held() override { m_locker.held.erase(m_file); }

    private:
        FakeFileLocker& m_locker;
        std::string m_file;
    };
};

}  // namespace vormlift::testing
