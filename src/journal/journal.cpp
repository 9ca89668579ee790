// The journal of a job that rolls back: a file of one-line records, each with a check.
#include "journal/journal.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "base/path.h"
#include "platform/journal_store.h"
#include "platform/path_style.h"
#include "platform/temporary_name.h"

namespace vormlift {

namespace {

const char kHeaderMark[] = "vormlift-journal 2";
// With no roots a header has exactly these six fields; ParseJournal takes fields 5 up to, but not
// including, the last as roots, so the check is always the last field.
constexpr std::size_t kHeaderFields = 6;  // mark, job, process id, token, nonce, check; the roots between

// Fields are separated by tabs; tabs, line breaks, backslashes and NULs in them are escaped.
std::string Escape(const std::string& text) {
    // Each special byte becomes a backslash and one letter, so escaped text holds no raw tab or
    // line break; for example a, tab, b becomes a, backslash, t, b.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\0': escaped += "\\0"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Splits on raw tabs and undoes Escape in one pass. It starts with one empty field, so an empty
// line gives one empty field and n tabs give n+1 fields. An escaped character other than t, n, r
// or 0 stands for itself, which covers the doubled backslash. A lone backslash at the very end is
// kept as is.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next == '0' ? '\0' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// FNV-1a over the journal's nonce and the record's text: a record of another journal, stale
// bytes and a torn write all fail it.
std::string Check(const std::string& nonce, const std::string& text) {
    // Each byte of the nonce, then of the text, is xored in and multiplied. The 64-bit result is
    // printed as 16 lowercase hex digits, the exact length Unseal requires.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string* part : {&nonce, &text}) {
        for (const char c : *part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// The line with its check: the text, a tab and the check of the text.
std::string Sealed(const std::string& nonce, const std::string& text) { return text + '\t' + Check(nonce, text) + '\n'; }

// Splits off and verifies the check of `line`; false when it does not hold.
bool Unseal(const std::string& nonce, const std::string& line, std::string& text) {
    // The check follows the last tab, since a sealed text holds raw tabs only as field separators.
    // Anything but exactly 16 characters after it fails before any hashing.
    const auto tab = line.rfind('\t');
    if (tab == std::string::npos || line.size() - tab - 1 != 16) return false;
    text = line.substr(0, tab);
    return line.compare(tab + 1, 16, Check(nonce, text)) == 0;
}

// At most nine digits keeps std::stoul in range even for a 32-bit unsigned long, so record numbers
// parse without throwing.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Ten digits cannot overflow stoull, and the value must also fit the 32-bit processId: 4294967295
// passes, 4294967296 fails.
bool IsProcessId(const std::string& text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos &&
           std::stoull(text) <= 0xFFFFFFFFull;
}

// An absent identity is an empty field, which EncodeEntry may then leave out as trailing. A
// present one is four hex numbers and d or f, separated by colons.
std::string EncodeIdentity(const std::optional<EntryIdentity>& identity) {
    if (!identity) return "";
    char text[128];
    std::snprintf(text, sizeof text, "%llx:%llx:%llx:%llx:%c", static_cast<unsigned long long>(identity->volume),
                  static_cast<unsigned long long>(identity->index), static_cast<unsigned long long>(identity->size),
                  static_cast<unsigned long long>(identity->modified), identity->isDirectory ? 'd' : 'f');
    return text;
}

// False for a field that is neither empty nor an identity.
bool DecodeIdentity(const std::string& text, std::optional<EntryIdentity>& identity) {
    identity.reset();
    if (text.empty()) return true;
    unsigned long long volume = 0, index = 0, size = 0, modified = 0;
    char kind = 0;
    int consumed = 0;
    // %n stores how many characters were consumed, so any text after the kind letter is rejected.
    // %n is not counted in the 5 that sscanf returns.
    if (std::sscanf(text.c_str(), "%llx:%llx:%llx:%llx:%c%n", &volume, &index, &size, &modified, &kind, &consumed) !=
            5 ||
        static_cast<std::size_t>(consumed) != text.size() || (kind != 'd' && kind != 'f'))
        return false;
    EntryIdentity decoded;
    decoded.volume = volume;
    decoded.index = index;
    decoded.size = size;
    // Read as unsigned hex and cast back, reversing the cast EncodeIdentity makes, so a negative
    // time round-trips.
    decoded.modified = static_cast<std::int64_t>(modified);
    decoded.isDirectory = kind == 'd';
    identity = decoded;
    return true;
}

// Seeds from the steady clock, mixed with two random_device draws when the device works and with
// the hash of the process token. One 64-bit output becomes 16 hex digits. Should random_device
// throw, the clock and the token alone seed it.
std::string DrawNonce() {
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        // the clock and the token alone
    }
    std::mt19937_64 generator(seed ^ std::hash<std::string>{}(ProcessToken()));
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(generator()));
    return digits;
}

// Applies the record `fields` (its text without the check) to `content`; false when it is not
// a record this journal can have written.
bool Apply(const std::vector<std::string>& fields, JournalContent& content) {
    // A record is the kind letter and at most four more fields: path, other, identity, made.
    // Missing trailing fields read as empty, matching what EncodeEntry leaves out.
    if (fields[0].size() != 1 || fields.size() > 5) return false;
    JournalEntry entry{static_cast<JournalEntry::Kind>(fields[0][0]), fields.size() > 1 ? fields[1] : "",
                       fields.size() > 2 ? fields[2] : ""};
    if (!DecodeIdentity(fields.size() > 3 ? fields[3] : "", entry.identity) ||
        !DecodeIdentity(fields.size() > 4 ? fields[4] : "", entry.made))
        return false;
    switch (entry.kind) {
        case JournalEntry::kMovedAside:
        case JournalEntry::kReplaced:
        case JournalEntry::kMoved:
            // Kinds with a second path check `other` here, then fall through so `path` is checked
            // too; either one outside the roots ends the reading.
            if (!IsAbsolutePath(entry.other, kPathSeparator) || !IsWithinRoots(entry.other, content.roots)) return false;
            [[fallthrough]];
        case JournalEntry::kFileMade:
        case JournalEntry::kDirectoryMade:
        case JournalEntry::kDirectoryRemoved:
        case JournalEntry::kWritesInto:
            if (!IsAbsolutePath(entry.path, kPathSeparator) || !IsWithinRoots(entry.path, content.roots)) return false;
            content.changes.push_back(entry);
            content.undone.push_back(false);
            return true;
        case JournalEntry::kIdentified:
            if (!IsNumber(entry.path) || std::stoul(entry.path) >= content.changes.size() || !entry.made) return false;
            content.changes[std::stoul(entry.path)].made = entry.made;
            return true;
        case JournalEntry::kUndone:
            if (!IsNumber(entry.path) || std::stoul(entry.path) >= content.undone.size()) return false;
            content.undone[std::stoul(entry.path)] = true;
            return true;
        case JournalEntry::kCommitted: content.committed = true; return true;
        case JournalEntry::kEnded: content.ended = true; return true;
    }
    // Reached for a kind letter outside the enum, so an unknown record counts as damage.
    return false;
}

}  // namespace

const char kJournalExtension[] = ".journal";

bool JournalEntry::IsChange() const {
    return kind != kIdentified && kind != kUndone && kind != kCommitted && kind != kEnded;
}

// True when path is a root or lies below one, or when a root lies below path. Also true when the
// last part of path begins with a dot, contains .vormlift-, and sits in the parent directory of a
// root.
bool IsWithinRoots(const std::string& path, const std::vector<std::string>& roots) {
    const std::string parent = ParentPath(path, kPathSeparator);
    const std::string name = LastPart(path, kPathSeparator);
    const bool ownName = !name.empty() && name[0] == '.' && name.find(".vormlift-") != std::string::npos;
    for (const std::string& root : roots) {
        if (IsSameOrBelow(path, root, kPathSeparator) || IsBelow(root, path, kPathSeparator)) return true;
        if (ownName && parent == ParentPath(root, kPathSeparator)) return true;
    }
    return false;
}

// Mark, escaped job name, decimal process id, token and nonce, then each escaped root. The line is
// sealed with this journal's own nonce.
std::string EncodeHeader(const JournalContent& content) {
    std::string text = std::string(kHeaderMark) + '\t' + Escape(content.jobName) + '\t' +
                       std::to_string(content.processId) + '\t' + content.token + '\t' + content.nonce;
    for (const std::string& root : content.roots) text += '\t' + Escape(root);
    return Sealed(content.nonce, text);
}

std::string EncodeEntry(const JournalEntry& entry, const std::string& nonce) {
    std::string text(1, static_cast<char>(entry.kind));
    // Trailing empty fields are left out.
    const std::string fields[] = {Escape(entry.path), Escape(entry.other), EncodeIdentity(entry.identity),
                                  EncodeIdentity(entry.made)};
    // An entry with a path only gives two fields. One with `made` but no identity keeps the empty
    // identity field, so `made` stays the fifth.
    std::size_t used = 4;
    while (used > 0 && fields[used - 1].empty()) --used;
    for (std::size_t i = 0; i < used; ++i) text += '\t' + fields[i];
    return Sealed(nonce, text);
}

JournalContent ParseJournal(const std::string& text) {
    JournalContent content;
    std::size_t start = 0;
    std::string sealed;
    // Only lines that end in a line break are taken. Text after the last one is left to the damage
    // check after the loop.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (!content.valid) {
            // The header's check is made with its own nonce, the fifth field.
            std::vector<std::string> fields = Fields(line);
            // A header that fails here leaves valid false and nothing else read.
            if (fields.size() < kHeaderFields || fields[0] != kHeaderMark || !IsProcessId(fields[2])) return content;
            if (!Unseal(fields[4], line, sealed)) return content;
            content.valid = true;
            content.jobName = fields[1];
            content.processId = static_cast<std::uint32_t>(std::stoul(fields[2]));
            content.token = fields[3];
            content.nonce = fields[4];
            for (std::size_t i = 5; i + 1 < fields.size(); ++i) {
                // A relative root invalidates the whole journal: empty content is returned rather
                // than a partly filled header.
                if (!IsAbsolutePath(fields[i], kPathSeparator)) return JournalContent{};
                content.roots.push_back(fields[i]);
            }
            continue;
        }
        // The first record that fails its check or Apply stops the reading. Changes read until
        // then are kept and damaged is set.
        if (!Unseal(content.nonce, line, sealed) || !Apply(Fields(sealed), content)) {
            content.damaged = true;
            return content;
        }
    }
    // A record cut short, or anything else after the last whole one.
    content.damaged = content.valid && start < text.size();
    return content;
}

