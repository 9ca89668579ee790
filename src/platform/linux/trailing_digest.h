#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/sha256.h"

namespace vormlift::posix {

/// Hashes what the descriptor `fd` holds from its start, on a thread of its own, as far as its
/// writer says the data are written: the digest of a copy costs little more time than the copy.
/// The descriptor must stay open until Finish returns.
class TrailingDigest {
public:
    explicit TrailingDigest(int fd);
    /// Ends the thread; a digest never finished is lost.
    ~TrailingDigest();
    TrailingDigest(const TrailingDigest&) = delete;
    TrailingDigest& operator=(const TrailingDigest&) = delete;

    /// Every byte before `end` is written and stays as it is.
    void WrittenUpTo(std::uint64_t end);
    /// The digest of every byte before `end` (the last WrittenUpTo), once the thread has read
    /// them; nothing when a read or the hash failed.
    std::optional<Sha256::Digest> Finish(std::uint64_t end);

private:
    void Hash() noexcept;

    const int m_fd;
    std::unique_ptr<Sha256> m_hash;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_written = 0;  // guarded by m_mutex
    std::uint64_t m_hashed = 0;   // guarded by m_mutex
    bool m_ended = false;         // guarded by m_mutex: nothing more will be written
    bool m_failed = false;        // guarded by m_mutex
    std::thread m_thread;         // last: it starts when everything else is ready
};

}  // namespace vormlift::posix
