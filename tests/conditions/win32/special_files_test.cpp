// A device or pipe named as job file or as condition file is refused without a byte read from
// it and without waiting for anything.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/version_service.h"
#include "platform/xml_document.h"

namespace vormlift {
namespace {

// A pipe server that never writes: a reader of its client end would wait for ever.
class SilentPipe {
public:
    SilentPipe()
        : m_name("\\\\.\\pipe\\vormlift-test-" + std::to_string(GetCurrentProcessId())),
          m_hPipe(CreateNamedPipeA(m_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr)) {}
    ~SilentPipe() { Close(); }
    SilentPipe(const SilentPipe&) = delete;
    SilentPipe& operator=(const SilentPipe&) = delete;

    bool IsOpen() const { return m_hPipe != INVALID_HANDLE_VALUE; }
    const std::string& Name() const { return m_name; }
    // Breaks the pipe, which sets a waiting reader free.
    void Close() {
        if (IsOpen()) CloseHandle(m_hPipe);
        m_hPipe = INVALID_HANDLE_VALUE;
    }

private:
    std::string m_name;
    HANDLE m_hPipe;
};

// Runs `read` and gives its result. When it still runs after a few seconds, it waits in the
// pipe: the test fails, and breaking the pipe sets the reader free, so that a regression
// fails instead of hanging. (Wine's version service and XML component give up on a pipe by
// themselves; there the refusal code shows the check.)
template <typename Read>
bool ReadBesideAWatchdog(SilentPipe& pipe, Read read) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read waits for the pipe";
        pipe.Close();
    }
    return result.get();
}

TEST(SpecialFiles, AreRefusedAsJobFileAndConditionFile) {
    SilentPipe pipe;
    ASSERT_TRUE(pipe.IsOpen());
    for (const std::string& path : {std::string("NUL"), std::string("C:\\NUL"), pipe.Name()}) {
        SCOPED_TRACE(path);
        const auto versions = MakeVersionService();
        EXPECT_FALSE(ReadBesideAWatchdog(pipe, [&] { return versions->Load(path); }));
        EXPECT_EQ(versions->LastError(), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
        CXmlDocumentWrapper document;
        EXPECT_FALSE(ReadBesideAWatchdog(pipe, [&] { return document.Load(path); }));
        EXPECT_FALSE(document.GetDocumentElement().IsValid());
    }
    EXPECT_TRUE(pipe.IsOpen());
}

}  // namespace
}  // namespace vormlift