std::unique_ptr<Journal> Journal::Begin(JournalStore& store, const std::string& jobName,
                                        const std::vector<std::string>& roots, std::uint32_t& error,
                                        std::string& where) {
    const std::string directory = store.Directory();
    // An empty directory means the store could not give one; both error and where then come from
    // the store.
    if (directory.empty()) {
        error = store.LastError();
        where = store.Location();
        return nullptr;
    }
    JournalContent content;
    content.valid = true;
    content.jobName = jobName;
    content.processId = store.ProcessId();
    content.token = ProcessToken();
    content.nonce = DrawNonce();
    content.roots = roots;
    const std::string header = EncodeHeader(content);
    // serial is static, so repeated calls within one process try fresh names. Up to 100 names of
    // the form process id, token, serial and extension are tried, and the first Create that takes
    // the header wins.
    static int serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        where = directory + std::to_string(content.processId) + "-" + content.token + "-" + std::to_string(serial++) +
                kJournalExtension;
        // The new Journal holds content with no changes yet, the same as ParseJournal would read
        // back from the header alone.
        if (auto file = store.Create(where, header)) return std::make_unique<Journal>(std::move(file), content);
    }
    error = store.LastError();
    return nullptr;
}

Journal::Journal(std::unique_ptr<LockedFile> file, JournalContent content)
    : m_file(std::move(file)), m_content(std::move(content)) {}

