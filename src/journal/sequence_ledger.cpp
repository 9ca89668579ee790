/*
 * Keeps, per key, the highest sequence a job file has run under, as a text file of decimal lines
 * in the store's directory. Open works out the path, holds the file when it exists and reads its
 * highest line. Record then appends a higher sequence through that held file, or creates the file
 * on the first rise. Open must come first: Record refuses while no location is known, and
 * m_highest, which Open resets and fills, decides what counts as a rise.
 */
#include "journal/sequence_ledger.h"

#include <limits>

#include "platform/file_system.h"
#include "platform/journal_store.h"

namespace vormlift {

namespace {

const char kLedgerExtension[] = ".sequence";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ParseDigits(const std::string& text, std::size_t begin, std::size_t end, std::uint64_t& value) {
    if (begin >= end) return false;
    value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects a digit before multiplying if it would pass 2^64 - 1. With value
        // 1844674407370955161, digit 5 gives exactly the maximum and is taken; digit 6 fails
        // because (max - 6) / 10 is 1844674407370955160.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

bool ParseSequence(const std::string& text, std::uint64_t& sequence) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsXmlSpace(text[begin])) ++begin;
    while (end > begin && IsXmlSpace(text[end - 1])) --end;
    return ParseDigits(text, begin, end, sequence);
}

bool HighestRecordedSequence(const std::string& content, std::uint64_t& highest) {
    highest = 0;
    std::size_t start = 0;
    // Only text ending in '\n' is read as a line, so a cut-short tail is skipped. An empty line
    // fails ParseDigits, and empty content gives 0.
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        std::uint64_t value = 0;
        if (!ParseDigits(content, start, end, value)) return false;
        if (value > highest) highest = value;
    }
    return true;
}

SequenceLedger::SequenceLedger(FileSystem& files, JournalStore& store, std::string keyId)
    : m_files(files), m_store(store), m_keyId(std::move(keyId)) {}

SequenceLedger::~SequenceLedger() = default;

bool SequenceLedger::Open(std::uint64_t& highest) {
    const std::string directory = m_store.Directory();
    if (directory.empty()) {
        m_location = m_store.Location();
        m_error = m_store.LastError();
        return false;
    }
    m_location = directory + m_keyId + kLedgerExtension;
    m_highest = 0;
    // With no ledger yet, m_file stays null and the highest is 0; Record then creates the file.
    if (m_files.Exists(m_location)) {
        m_file = m_store.Hold(m_location);
        std::string content;
        if (!m_file) {
            m_error = m_store.LastError();
            return false;
        }
        if (!m_file->ReadAll(content)) {
            m_error = m_file->Error();
            m_file.reset();
            return false;
        }
        if (!HighestRecordedSequence(content, m_highest)) {
            // 0 marks a damaged ledger rather than a platform failure.
            m_error = 0;
            m_file.reset();
            return false;
        }
    }
    highest = m_highest;
    return true;
}

bool SequenceLedger::Record(std::uint64_t sequence) {
    if (m_location.empty()) return false;
    // Nothing new to keep; a first run at 0 needs no ledger either, as none reads as 0.
    if (sequence <= m_highest) return true;
    const std::string line = std::to_string(sequence) + "\n";
    if (!m_file) {
        m_file = m_store.Create(m_location, line);
        if (m_file) {
            m_highest = sequence;
            return true;
        }
        // Another run under the key made it meanwhile: append to it.
        m_file = m_store.Hold(m_location);
        if (!m_file) {
            m_error = m_store.LastError();
            return false;
        }
    }
    // The line counts only once flushed; m_highest rises after that, so a failed write leaves the
    // same sequence to be tried again.
    if (!m_file->Append(line) || !m_file->Flush()) {
        m_error = m_file->Error();
        return false;
    }
    m_highest = sequence;
    return true;
}

}  // namespace vormlift
