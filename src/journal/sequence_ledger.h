#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vormlift {

class FileSystem;
class JournalStore;
class LockedFile;

/// The highest sequence of a signed job file run under one key, kept in the state folder as
/// `<key id>.sequence`: one line per rise, so that a write cut short loses at most the last.
/// The ledger is held from Open to its end, so two runs under one key never read it together.
class SequenceLedger {
public:
    /// `store` and `files` must outlive the ledger; `keyId` names the key (hex digits only).
    SequenceLedger(FileSystem& files, JournalStore& store, std::string keyId);
    ~SequenceLedger();
    SequenceLedger(const SequenceLedger&) = delete;
    SequenceLedger& operator=(const SequenceLedger&) = delete;

    /// Reads the highest sequence recorded, 0 when none is, and holds the ledger. False, with
    /// Location() and Error() telling where and why, when the state folder or the ledger cannot
    /// be reached, is held by another run, is refused (not the user's alone) or is damaged.
    bool Open(std::uint64_t& highest);

    /// Records `sequence` after a run, when it is higher than what Open read. False, with
    /// Location() and Error() set, when it could not be written durably.
    bool Record(std::uint64_t sequence);

    /// The ledger's path, or the state folder's when not even that is known.
    const std::string& Location() const { return m_location; }
    /// The platform's code of the last failure; 0 for a damaged ledger.
    std::uint32_t Error() const { return m_error; }

private:
    FileSystem& m_files;
    JournalStore& m_store;
    std::string m_keyId;
    std::string m_location;
    std::uint32_t m_error = 0;
    std::uint64_t m_highest = 0;
    std::unique_ptr<LockedFile> m_file;
};

/// The highest of the sequences that `content` (a ledger's text) records; false when a whole
/// line of it is not a decimal number that fits. A last line without its line end was cut short
/// and does not count.
bool HighestRecordedSequence(const std::string& content, std::uint64_t& highest);

/// `text`, XML white space around it aside, as a sequence: decimal digits only, up to 2^64 - 1.
bool ParseSequence(const std::string& text, std::uint64_t& sequence);

}  // namespace vormlift