Journal::~Journal() = default;

bool Journal::Write(const JournalEntry& entry) { return Write(std::vector<JournalEntry>{entry}); }

// All entries are encoded and appended in one call. An empty list succeeds without touching the
// file. Content() is updated only after the append succeeds, so a failed append leaves it
// unchanged.
bool Journal::Write(const std::vector<JournalEntry>& entries) {
    std::string text;
    for (const JournalEntry& entry : entries) text += EncodeEntry(entry, m_content.nonce);
    if (entries.empty() || !m_file->Append(text)) return entries.empty();
    m_unflushed = true;
    for (const JournalEntry& entry : entries) Apply(entry);
    return true;
}

// Unlike the parsing Apply, this trusts the entry: at() throws for a change number not yet
// recorded. The last branch is reached only by E, since IsChange takes every other kind.
void Journal::Apply(const JournalEntry& entry) {
    if (entry.IsChange()) {
        m_content.changes.push_back(entry);
        m_content.undone.push_back(false);
    } else if (entry.kind == JournalEntry::kIdentified) {
        m_content.changes.at(std::stoul(entry.path)).made = entry.made;
    } else if (entry.kind == JournalEntry::kUndone) {
        m_content.undone.at(std::stoul(entry.path)) = true;
    } else if (entry.kind == JournalEntry::kCommitted) {
        m_content.committed = true;
    } else {
        m_content.ended = true;
    }
}

bool Journal::Flush() {
    if (!m_unflushed) return true;
    // A failed flush leaves m_unflushed true, so a later Flush tries again.
    if (!m_file->Flush()) return false;
    m_unflushed = false;
    return true;
}

bool Journal::Remove() { return m_file->Remove(); }

std::uint32_t Journal::Error() const { return m_file->Error(); }

}  // namespace vormlift
