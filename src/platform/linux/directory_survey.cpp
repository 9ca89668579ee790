// The survey of a directory tree on Linux: the directories' raw entries and their types, without
// a stat per file, which would cost more than the rename the survey is made for. Reading many
// directories is the kernel's work, so several threads share it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ordered_pipeline.h"
#include "platform/linux/directory_survey.h"
#include "platform/linux/output_file.h"

namespace vormlift::posix {

namespace {

constexpr std::size_t kBufferSize = 1 << 15;  // for the entries of one getdents64 call

// One directory of the tree; a directory comes after the one that holds it.
struct Node {
    std::string relative;  // "" for the surveyed directory itself
    std::size_t parent = 0;
    bool heldFile = false;  // a file lies directly in it, later anywhere beneath it
};

class Surveyor {
public:
    Surveyor(int root, DirectorySurvey& survey) : m_root(root), m_survey(survey) { m_nodes.push_back(Node{}); }

    void Run() {
        // The top first, on this thread: helpers only where it holds more than one directory.
        std::vector<char> buffer(kBufferSize);
        Take(0, List({}, buffer));
        std::vector<std::thread> helpers;
        const unsigned readers = SideBySideWorkers();
        if (m_waiting.size() > 1) {
            for (unsigned i = 1; i < readers; ++i) helpers.emplace_back([this] { Read(); });
        }
        Read();
        for (std::thread& helper : helpers) helper.join();
        if (m_survey.error != 0) return;
        // Children follow their parents, so one pass from the end carries each finding upwards.
        for (std::size_t i = m_nodes.size(); i-- > 0;) {
            if (!m_nodes[i].heldFile) {
                m_survey.fileless.push_back(m_nodes[i].relative);
            } else if (i != 0) {
                m_nodes[m_nodes[i].parent].heldFile = true;
            }
        }
    }

private:
    // Reads directories until none is left or waiting for one.
    void Read() {
        std::vector<char> buffer(kBufferSize);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_waiting.empty() || m_busy == 0 || m_survey.error != 0; });
            if (m_waiting.empty() || m_survey.error != 0) break;
            const std::size_t index = m_waiting.back();
            m_waiting.pop_back();
            ++m_busy;
            const std::string relative = m_nodes[index].relative;
            lock.unlock();
            const Listing listing = List(relative, buffer);
            lock.lock();
            --m_busy;
            Take(index, listing);
            m_changed.notify_all();
        }
        m_changed.notify_all();
    }

    struct Listing {
        std::vector<std::string> directories;
        std::uint64_t files = 0;
        bool special = false;
        int error = 0;
    };

    Listing List(const std::string& relative, std::vector<char>& buffer) const {
        Listing listing;
        const Descriptor directory(
            ::openat(m_root, relative.empty() ? "." : relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!directory.IsValid()) {
            listing.error = errno;
            return listing;
        }
        for (;;) {
            const ssize_t got = ::getdents64(directory.Get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                listing.error = errno;
                return listing;
            }
            if (got == 0) return listing;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
                at += entry->d_reclen;
                if (IsDots(entry->d_name)) continue;
                switch (TypeOf(directory.Get(), *entry)) {
                    case DT_DIR: listing.directories.emplace_back(entry->d_name); break;
                    case DT_REG:
                    case DT_LNK: ++listing.files; break;
                    case DT_UNKNOWN:  // gone meanwhile, or not to be looked at
                        listing.error = errno != 0 ? errno : EIO;
                        return listing;
                    default: listing.special = true; break;
                }
            }
        }
    }

    // Called with the mutex held (or before the helpers start).
    void Take(std::size_t index, const Listing& listing) {
        if (listing.error != 0) {
            if (m_survey.error == 0) m_survey.error = static_cast<std::uint32_t>(listing.error);
            return;
        }
        m_survey.files += listing.files;
        m_survey.special = m_survey.special || listing.special;
        m_nodes[index].heldFile = listing.files > 0 || listing.special;
        for (const std::string& name : listing.directories) {
            const std::string& relative = m_nodes[index].relative;
            m_nodes.push_back(Node{relative.empty() ? name : relative + '/' + name, index, false});
            m_waiting.push_back(m_nodes.size() - 1);
        }
    }

    static bool IsDots(const char* name) {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

    // File systems that leave the type out of their entries are asked per entry.
    static unsigned char TypeOf(int directory, const dirent64& entry) {
        if (entry.d_type != DT_UNKNOWN) return entry.d_type;
        struct stat info;
        if (::fstatat(directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
        return IFTODT(info.st_mode);
    }

    const int m_root;
    DirectorySurvey& m_survey;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Node> m_nodes;
    std::vector<std::size_t> m_waiting;
    unsigned m_busy = 0;
};

}  // namespace

DirectorySurvey SurveyDirectory(const std::string& directory) {
    DirectorySurvey survey;
    const Descriptor root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.IsValid()) {
        survey.error = static_cast<std::uint32_t>(errno);
        return survey;
    }
    Surveyor(root.Get(), survey).Run();
    return survey;
}

}  // namespace vormlift::posix
