/*
 * An in-memory file system for tests: each file, directory and link is a Node in one ordered map
 * keyed by its full path, so a directory's contents are the keys that begin with its path and a
 * separator. A changing operation turns the given path into a key with Key, checks failures
 * scripted with FailOn for that operation and key, checks the shape of the tree, and only then
 * asks ChangeFails, which numbers successful changes and can refuse a chosen one. A change that
 * gets through is recorded in `log`. Output files gather bytes and store them only at Commit,
 * input files read a shared snapshot of the content, and Resolve follows links. Serials from one
 * process-wide counter give every node an identity that a rewrite replaces.
 */
#include "fakes/fake_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "fakes/memory_input_file.h"
#include "platform/file_digest.h"
#include "platform/path_style.h"
#include "platform/wildcard.h"

namespace vormlift::testing {

namespace {

// Derived from the separator, so the error codes and the volume parsing in Resolve follow the
// platform being built.
constexpr bool kWindows = kPathSeparator == '\\';

#ifdef _WIN32
// The root every path made by P lies under; Resolve also puts a relative path below it.
const char kRoot[] = "C:\\r";
#else
const char kRoot[] = "/r";
#endif

// The text before the last separator, or empty without one: Parent("/r/w/a.txt") is "/r/w" and
// Parent("/r") is "", which is what ends the climb in AddDirectory.
std::string Parent(const std::string& path) {
    const auto last = path.rfind(kPathSeparator);
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

// The last part, or the whole path when it holds no separator.
std::string NameOf(const std::string& path) {
    const auto last = path.rfind(kPathSeparator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

// Each byte goes through unsigned char before tolower, since a negative char value other than EOF
// is undefined behaviour for tolower.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// As the platform decides it from what SetTimesAndAttributes was given (see OutputFile).
bool StampedReadOnly(const Stamp& stamp) {
    // With a Unix mode on a non-Windows build, read-only means none of the owner, group or other
    // write bits is set: 0444 & 0222 is 0, read-only; 0644 & 0222 is 0200, writable. Otherwise bit
    // 0x01 of the attributes decides, the bit MakeReadOnly sets and ClearReadOnly clears.
    if (!kWindows && stamp.hasUnixMode) return (stamp.unixMode & 0222) == 0;
    return (stamp.attributes & 0x01) != 0;
}

// A function-local static, so every FakeFileSystem instance draws from one counter; being atomic,
// concurrent increments still give distinct serials.
std::atomic<std::uint64_t>& Serials() {
    static std::atomic<std::uint64_t> serials{0};
    return serials;
}

}  // namespace

std::uint32_t DiskFullError() { return kWindows ? 112u : 28u; }  // ERROR_DISK_FULL, ENOSPC

std::uint32_t NotFoundError() { return 2u; }  // ENOENT, ERROR_FILE_NOT_FOUND
std::uint32_t AccessDeniedError() { return kWindows ? 5u : 13u; }  // ERROR_ACCESS_DENIED, EACCES
std::uint32_t InUseError() { return kWindows ? 32u : 26u; }         // ERROR_SHARING_VIOLATION, ETXTBSY

// Reads the bytes a file had when it was opened; a later change of the file does not reach it.
class FakeFileSystem::FakeInputFile : public InputFile {
public:
    // m_memory views the buffer of m_bytes, which works because m_bytes is declared, and so
    // initialised, before it; the shared pointer keeps those bytes alive after the node is
    // replaced.
    FakeInputFile(std::string path, std::shared_ptr<const std::string> bytes, std::uint64_t size,
                  std::shared_ptr<const std::string> tail, std::optional<std::pair<std::uint64_t, std::uint32_t>> failure,
                  std::function<void(const std::string&, std::uint64_t)> onRead)
        : m_path(std::move(path)),
          m_bytes(std::move(bytes)),
          m_memory(m_bytes->data(), m_bytes->size()),
          m_size(size),
          m_tail(std::move(tail)),
          m_failure(failure),
          m_onRead(std::move(onRead)) {}

    std::uint64_t Size() const override { return m_size; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        // The hook runs before anything else, also for a read that then fails or lies past the
        // end, so a test can watch each offset or change the fake mid-copy.
        if (m_onRead) m_onRead(m_path, offset);
        // Only a read starting exactly at the scripted offset fails; reads at any other offset go
        // on.
        if (m_failure && m_failure->first == offset) throw FileError(m_path, m_failure->second);
        if (offset >= m_size) return 0;
        // Clamped to the logical size, which for a sparse file can exceed the stored bytes.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
        const std::size_t read = m_memory.ReadAt(offset, buffer, n);
        // The stored bytes may run out before n; the rest is zero-filled. Content "ab" with size
        // 10, read at 0 for 10: read is 2 and 8 zeros follow.
        std::memset(static_cast<char*>(buffer) + read, 0, n - read);  // the sparse part
        // The tail fills the last tail.size() bytes of the logical size. Size 10 with tail "xy":
        // tailStart is 8; a read at 5 for 5 gives n 5, to 10, from 8, so tail bytes 0 and 1 land
        // at buffer offsets 3 and 4.
        if (m_tail && !m_tail->empty()) {
            // The tail's bytes that fall into [offset, offset + n).
            const std::uint64_t tailStart = m_size - m_tail->size();
            const std::uint64_t from = std::max(offset, tailStart);
            const std::uint64_t to = offset + n;
            if (from < to) {
                std::memcpy(static_cast<char*>(buffer) + (from - offset), m_tail->data() + (from - tailStart),
                            static_cast<std::size_t>(to - from));
            }
        }
        // n rather than read, so the zero-filled part counts as read.
        return n;
    }

private:
    std::string m_path;
    std::shared_ptr<const std::string> m_bytes;
    MemoryInputFile m_memory;
    std::uint64_t m_size;
    std::shared_ptr<const std::string> m_tail;
    std::optional<std::pair<std::uint64_t, std::uint32_t>> m_failure;
    std::function<void(const std::string&, std::uint64_t)> m_onRead;
};

// Collects the bytes and stores them in the fake only at Commit.
class FakeFileSystem::FakeOutputFile : public OutputFile {
public:
    // The count of open outputs lives in the fake for as long as this object does; the destructor
    // takes it back.
    FakeOutputFile(FakeFileSystem& files, std::string path) : m_files(files), m_path(std::move(path)) {
        ++m_files.m_openOutputs;
    }
    ~FakeOutputFile() override { --m_files.m_openOutputs; }

    // The limit applies to all bytes collected so far, so a write that would cross it fails whole
    // and appends nothing: limit 5, 3 held, writing 3 gives 6 > 5 and disk full.
    bool Write(const void* data, std::size_t size) override {
        if (m_files.Fails("append", m_path)) return Failed(m_files.LastError());
        const auto& limit = m_files.m_fileSizeLimit;
        if (limit && m_content.size() + size > *limit) return Failed(DiskFullError());
        m_content.append(static_cast<const char*>(data), size);
        return true;
    }
    // The stamp is recorded in `stamps` before the scripted "stamp" failure is checked, so a test
    // sees what was given even when the call fails; the mutex is the one Record and ChangeFails
    // take.
    bool SetTimesAndAttributes(std::int64_t time, std::uint32_t attributes, bool hasUnixMode,
                               std::uint32_t unixMode) override {
        m_stamp = Stamp{time, attributes, hasUnixMode, unixMode};
        {
            std::lock_guard<std::mutex> lock(m_files.m_recordMutex);
            m_files.stamps[m_path] = m_stamp;
        }
        if (m_files.Fails("stamp", m_path)) return Failed(m_files.LastError());
        return true;
    }
    // Order of refusals: the scripted "commit" failure, then the counted change, then a directory
    // at the path; only then are the bytes stored.
    bool Commit() override {
        if (m_files.Fails("commit", m_path)) return Failed(m_files.LastError());
        if (m_files.ChangeFails()) return Failed(m_files.LastError());
        // Neither platform renames or links a file over a directory.
        if (m_files.IsDirectory(m_path)) return Failed(AccessDeniedError());
        // Store makes a fresh node with a new serial, so Identify sees the file as changed.
        m_files.Store(m_path, std::move(m_content), m_stamp);
        return true;
    }
    std::uint32_t Error() const override { return m_error; }

private:
    // Keeps the code for Error() and returns false, so each check can end with `return
    // Failed(...)`.
    bool Failed(std::uint32_t code) {
        m_error = code;
        return false;
    }
    FakeFileSystem& m_files;
    std::string m_path, m_content;
    Stamp m_stamp;
    std::uint32_t m_error = 0;
};

// On a POSIX build P("w/src/") becomes "/r/w/src/" and loses the trailing separator, giving
// "/r/w/src"; P("") gives "/r". On Windows the slashes turn into backslashes below "C:\r".
std::string FakeFileSystem::P(const std::string& relative) {
    std::string path = std::string(kRoot) + "/" + relative;
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

// The size comes from the content, which AddSparseFile may raise; the serial is pre-incremented,
// so the first node gets 1 and 0 is never used.
FakeFileSystem::Node FakeFileSystem::MakeNode(Node::Kind kind, std::string content) {
    std::atomic<std::uint64_t>& serials = Serials();
    Node node;
    node.kind = kind;
    node.serial = ++serials;
    node.size = content.size();
    node.content = std::make_shared<const std::string>(std::move(content));
    return node;
}

// Missing parents are made first; any node already at the path, a directory included, is replaced
// by a fresh file.
void FakeFileSystem::AddFile(const std::string& path, const std::string& content) {
    AddDirectory(Parent(Key(path)));
    m_nodes[Key(path)] = MakeNode(Node::kFile, content);
}

// The logical size is never less than content plus tail, so the tail cannot reach back into the
// content: content "ab", tail "z", size 2 gives size 3.
void FakeFileSystem::AddSparseFile(const std::string& path, const std::string& content, std::uint64_t size,
                                   const std::string& tail) {
    AddFile(path, content);
    Node& node = m_nodes[Key(path)];
    node.size = std::max<std::uint64_t>(size, content.size() + tail.size());
    node.tail = std::make_shared<const std::string>(tail);
}

// Climbs from the path through its ancestors, adding each missing one as a directory and leaving
// existing nodes as they are; it stops at a part without a separator. "/r/w/src" adds "/r/w/src",
// "/r/w" and "/r"; on Windows the climb ends at "C:".
void FakeFileSystem::AddDirectory(const std::string& path) {
    for (std::string at = Key(path); !at.empty() && at.find(kPathSeparator) != std::string::npos; at = Parent(at)) {
        if (!m_nodes.count(at)) m_nodes[at] = MakeNode(Node::kDirectory, "");
    }
}

// The content holds the target path, which Resolve follows; linkToDirectory makes Find report the
// link as a directory as well.
void FakeFileSystem::AddLink(const std::string& path, const std::string& target, bool toDirectory) {
    AddDirectory(Parent(Key(path)));
    Node node = MakeNode(Node::kLink, target);
    node.linkToDirectory = toDirectory;
    m_nodes[Key(path)] = node;
}

// at() throws std::out_of_range for a path with no node.
void FakeFileSystem::MakeReadOnly(const std::string& path) { m_nodes.at(Key(path)).stamp.attributes |= 0x01; }

// The file is rebuilt as a new node, with a new serial, from the old bytes plus the new, keeping
// the old stamp; a missing file starts empty with a default stamp. No scripted failure is checked
// and nothing goes to `log`.
bool FakeFileSystem::AppendToFile(const std::string& given, const std::string& bytes) {
    const std::string path = Key(given);
    if (!ParentIsDirectory(path)) return Fail(NotFoundError());
    if (ChangeFails()) return false;
    const Node* node = Lookup(path);
    if (node != nullptr && node->kind != Node::kFile) return Fail(AccessDeniedError());
    const Stamp stamp = node == nullptr ? Stamp{} : node->stamp;
    m_nodes[path] = MakeNode(Node::kFile, (node == nullptr ? std::string() : *node->content) + bytes);
    m_nodes[path].stamp = stamp;
    return true;
}

// Counted from the changes made so far: n = 1 fails the very next change. With andAllAfter that
// change and each later one fail.
void FakeFileSystem::FailChange(int n, std::uint32_t code, bool andAllAfter) {
    m_failingChange = m_changes + n;
    m_failAfter = andAllAfter;
    m_changeError = code;
}

// Only a change that passes advances m_changes, so a refused change does not use up its number.
// Example: 4 changes made, FailChange(2) aims at 6; the next change is 5 and passes, the one after
// is 6 and fails, and without andAllAfter the trigger is then cleared, so the retry is 6 again and
// passes.
bool FakeFileSystem::ChangeFails() {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    const int number = m_changes + 1;
    if (m_failingChange != 0 && (number == m_failingChange || (m_failAfter && number > m_failingChange))) {
        m_lastError = m_changeError;
        if (!m_failAfter) m_failingChange = 0;
        return true;
    }
    m_changes = number;
    return false;
}

// Keyed by the operation's name, as passed to Fails, and the path's key, so with case ignored a
// path in another case still matches; a later call for the same pair replaces the code, and the
// failure stays until StopFailing.
void FakeFileSystem::FailOn(const std::string& operation, const std::string& path, std::uint32_t code) {
    m_failures[{operation, Key(path)}] = code;
}

void FakeFileSystem::StopFailing(const std::string& operation, const std::string& path) {
    m_failures.erase({operation, Key(path)});
}

// One failing offset per file; the file's input then throws FileError when read from exactly
// there.
void FakeFileSystem::FailReadAt(const std::string& path, std::uint64_t offset, std::uint32_t code) {
    m_readFailures[Key(path)] = {offset, code};
}

bool FakeFileSystem::IsFile(const std::string& path) const {
    const Node* node = Lookup(Key(path));
    return node != nullptr && node->kind == Node::kFile;
}

bool FakeFileSystem::IsDirectory(const std::string& path) const {
    const Node* node = Lookup(Key(path));
    return node != nullptr && node->kind == Node::kDirectory;
}

// For a link this is its target path and for a directory an empty string; only a missing path
// throws.
std::string FakeFileSystem::Content(const std::string& path) const {
    const Node* node = Lookup(Key(path));
    if (node == nullptr) throw std::logic_error("no such file: " + path);
    return *node->content;
}

// 0 for a missing path, as Attributes below.
std::int64_t FakeFileSystem::ModificationTime(const std::string& path) const {
    const Node* node = Lookup(Key(path));
    return node == nullptr ? 0 : node->stamp.time;
}

std::uint32_t FakeFileSystem::Attributes(const std::string& path) const {
    const Node* node = Lookup(Key(path));
    return node == nullptr ? 0 : node->stamp.attributes;
}

// Every depth below the directory, not the directory itself, in the map's key order; directories
// end with "/", links never do, also links to directories.
std::vector<std::string> FakeFileSystem::Listing(const std::string& directory) const {
    std::vector<std::string> paths;
    const std::string prefix = Key(directory) + kPathSeparator;
    for (const auto& [path, node] : m_nodes) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        std::string relative = path.substr(prefix.size());
        std::replace(relative.begin(), relative.end(), kPathSeparator, '/');
        paths.push_back(relative + (node.kind == Node::kDirectory ? "/" : ""));
    }
    return paths;
}

// Without ignoring case the key is the path, with '/' turned into '\' on Windows.
std::string FakeFileSystem::Key(const std::string& path) const {
    std::string key = path;
    if (kWindows) std::replace(key.begin(), key.end(), '/', '\\');
    if (!m_ignoreCase || key.empty()) return key;
    // Part by part: a part that exists in another case takes that case.
    std::string kept;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find(kPathSeparator, start);
        if (end == std::string::npos) end = key.size();
        std::string next = kept + (start == 0 ? "" : std::string(1, kPathSeparator)) + key.substr(start, end - start);
        if (start != 0 && Lookup(next) == nullptr) {
            // A linear scan of all nodes for each part that is not found as given.
            for (const auto& entry : m_nodes) {
                if (Parent(entry.first) == kept && SameIgnoringCase(NameOf(entry.first), NameOf(next))) {
                    next = entry.first;
                    break;
                }
            }
        }
        kept = next;
        start = end + 1;
    }
    return kept;
}

// An exact match on the key: no case folding and no links followed, so callers pass keys.
const FakeFileSystem::Node* FakeFileSystem::Lookup(const std::string& path) const {
    const auto found = m_nodes.find(path);
    return found == m_nodes.end() ? nullptr : &found->second;
}

// Fail always returns false, so the expression is true exactly when a failure is scripted, and
// then m_lastError holds its code.
bool FakeFileSystem::Fails(const std::string& operation, const std::string& path) {
    const auto found = m_failures.find({operation, path});
    return found != m_failures.end() && !Fail(found->second);
}

bool FakeFileSystem::Fail(std::uint32_t code) {
    m_lastError = code;
    return false;
}

// A link is not a directory here, so a parent is never followed through a link.
bool FakeFileSystem::ParentIsDirectory(const std::string& path) const {
    const Node* parent = Lookup(Parent(path));
    return parent != nullptr && parent->kind == Node::kDirectory;
}

// All records share m_recordMutex with ChangeFails and the stamp record, so calls from several
// threads do not interleave within a vector.
void FakeFileSystem::Record(std::vector<std::string>& records, const std::string& line) {
    std::lock_guard<std::mutex> lock(m_recordMutex);
    records.push_back(line);
}

// Replaces whatever is at the path with a fresh file and writes the "commit" line to `log`.
void FakeFileSystem::Store(const std::string& path, std::string content, const Stamp& stamp) {
    Node node = MakeNode(Node::kFile, std::move(content));
    node.stamp = stamp;
    m_nodes[path] = node;
    Record(log, "commit " + path);
}

// An empty pattern or one ending in a separator gives an empty result with no root. Otherwise root
// is the directory with a separator, and entries carry the names relative to it.
SearchResult FakeFileSystem::Find(const std::string& searched) {
    const std::string pattern = Key(searched);
    SearchResult result;
    if (pattern.empty() || pattern.back() == kPathSeparator) return result;
    const std::string directory = Parent(pattern);
    const std::string name = NameOf(pattern);
    result.root = directory + kPathSeparator;
    // A link reports isLink, and isDirectory too when it points at a directory; only plain files
    // report a size.
    const auto describe = [](const std::string& entryName, const Node& node) {
        FoundEntry entry{entryName};
        entry.isLink = node.kind == Node::kLink;
        entry.isDirectory = node.kind == Node::kDirectory || (entry.isLink && node.linkToDirectory);
        if (node.kind == Node::kFile) entry.size = node.size;
        return entry;
    };
    // Without wildcards at most one entry comes back, named as it was asked for.
    if (!HasWildcards(name)) {
        // As a real search does, "." and ".." and links are followed on the way to the last part.
        const Node* node = Lookup(pattern);
        // "." or ".." is resolved as a whole path; other names are looked up in their directory
        // resolved through links, so "w/src/link/kept.txt" finds the file under "w/elsewhere".
        if (node == nullptr && (name == "." || name == "..")) node = Lookup(Resolve(pattern, 0));
        if (node == nullptr && !directory.empty()) node = Lookup(Resolve(directory, 0) + kPathSeparator + name);
        if (node != nullptr) result.entries.push_back(describe(name, *node));
        return result;
    }
    // A wildcard search lists the directory itself, or its resolved target when it is not a
    // directory, such as a link; a listing failure scripted as "list" comes back in result.error.
    const std::string listed = IsDirectory(directory) || directory.empty() ? directory : Resolve(directory, 0);
    if (!IsDirectory(listed)) return result;
    if (Fails("list", listed)) {
        result.error = m_lastError;
        return result;
    }
    // "." and ".." come first, and only when the pattern matches them.
    for (const char* dots : {".", ".."}) {
        if (MatchesWildcard(name, dots)) result.entries.push_back(FoundEntry{dots, true, false});
    }
    // Direct children only, in the map's key order.
    for (const auto& [path, node] : m_nodes) {
        if (Parent(path) == listed && MatchesWildcard(name, NameOf(path)))
            result.entries.push_back(describe(NameOf(path), node));
    }
    return result;
}

// Both go through Transfer with the operation's name, which is also what FailOn and `log` use;
// only a move takes a directory.
bool FakeFileSystem::CopyOver(const std::string& from, const std::string& to) { return Transfer("copy", from, to); }

bool FakeFileSystem::MoveOver(const std::string& from, const std::string& to) { return Transfer("move", from, to); }

// Prepare reads and digests the source; Commit copies it and then gives the target the bytes that
// were read, so a change to the source in between does not reach the copy. Any error stays in
// m_error, and Commit does nothing once Prepare has failed.
class FakeFileSystem::FakeDigestCopy : public PendingCopy {
public:
    FakeDigestCopy(FakeFileSystem& files, std::string from, std::string to)
        : m_files(files), m_from(std::move(from)), m_to(std::move(to)) {}
    // noexcept, so errors are caught and kept: a FileError with its own code, any other
    // std::exception as kInvalidArgumentError.
    void Prepare() noexcept override {
        try {
            const Node* node = m_files.Lookup(m_files.Key(m_from));
            // A link is neither read nor digested: m_read stays null, Commit copies the link node
            // as it is, and Digest gives nullopt.
            if (node != nullptr && node->kind == Node::kLink) return;  // copied as a link: no bytes of its own
            const std::unique_ptr<InputFile> in = m_files.OpenForReading(m_from);
            if (!in) {
                m_error = m_files.LastError();
                return;
            }
            // The same shared bytes the input file reads; the node exists, since OpenForReading
            // returned a file.
            m_read = m_files.Lookup(m_files.Key(m_from))->content;
            m_digest = DigestOfFile(*in);
        } catch (const FileError& failure) {
            m_error = failure.Code();
        } catch (const std::exception&) {
            m_error = kInvalidArgumentError;
        }
    }
    bool Commit() override {
        if (m_error != 0) return false;
        if (!m_files.Transfer("copy", m_from, m_to)) {
            m_error = m_files.LastError();
            return false;
        }
        // Transfer copied the node as it is now; the content pointer is replaced by the one
        // captured in Prepare.
        if (m_read) m_files.m_nodes[m_files.Key(m_to)].content = m_read;  // the bytes read, not those there now
        return true;
    }
    std::uint32_t Error() const override { return m_error; }
    // nullopt after an error and also when nothing was digested.
    std::optional<Sha256::Digest> Digest() const override { return m_error == 0 ? m_digest : std::nullopt; }

private:
    FakeFileSystem& m_files;
    std::string m_from;
    std::string m_to;
    std::shared_ptr<const std::string> m_read;
    std::optional<Sha256::Digest> m_digest;
    std::uint32_t m_error = 0;
};

// Only CopyDigest::kTake uses the fake's own copy; the other modes go to the base
// FileSystem::StartCopy.
std::unique_ptr<PendingCopy> FakeFileSystem::StartCopy(const std::string& from, const std::string& to,
                                                       CopyDigest digest) {
    if (digest == CopyDigest::kTake) return std::make_unique<FakeDigestCopy>(*this, from, to);
    return FileSystem::StartCopy(from, to, digest);
}

// Refusals in order: a failure scripted on the source, a directory move handed to MoveDirectory, a
// missing source or a directory to copy as not found, a target whose parent is not a directory as
// not found, a target that is a directory or read-only as access denied, then the counted change.
// An existing writable file at the target is replaced.
bool FakeFileSystem::Transfer(const std::string& operation, const std::string& source, const std::string& target) {
    const std::string from = Key(source), to = Key(target);
    if (Fails(operation, from)) return false;
    const Node* found = Lookup(from);
    if (found != nullptr && found->kind == Node::kDirectory && operation == "move") return MoveDirectory(from, to);
    if (found == nullptr || found->kind == Node::kDirectory) return Fail(NotFoundError());
    if (!ParentIsDirectory(to)) return Fail(NotFoundError());
    if (IsDirectory(to) || IsReadOnly(to)) return Fail(AccessDeniedError());
    if (ChangeFails()) return false;
    Node node = *found;
    // A move takes the node away from its old key; a copy keeps the source and gets a serial of
    // its own.
    if (operation == "move") {
        m_nodes.erase(from);
    } else {
        node.serial = ++Serials();  // a copy is a file of its own
    }
    m_nodes[to] = node;
    // "move <from> -> <to>" here and in MoveDirectory is the line the tests count to tell a single
    // rename from a walk.
    Record(log, operation + " " + from + " -> " + to);
    return true;
}

// All nodes at or under `from` are re-keyed below `to`: moving "/r/w/src" to "/r/w/out/new" makes
// "/r/w/src/sub/b.txt" into "/r/w/out/new/sub/b.txt". Collecting into `moved` first keeps the
// erasing iteration apart from the inserts.
bool FakeFileSystem::MoveDirectory(const std::string& from, const std::string& to) {
    // As a rename does: onto nothing, beside an existing parent, never into itself.
    if (Lookup(to) != nullptr) return Fail(AccessDeniedError());
    if (!ParentIsDirectory(to)) return Fail(NotFoundError());
    const std::string inside = from + kPathSeparator;
    // The separator in `inside` keeps "/r/w/srcx" from counting as inside "/r/w/src"; "/r/w/src/x"
    // is inside and refused.
    if (to.compare(0, inside.size(), inside) == 0) return Fail(kWindows ? 87u : 22u);  // invalid argument
    // A file inside that cannot be moved (in use, as Windows keeps it) holds its directory too.
    for (const auto& [failure, code] : m_failures) {
        if (failure.first == "move" && failure.second.compare(0, inside.size(), inside) == 0) return Fail(code);
    }
    if (ChangeFails()) return false;
    std::map<std::string, Node> moved;
    for (auto entry = m_nodes.begin(); entry != m_nodes.end();) {
        if (entry->first == from || entry->first.compare(0, inside.size(), inside) == 0) {
            moved[to + entry->first.substr(from.size())] = entry->second;
            entry = m_nodes.erase(entry);
        } else {
            ++entry;
        }
    }
    m_nodes.insert(moved.begin(), moved.end());
    Record(log, "move " + from + " -> " + to);
    return true;
}

// Files and links only: a directory or a read-only file is refused as access denied, a missing
// path as not found.
bool FakeFileSystem::RemoveFile(const std::string& given) {
    const std::string path = Key(given);
    if (Fails("remove", path)) return false;
    const Node* node = Lookup(path);
    if (node == nullptr) return Fail(NotFoundError());
    if (node->kind == Node::kDirectory || IsReadOnly(path)) return Fail(AccessDeniedError());
    if (ChangeFails()) return false;
    m_nodes.erase(path);
    Record(log, "remove " + path);
    return true;
}

// Every call goes into `attempts` with the path as given, before any check, also when it then
// fails. Parents are not made: the parent must already be a directory, and an existing node of any
// kind is refused.
bool FakeFileSystem::MakeDirectory(const std::string& given) {
    Record(attempts, "mkdir " + given);
    const std::string path = Key(given);
    if (Fails("mkdir", path)) return false;
    if (Lookup(path) != nullptr) return Fail(AccessDeniedError());
    if (!ParentIsDirectory(path)) return Fail(NotFoundError());
    if (ChangeFails()) return false;
    m_nodes[path] = MakeNode(Node::kDirectory, "");
    Record(log, "mkdir " + path);
    return true;
}

// The directory counts as not empty when the first key after its own in the map's order lies
// inside it.
bool FakeFileSystem::RemoveEmptyDirectory(const std::string& given) {
    const std::string path = Key(given);
    if (Fails("rmdir", path)) return false;
    if (!IsDirectory(path)) return Fail(NotFoundError());
    const std::string prefix = path + kPathSeparator;
    const auto next = m_nodes.upper_bound(path);
    if (next != m_nodes.end() && next->first.compare(0, prefix.size(), prefix) == 0)
        return Fail(kWindows ? 145u : 39u);  // ERROR_DIR_NOT_EMPTY, ENOTEMPTY
    if (ChangeFails()) return false;
    m_nodes.erase(path);
    Record(log, "rmdir " + path);
    return true;
}

// The node is replaced by a fresh file with a default stamp, so a read-only mark there is dropped.
bool FakeFileSystem::WriteWholeFile(const std::string& given, const void* data, std::size_t size) {
    const std::string path = Key(given);
    if (Fails("write", path)) return false;
    if (!ParentIsDirectory(path)) return Fail(NotFoundError());
    if (ChangeFails()) return false;
    m_nodes[path] = MakeNode(Node::kFile, std::string(static_cast<const char*>(data), size));
    Record(log, "write " + path);
    return true;
}

// Only files can be read-only; links and directories never are.
bool FakeFileSystem::IsReadOnly(const std::string& path) {
    const Node* node = Lookup(Key(path));
    return node != nullptr && node->kind == Node::kFile && StampedReadOnly(node->stamp);
}

// Clears bit 0x01 and, when a mode is kept, adds the owner write bit 0200, so StampedReadOnly
// gives false on either branch. A counted change, logged as "writable".
bool FakeFileSystem::ClearReadOnly(const std::string& given) {
    const std::string path = Key(given);
    const auto found = m_nodes.find(path);
    if (found == m_nodes.end()) return Fail(NotFoundError());
    if (ChangeFails()) return false;
    Stamp& stamp = found->second.stamp;
    stamp.attributes &= ~0x01u;
    if (stamp.hasUnixMode) stamp.unixMode |= 0200;
    Record(log, "writable " + path);
    return true;
}

// Every call goes into `attempts` first. A missing parent fails as not found; a directory or
// read-only file at the path fails as access denied; nothing is stored until the output commits.
std::unique_ptr<OutputFile> FakeFileSystem::CreateOutputFile(const std::string& given) {
    Record(attempts, "create " + given);
    const std::string path = Key(given);
    if (Fails("create", path)) return nullptr;
    const Node* existing = Lookup(path);
    const bool refused = existing != nullptr && (existing->kind == Node::kDirectory || StampedReadOnly(existing->stamp));
    if (!ParentIsDirectory(path) || refused) {
        Fail(ParentIsDirectory(path) ? AccessDeniedError() : NotFoundError());
        return nullptr;
    }
    return std::make_unique<FakeOutputFile>(*this, path);
}

// Only plain files open; a link or a directory fails as not found. The input gets the path as
// given, for its errors and the onRead hook, and the shared bytes, so later writes do not reach
// it.
std::unique_ptr<InputFile> FakeFileSystem::OpenForReading(const std::string& given) {
    const std::string path = Key(given);
    if (Fails("read", path)) return nullptr;
    const Node* node = Lookup(path);
    if (node == nullptr || node->kind != Node::kFile) {
        Fail(NotFoundError());
        return nullptr;
    }
    std::optional<std::pair<std::uint64_t, std::uint32_t>> failure;
    const auto failing = m_readFailures.find(path);
    if (failing != m_readFailures.end()) failure = failing->second;
    return std::make_unique<FakeInputFile>(given, node->content, node->size, node->tail, failure, onRead);
}

// An empty string when "realpath" is scripted to fail for the path.
std::string FakeFileSystem::RealPath(const std::string& path) {
    if (Fails("realpath", Key(path))) return std::string();
    return Resolve(Key(path), 0);
}

// Walks the path part by part from its volume, skipping empty parts and ".", so "a//./b" reads as
// "a/b". A relative path is put below the fake's root first.
std::string FakeFileSystem::Resolve(std::string path, int depth) const {
    // The volume part: "/" here, "C:\" or "\\server\share\" on Windows, where '/' separates too.
    if (kWindows) std::replace(path.begin(), path.end(), '/', '\\');
    const std::string separator(1, kPathSeparator);
    std::string volume = separator;
    std::string rest = path;
    if (kWindows && path.compare(0, 2, "\\\\") == 0) {
        std::size_t end = path.find('\\', 2);
        if (end != std::string::npos) end = path.find('\\', end + 1);
        if (end == std::string::npos) end = path.size();
        volume = path.substr(0, end) + separator;
        rest = path.substr(end);
    } else if (kWindows && path.size() >= 2 && path[1] == ':') {
        volume = path.substr(0, 2) + separator;
        rest = path.substr(2);
    } else if (path.empty() || path.front() != kPathSeparator) {
        return Resolve(P("") + separator + path, depth);
    }
    std::string real = volume;  // ends with a separator only while it is the volume itself
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(kPathSeparator, start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." drops the last part but never the volume: with volume "/", "/r/w" becomes "/r",
            // and "/r" becomes "/" because the cut is at max(0, 1).
            if (real.size() > volume.size()) real.erase(std::max(real.rfind(kPathSeparator), volume.size()));
            if (real.size() < volume.size()) real = volume;
            continue;
        }
        // The volume already ends with a separator, so one is added only after the first part.
        real += (real.size() > volume.size() ? separator : "") + part;
        const Node* node = Lookup(real);
        // On a link the walk restarts from its target with the rest of the path:
        // "/r/w/src/link/kept.txt" goes on as "/r/w/elsewhere/kept.txt". Past 40 links the
        // remaining ones are kept as plain parts, which ends loops of links.
        if (node != nullptr && node->kind == Node::kLink && depth < 40) {
            // Go on from the link's target with what is left of the path.
            const std::string left = start <= rest.size() ? rest.substr(start) : std::string();
            return Resolve(*node->content + separator + left, depth + 1);
        }
    }
    return real;
}

// The path is ignored; m_freeSpace may itself be empty.
std::optional<std::uint64_t> FakeFileSystem::FreeSpace(const std::string&) { return m_freeSpace; }

// The volume is always 1 and the index is the node's serial. Each write makes a new node with a
// higher serial, so using it as the time makes two identities differ after any change; directories
// get neither size nor time.
std::optional<EntryIdentity> FakeFileSystem::Identify(const std::string& path) {
    const auto found = m_nodes.find(Key(path));
    if (found == m_nodes.end()) {
        Fail(NotFoundError());
        return std::nullopt;
    }
    const Node& node = found->second;
    EntryIdentity identity;
    identity.volume = 1;
    identity.index = node.serial;
    identity.isDirectory = node.kind == Node::kDirectory;
    if (!identity.isDirectory) {
        identity.size = node.size;
        identity.modified = static_cast<std::int64_t>(node.serial);  // every change makes a new node
    }
    return identity;
}

// The sync is recorded before the scripted "sync" failure is checked, so failed ones show in
// `syncs` too.
bool FakeFileSystem::SyncVolume(const std::string& path) {
    Record(syncs, Key(path));
    return !Fails("sync", Key(path));
}

// The path below the root, ending with a separator.
std::string FakeFileSystem::TemporaryDirectory() { return P("tmp") + kPathSeparator; }

}  // namespace vormlift::testing
