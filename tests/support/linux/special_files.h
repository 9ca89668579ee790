#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace vormlift::testing {

/// A FIFO and a listening Unix socket in `directory` (ending with '/'), removed with it.
/// Each path is empty when it could not be made.
class SpecialFiles {
public:
    explicit SpecialFiles(const std::string& directory);
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    std::string fifo;
    std::string socket;

private:
    int m_listener = -1;
};

/// Runs `act` on another thread and gives its result. When it still runs after a few seconds
/// it waits in `fifo`: the test fails, and opening the FIFO's other end sets it free, so that
/// a regression fails instead of hanging.
template <class Act>
auto ReturnsAtOnce(const std::string& fifo, Act act) {
    auto result = std::async(std::launch::async, act);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "still waiting after 5 s";
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        auto value = result.get();
        if (writer >= 0) ::close(writer);
        return value;
    }
    return result.get();
}

}  // namespace vormlift::testing
