/*
 * Hashes a file while it is still being written. The writer reports with WrittenUpTo how far its
 * bytes are final, and the thread started by the constructor reads each new range with pread and
 * feeds it to one Sha256. Progress lives in m_written and m_hashed under m_mutex, with m_changed
 * waking either side. Finish marks the end, joins the thread and gives a digest only if exactly
 * `end` bytes were hashed without failure.
 */
#include "platform/linux/trailing_digest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vormlift::posix {

namespace {

// Each round reads at most 1 MiB: with 3 MiB plus 10 bytes written, the thread hashes three full
// blocks and then 10 bytes.
constexpr std::size_t kReadBlock = 1 << 20;

}  // namespace

TrailingDigest::TrailingDigest(int fd) : m_fd(fd), m_hash(MakeSha256()), m_thread([this] { Hash(); }) {}

TrailingDigest::~TrailingDigest() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_failed = true;  // given up: the thread stops at once
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void TrailingDigest::WrittenUpTo(std::uint64_t end) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written = std::max(m_written, end);
    }
    m_changed.notify_all();
}

std::optional<Sha256::Digest> TrailingDigest::Finish(std::uint64_t end) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written = std::max(m_written, end);
        m_ended = true;
    }
    m_changed.notify_all();
    m_thread.join();
    Sha256::Digest digest{};
    // After the join the thread touches nothing, so no lock is needed. An `end` below an earlier
    // WrittenUpTo leaves m_hashed past it and gives nothing.
    if (m_failed || m_hashed != end || !m_hash || !m_hash->Finish(digest)) return std::nullopt;
    return digest;
}

void TrailingDigest::Hash() noexcept {
    std::vector<unsigned char> block;
    try {
        block.resize(kReadBlock);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        return;
    }
    for (;;) {
        std::uint64_t from;
        std::uint64_t to;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_failed || m_ended || m_written > m_hashed; });
            if (m_failed || !m_hash) {
                m_failed = true;
                return;
            }
            if (m_written == m_hashed) return;  // ended, and all of it hashed
            from = m_hashed;
            to = std::min<std::uint64_t>(m_written, from + block.size());
        }
        // The read and the hash run outside the lock, so WrittenUpTo never waits on the disk. A
        // read of zero bytes before the written end fails the digest.
        std::size_t done = 0;
        const std::size_t count = static_cast<std::size_t>(to - from);
        bool failed = false;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, block.data() + done, count - done, static_cast<off_t>(from + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;  // a written byte that cannot be read back
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        failed = failed || !m_hash->Update(block.data(), count);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (failed) {
            m_failed = true;
            return;
        }
        m_hashed = to;
    }
}

}  // namespace vormlift::posix
