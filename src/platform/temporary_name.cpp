/*
 * Builds and recognises the dot-prefixed names under which files are written, or kept as backups,
 * beside their final names. Each name carries the process id, a six-character token that
 * ProcessToken draws once per process, and a serial from a counter that both name kinds share, so
 * no name repeats within a process. WriterOfTemporaryName parses a name back into its writer, and
 * IsTemporaryNameOfRun builds on it. SweptDirectories records under a mutex which directories have
 * been looked at.
 */
#include "platform/temporary_name.h"

#include <atomic>
#include <chrono>
#include <random>

#include "platform/path_style.h"

namespace vormlift {

namespace {

const char kMarker[] = ".vormlift-";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kTokenLength = 6;
constexpr std::size_t kLongestName = 255;  // NAME_MAX of the common Linux file systems; Windows counts
                                           // UTF-16 units, never more than the UTF-8 bytes
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string Base36(std::uint64_t value) {
    std::string text;
    do {
        // Each digit is put in front: 71 gives 'z' (71 % 36 = 35), then '1', so "1z". A value of 0
        // gives "0", because the loop runs once.
        text.insert(text.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return text;
}

// "." + name + suffix, with the name cut so that the whole fits in kLongestName bytes.
std::string DotNameWith(const std::string& name, const std::string& suffix) {
    std::string kept = name;
    if (1 + kept.size() + suffix.size() > kLongestName) {
        // With the suffix ".vormlift-4711-k3x9qa0" (22 bytes), a 300-byte name keeps 255 - 1 - 22
        // = 232 bytes. If byte 232, the first one cut, is a continuation byte (10xxxxxx), the cut
        // moves back to the start of that character.
        std::size_t length = kLongestName - 1 - suffix.size();
        // Never half a UTF-8 character: the name must still convert to UTF-16 on Windows.
        while (length > 0 && (static_cast<unsigned char>(kept[length]) & 0xC0) == 0x80) --length;
        kept.resize(length);
    }
    return "." + kept + suffix;
}

std::string Serial() {
    static std::atomic<std::uint64_t> serial{0};
    return Base36(serial.fetch_add(1));
}

}  // namespace

// Drawn once per process: it tells this process's files from those of an earlier process that
// had the same id.
const std::string& ProcessToken() {
    static const std::string token = [] {
        // The clock alone seeds the generator when random_device throws; otherwise two of its
        // draws are mixed in.
        std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {
            // the clock alone
        }
        std::mt19937_64 generator(seed);
        std::string text;
        for (std::size_t i = 0; i < kTokenLength; ++i) text += kDigits[generator() % 36];
        return text;
    }();
    return token;
}

namespace {

bool IsDecimal(const std::string& text) {
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool IsBase36(const std::string& text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

std::string TemporaryNameFor(const std::string& name, std::uint32_t processId) {
    return DotNameWith(name, kMarker + std::to_string(processId) + "-" + ProcessToken() + Serial());
}

std::string BackupNameFor(const std::string& name, std::uint32_t processId) {
    return DotNameWith(name, kMarker + std::string("backup-") + std::to_string(processId) + "-" + ProcessToken() +
                                 Serial());
}

bool IsTemporaryNameOfRun(const std::string& name, std::uint32_t processId, const std::string& token) {
    const std::string mark = kMarker + std::to_string(processId) + "-" + token;
    const auto at = name.rfind(mark);
    // The name must start with '.', hold the run's mark after its first character, parse as
    // temporary, and have only base-36 serial characters after the mark. For example,
    // ".app.cfg.vormlift-4711-k3x9qa1" matches id 4711 and token "k3x9qa".
    return name.size() > 1 && name[0] == '.' && at != std::string::npos && at > 0 &&
           WriterOfTemporaryName(name, processId).isTemporary && name.size() > at + mark.size() &&
           name.find_first_not_of(kDigits, at + mark.size()) == std::string::npos;
}

TemporaryNameWriter WriterOfTemporaryName(const std::string& name, std::uint32_t currentProcessId) {
    TemporaryNameWriter writer;
    if (name.size() < 1 + kMarkerLength || name[0] != '.') return writer;
    const auto marker = name.rfind(kMarker);
    if (marker == std::string::npos || marker == 0) return writer;
    const std::string rest = name.substr(marker + kMarkerLength);
    const auto dash = rest.find('-');
    if (dash == std::string::npos) return writer;
    const std::string id = rest.substr(0, dash);
    const std::string tail = rest.substr(dash + 1);
    // The id must be 1 to 10 decimal digits, and the tail must be the token plus at least one
    // serial digit, all in base 36. A backup name fails here: its rest "backup-4711-..." gives the
    // id "backup", so it is never taken for a temporary file.
    if (!IsDecimal(id) || tail.size() <= kTokenLength || !IsBase36(tail)) return writer;
    const unsigned long long value = std::stoull(id);
    // Ten digits can still pass 32 bits, e.g. 4294967296.
    if (value > 0xFFFFFFFFull) return writer;
    writer.isTemporary = true;
    writer.processId = static_cast<std::uint32_t>(value);
    writer.isThisProcess = writer.processId == currentProcessId && tail.compare(0, kTokenLength, ProcessToken()) == 0;
    return writer;
}

bool SweptDirectories::FirstVisit(const std::string& directory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // insert reports true only when the key is new, so of several threads asking about one
    // directory, exactly one gets true.
    return m_directories.insert(Key(directory)).second;
}

void SweptDirectories::Add(const std::string& directory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_directories.insert(Key(directory));
}

// Trailing '/' and kPathSeparator are stripped but a lone separator stays, so "dir//" becomes
// "dir" and "/" stays "/".
std::string SweptDirectories::Key(const std::string& directory) {
    // "dir" and "dir/" are one directory.
    std::string key = directory;
    while (key.size() > 1 && (key.back() == '/' || key.back() == kPathSeparator)) key.pop_back();
    return key;
}

}  // namespace vormlift
