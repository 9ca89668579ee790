#include "fakes/fake_file_system.h"

#include <algorithm>
#include <stdexcept>

#include "platform/path_style.h"
#include "platform/wildcard.h"

namespace vormlift::testing {

namespace {

#ifdef _WIN32
const char kRoot[] = "C:\\r";
#else
const char kRoot[] = "/r";
#endif

std::string Parent(const std::string& path) {
    const auto last = path.rfind(kPathSeparator);
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::string NameOf(const std::string& path) {
    const auto last = path.rfind(kPathSeparator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace

std::uint32_t NotFoundError() { return kPathSeparator == '/' ? 2u : 2u; }  // ENOENT, ERROR_FILE_NOT_FOUND
std::uint32_t AccessDeniedError() { return kPathSeparator == '/' ? 13u : 5u; }  // EACCES, ERROR_ACCESS_DENIED

std::string FakeFileSystem::P(const std::string& relative) {
    std::string path = std::string(kRoot) + "/" + relative;
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

void FakeFileSystem::AddFile(const std::string& path, const std::string& content) {
    AddDirectory(Parent(path));
    m_nodes[path] = Node{Node::kFile, content};
}

void FakeFileSystem::AddDirectory(const std::string& path) {
    for (std::string at = path; !at.empty() && at.find(kPathSeparator) != std::string::npos; at = Parent(at)) {
        if (!m_nodes.count(at)) m_nodes[at] = Node{Node::kDirectory, ""};
    }
}

void FakeFileSystem::AddLink(const std::string& path, const std::string& target, bool toDirectory) {
    AddDirectory(Parent(path));
    Node node{Node::kLink, target};
    node.linkToDirectory = toDirectory;
    m_nodes[path] = node;
}

void FakeFileSystem::FailOn(const std::string& operation, const std::string& path, std::uint32_t code) {
    m_failures[{operation, path}] = code;
}

bool FakeFileSystem::IsFile(const std::string& path) const {
    const Node* node = Lookup(path);
    return node != nullptr && node->kind == Node::kFile;
}

bool FakeFileSystem::IsDirectory(const std::string& path) const {
    const Node* node = Lookup(path);
    return node != nullptr && node->kind == Node::kDirectory;
}

std::string FakeFileSystem::Content(const std::string& path) const {
    const Node* node = Lookup(path);
    if (node == nullptr) throw std::logic_error("no such file: " + path);
    return node->content;
}

std::vector<std::string> FakeFileSystem::Listing(const std::string& directory) const {
    std::vector<std::string> paths;
    const std::string prefix = directory + kPathSeparator;
    for (const auto& [path, node] : m_nodes) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        std::string relative = path.substr(prefix.size());
        std::replace(relative.begin(), relative.end(), kPathSeparator, '/');
        paths.push_back(relative + (node.kind == Node::kDirectory ? "/" : ""));
    }
    return paths;
}

const FakeFileSystem::Node* FakeFileSystem::Lookup(const std::string& path) const {
    const auto found = m_nodes.find(path);
    return found == m_nodes.end() ? nullptr : &found->second;
}

bool FakeFileSystem::Fails(const std::string& operation, const std::string& path) {
    const auto found = m_failures.find({operation, path});
    return found != m_failures.end() && !Fail(found->second);
}

bool FakeFileSystem::Fail(std::uint32_t code) {
    m_lastError = code;
    return false;
}

bool FakeFileSystem::ParentIsDirectory(const std::string& path) const {
    const Node* parent = Lookup(Parent(path));
    return parent != nullptr && parent->kind == Node::kDirectory;
}

SearchResult FakeFileSystem::Find(const std::string& pattern) {
    SearchResult result;
    if (pattern.empty() || pattern.back() == kPathSeparator) return result;
    const std::string directory = Parent(pattern);
    const std::string name = NameOf(pattern);
    result.root = directory + kPathSeparator;
    const auto describe = [](const std::string& entryName, const Node& node) {
        FoundEntry entry{entryName};
        entry.isLink = node.kind == Node::kLink;
        entry.isDirectory = node.kind == Node::kDirectory || (entry.isLink && node.linkToDirectory);
        return entry;
    };
    if (!HasWildcards(name)) {
        // As a real search does, "." and ".." and links are followed on the way to the last part.
        const Node* node = Lookup(pattern);
        if (node == nullptr && (name == "." || name == "..")) node = Lookup(Resolve(pattern, 0));
        if (node == nullptr && !directory.empty()) node = Lookup(Resolve(directory, 0) + kPathSeparator + name);
        if (node != nullptr) result.entries.push_back(describe(name, *node));
        return result;
    }
    const std::string listed = IsDirectory(directory) || directory.empty() ? directory : Resolve(directory, 0);
    if (!IsDirectory(listed)) return result;
    if (Fails("list", listed)) {
        result.error = m_lastError;
        return result;
    }
    for (const char* dots : {".", ".."}) {
        if (MatchesWildcard(name, dots)) result.entries.push_back(FoundEntry{dots, true, false});
    }
    for (const auto& [path, node] : m_nodes) {
        if (Parent(path) == listed && MatchesWildcard(name, NameOf(path)))
            result.entries.push_back(describe(NameOf(path), node));
    }
    return result;
}

bool FakeFileSystem::CopyOver(const std::string& from, const std::string& to) {
    if (Fails("copy", from)) return false;
    const Node* source = Lookup(from);
    if (source == nullptr || source->kind == Node::kDirectory) return Fail(NotFoundError());
    if (!ParentIsDirectory(to)) return Fail(NotFoundError());
    if (IsDirectory(to)) return Fail(AccessDeniedError());
    const Node copy = *source;
    m_nodes[to] = copy;
    log.push_back("copy " + from + " -> " + to);
    return true;
}

bool FakeFileSystem::MoveOver(const std::string& from, const std::string& to) {
    if (Fails("move", from)) return false;
    const Node* source = Lookup(from);
    if (source == nullptr || source->kind == Node::kDirectory) return Fail(NotFoundError());
    if (!ParentIsDirectory(to)) return Fail(NotFoundError());
    if (IsDirectory(to)) return Fail(AccessDeniedError());
    const Node moved = *source;
    m_nodes.erase(from);
    m_nodes[to] = moved;
    log.push_back("move " + from + " -> " + to);
    return true;
}

bool FakeFileSystem::RemoveFile(const std::string& path) {
    if (Fails("remove", path)) return false;
    const Node* node = Lookup(path);
    if (node == nullptr) return Fail(NotFoundError());
    if (node->kind == Node::kDirectory) return Fail(AccessDeniedError());
    m_nodes.erase(path);
    log.push_back("remove " + path);
    return true;
}

bool FakeFileSystem::MakeDirectory(const std::string& path) {
    if (Fails("mkdir", path)) return false;
    if (Lookup(path) != nullptr) return Fail(AccessDeniedError());
    if (!ParentIsDirectory(path)) return Fail(NotFoundError());
    m_nodes[path] = Node{Node::kDirectory, ""};
    log.push_back("mkdir " + path);
    return true;
}

bool FakeFileSystem::RemoveEmptyDirectory(const std::string& path) {
    if (Fails("rmdir", path)) return false;
    if (!IsDirectory(path)) return Fail(NotFoundError());
    const std::string prefix = path + kPathSeparator;
    const auto next = m_nodes.upper_bound(path);
    for (auto it = next; it != m_nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        return Fail(kPathSeparator == '/' ? 39u : 145u);  // ENOTEMPTY, ERROR_DIR_NOT_EMPTY
    m_nodes.erase(path);
    log.push_back("rmdir " + path);
    return true;
}

bool FakeFileSystem::WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    if (Fails("write", path)) return false;
    if (!ParentIsDirectory(path)) return Fail(NotFoundError());
    m_nodes[path] = Node{Node::kFile, std::string(static_cast<const char*>(data), size)};
    log.push_back("write " + path);
    return true;
}

namespace {
class MemoryInputFile : public InputFile {
public:
    explicit MemoryInputFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
        if (offset >= m_bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(count, m_bytes.size() - static_cast<std::size_t>(offset));
        std::copy_n(m_bytes.data() + offset, n, static_cast<char*>(buffer));
        return n;
    }

private:
    std::string m_bytes;
};
}  // namespace

std::int64_t FakeFileSystem::ModificationTime(const std::string& path) const {
    const Node* node = Lookup(path);
    return node == nullptr ? 0 : node->modificationTime;
}

std::uint32_t FakeFileSystem::Attributes(const std::string& path) const {
    const Node* node = Lookup(path);
    return node == nullptr ? 0 : node->attributes;
}

void FakeFileSystem::Store(const std::string& path, const std::string& content, std::int64_t time,
                           std::uint32_t attributes) {
    Node node{Node::kFile, content};
    node.modificationTime = time;
    node.attributes = attributes;
    m_nodes[path] = node;
    log.push_back("commit " + path);
}

namespace {
// Collects the bytes and stores them in the fake only at Commit.
class FakeOutputFile : public OutputFile {
public:
    FakeOutputFile(FakeFileSystem& files, std::string path) : m_files(files), m_path(std::move(path)) {}
    bool Write(const void* data, std::size_t size) override {
        if (m_files.Fails("append", m_path)) return Failed();
        m_content.append(static_cast<const char*>(data), size);
        return true;
    }
    bool SetTimesAndAttributes(std::int64_t time, std::uint32_t attributes, bool, std::uint32_t) override {
        if (m_files.Fails("stamp", m_path)) return Failed();
        m_time = time;
        m_attributes = attributes;
        return true;
    }
    bool Commit() override {
        if (m_files.Fails("commit", m_path)) return Failed();
        // Neither platform renames or links a file over a directory.
        if (m_files.IsDirectory(m_path)) {
            m_error = AccessDeniedError();
            return false;
        }
        m_files.Store(m_path, m_content, m_time, m_attributes);
        return true;
    }
    std::uint32_t Error() const override { return m_error; }

private:
    bool Failed() {
        m_error = m_files.LastError();
        return false;
    }
    FakeFileSystem& m_files;
    std::string m_path, m_content;
    std::int64_t m_time = 0;
    std::uint32_t m_attributes = 0, m_error = 0;
};
}  // namespace

std::unique_ptr<OutputFile> FakeFileSystem::CreateOutputFile(const std::string& path) {
    if (Fails("create", path)) return nullptr;
    if (!ParentIsDirectory(path) || IsDirectory(path)) {
        Fail(ParentIsDirectory(path) ? AccessDeniedError() : NotFoundError());
        return nullptr;
    }
    return std::make_unique<FakeOutputFile>(*this, path);
}

std::unique_ptr<InputFile> FakeFileSystem::OpenForReading(const std::string& path) {
    if (Fails("read", path)) return nullptr;
    if (!IsFile(path)) {
        Fail(NotFoundError());
        return nullptr;
    }
    return std::make_unique<MemoryInputFile>(Content(path));
}

std::string FakeFileSystem::RealPath(const std::string& path) {
    if (Fails("realpath", path)) return std::string();
    return Resolve(path, 0);
}

std::string FakeFileSystem::Resolve(std::string path, int depth) const {
    // The volume part: "/" here, "C:\" or "\\server\share\" on Windows, where '/' separates too.
    if (kPathSeparator == '\\') std::replace(path.begin(), path.end(), '/', '\\');
    const std::string separator(1, kPathSeparator);
    std::string volume = separator;
    std::string rest = path;
    if (kPathSeparator == '\\' && path.compare(0, 2, "\\\\") == 0) {
        std::size_t end = path.find('\\', 2);
        if (end != std::string::npos) end = path.find('\\', end + 1);
        if (end == std::string::npos) end = path.size();
        volume = path.substr(0, end) + separator;
        rest = path.substr(end);
    } else if (kPathSeparator == '\\' && path.size() >= 2 && path[1] == ':') {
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
            if (real.size() > volume.size()) real.erase(std::max(real.rfind(kPathSeparator), volume.size()));
            if (real.size() < volume.size()) real = volume;
            continue;
        }
        real += (real.size() > volume.size() ? separator : "") + part;
        const Node* node = Lookup(real);
        if (node != nullptr && node->kind == Node::kLink && depth < 40) {
            // Go on from the link's target with what is left of the path.
            const std::string left = start <= rest.size() ? rest.substr(start) : std::string();
            return Resolve(node->content + separator + left, depth + 1);
        }
    }
    return real;
}

std::optional<std::uint64_t> FakeFileSystem::FreeSpace(const std::string&) { return m_freeSpace; }

std::string FakeFileSystem::TemporaryDirectory() { return P("tmp") + kPathSeparator; }

}  // namespace vormlift::testing
