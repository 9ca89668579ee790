// The journal of a job that rolls back: a file of one-line records.
#include "journal/journal.h"

#include "platform/journal_store.h"
#include "platform/temporary_name.h"

namespace vormlift {

namespace {

const char kHeaderMark[] = "vormlift-journal 1";

// Fields are separated by tabs; tabs, line breaks and backslashes in them are escaped.
std::string Escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\t': escaped += "\\t"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsProcessId(const std::string& text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos &&
           std::stoull(text) <= 0xFFFFFFFFull;
}

}  // namespace

const char kJournalExtension[] = ".journal";

bool JournalEntry::IsChange() const { return kind != kUndone && kind != kCommitted && kind != kEnded; }

std::string EncodeEntry(const JournalEntry& entry) {
    std::string line(1, static_cast<char>(entry.kind));
    if (!entry.path.empty() || !entry.other.empty()) line += '\t' + Escape(entry.path);
    if (!entry.other.empty()) line += '\t' + Escape(entry.other);
    return line + '\n';
}

JournalContent ParseJournal(const std::string& text) {
    JournalContent content;
    std::size_t start = 0;
    bool header = true;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::vector<std::string> fields = Fields(text.substr(start, end - start));
        if (header) {
            if (fields.size() != 4 || fields[0] != kHeaderMark || !IsProcessId(fields[2])) return content;
            content.valid = true;
            content.jobName = fields[1];
            content.processId = static_cast<std::uint32_t>(std::stoul(fields[2]));
            content.token = fields[3];
            header = false;
            continue;
        }
        if (fields[0].size() != 1) continue;
        JournalEntry entry{static_cast<JournalEntry::Kind>(fields[0][0]), fields.size() > 1 ? fields[1] : "",
                           fields.size() > 2 ? fields[2] : ""};
        switch (entry.kind) {
            case JournalEntry::kMovedAside:
            case JournalEntry::kMoved:
                if (entry.other.empty()) continue;
                [[fallthrough]];
            case JournalEntry::kFileMade:
            case JournalEntry::kDirectoryMade:
            case JournalEntry::kDirectoryRemoved:
            case JournalEntry::kWritesInto:
                if (entry.path.empty()) continue;
                content.changes.push_back(entry);
                content.undone.push_back(false);
                break;
            case JournalEntry::kUndone:
                if (IsNumber(entry.path) && std::stoul(entry.path) < content.undone.size())
                    content.undone[std::stoul(entry.path)] = true;
                break;
            case JournalEntry::kCommitted: content.committed = true; break;
            case JournalEntry::kEnded: content.ended = true; break;
        }
    }
    return content;
}

std::unique_ptr<Journal> Journal::Begin(JournalStore& store, const std::string& jobName, std::uint32_t& error,
                                        std::string& where) {
    const std::string directory = store.Directory();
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
    const std::string header = std::string(kHeaderMark) + '\t' + Escape(jobName) + '\t' +
                               std::to_string(content.processId) + '\t' + content.token + '\n';
    static int serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        where = directory + std::to_string(content.processId) + "-" + content.token + "-" + std::to_string(serial++) +
                kJournalExtension;
        if (auto file = store.Create(where, header)) return std::make_unique<Journal>(std::move(file), content);
    }
    error = store.LastError();
    return nullptr;
}

Journal::Journal(std::unique_ptr<LockedFile> file, JournalContent content)
    : m_file(std::move(file)), m_content(std::move(content)) {}

Journal::~Journal() = default;

bool Journal::Write(const JournalEntry& entry) {
    if (!m_file->Append(EncodeEntry(entry))) return false;
    if (entry.IsChange()) {
        m_content.changes.push_back(entry);
        m_content.undone.push_back(false);
    } else if (entry.kind == JournalEntry::kUndone) {
        m_content.undone.at(std::stoul(entry.path)) = true;
    } else if (entry.kind == JournalEntry::kCommitted) {
        m_content.committed = true;
    } else {
        m_content.ended = true;
    }
    return true;
}

bool Journal::Flush() { return m_file->Flush(); }

bool Journal::Remove() { return m_file->Remove(); }

std::uint32_t Journal::Error() const { return m_file->Error(); }

}  // namespace vormlift
