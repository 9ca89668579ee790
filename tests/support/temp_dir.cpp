/*
 * Gives each test its own scratch directory under the system temporary directory, with helpers
 * that write, read and test files by names relative to it. The whole tree is removed on
 * destruction, and paths go through u8path so UTF-8 names survive.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/path_style.h"

namespace fs = std::filesystem;

namespace vormlift::testing {

namespace {
fs::path FromUtf8(const std::string& path) { return fs::u8path(path); }
}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path directory =
        fs::temp_directory_path() / ("vormlift-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(directory);
    m_path = directory.u8string() + kPathSeparator;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner rights are first added back to the top directory, and every error code is swallowed,
    // so a test that locked it neither blocks removal nor makes the destructor throw.
    fs::permissions(FromUtf8(m_path), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FromUtf8(m_path), ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = m_path + name;
    fs::create_directories(FromUtf8(path).parent_path());
    std::ofstream(FromUtf8(path), std::ios::binary) << bytes;
    return path;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream file(FromUtf8(m_path + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool TempDir::Contains(const std::string& name) const { return fs::exists(FromUtf8(m_path + name)); }

}  // namespace vormlift::testing
