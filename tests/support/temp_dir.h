#pragma once

#include <string>

namespace vormlift::testing {

/// A fresh directory under the system's temporary directory, removed with everything in it
/// when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The directory's path, ending with the platform's separator.
    const std::string& Path() const { return m_path; }

    /// Writes `bytes` to the file `name` inside the directory and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

    /// The bytes of a file inside the directory; empty when it is missing.
    std::string Read(const std::string& name) const;

    bool Contains(const std::string& name) const;

private:
    std::string m_path;
};

}  // namespace vormlift::testing
