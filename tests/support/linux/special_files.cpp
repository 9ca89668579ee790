/*
 * Makes a FIFO and a listening Unix socket under fixed names in a directory, and records each path
 * only when it was really made; the listener descriptor stays open until destruction.
 */
#include "support/linux/special_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace vormlift::testing {

SpecialFiles::SpecialFiles(const std::string& directory) {
    if (::mkfifo((directory + "special.fifo").c_str(), 0666) == 0) fifo = directory + "special.fifo";
    const std::string socketPath = directory + "special.socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The path must leave room for the terminating zero that the zeroed address already holds; on
    // either failure the socket path stays empty, and the destructor still closes any descriptor
    // that was opened.
    if (m_listener < 0 || socketPath.size() >= sizeof address.sun_path) return;
    socketPath.copy(address.sun_path, socketPath.size());
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_listener, 1) == 0)
        socket = socketPath;
}

SpecialFiles::~SpecialFiles() {
    if (m_listener >= 0) ::close(m_listener);
}

}  // namespace vormlift::testing
