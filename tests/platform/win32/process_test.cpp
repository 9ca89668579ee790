// The real process on Windows: standard error that is closed or whose reader has gone.
#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace vormlift {
namespace {

// Puts `handle` in place of the standard error of this process until the object goes.
class StandardErrorSwap {
public:
    explicit StandardErrorSwap(HANDLE handle) : m_saved(GetStdHandle(STD_ERROR_HANDLE)) {
        SetStdHandle(STD_ERROR_HANDLE, handle);
    }
    ~StandardErrorSwap() { SetStdHandle(STD_ERROR_HANDLE, m_saved); }
    StandardErrorSwap(const StandardErrorSwap&) = delete;
    StandardErrorSwap& operator=(const StandardErrorSwap&) = delete;

private:
    HANDLE m_saved;
};

std::string ReadToEnd(HANDLE pipe) {
    std::string text;
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

TEST(Win32Process, AFailedWriteToStandardErrorIsNotTriedAgainAndEndsNothing) {
    enum class First { kReader, kReaderGone, kHandleClosed };
    struct Case {
        const char* name;
        First first;  // standard error at the first record
        const char* arrived;
    } cases[] = {
        {"a reader throughout", First::kReader, "first\nsecond\n"},
        {"the first reader gone, a second one there", First::kReaderGone, ""},
        {"the first handle closed, a pipe with a reader there", First::kHandleClosed, ""},
    };
    for (const auto& c : cases) {
        HANDLE laterRead = nullptr;
        HANDLE laterWrite = nullptr;
        ASSERT_TRUE(CreatePipe(&laterRead, &laterWrite, nullptr, 1 << 16));
        HANDLE first = laterWrite;
        if (c.first == First::kReaderGone) {
            HANDLE goneRead = nullptr;
            ASSERT_TRUE(CreatePipe(&goneRead, &first, nullptr, 1 << 16));
            CloseHandle(goneRead);
        } else if (c.first == First::kHandleClosed) {
            HANDLE unused = nullptr;
            ASSERT_TRUE(CreatePipe(&unused, &first, nullptr, 1 << 16));
            CloseHandle(unused);
            CloseHandle(first);  // the number stays in the table of standard handles
        }
        {
            const auto process = MakeProcess(0, nullptr);
            StandardErrorSwap swap(first);
            process->WriteDiagnostic("first\n");
            SetStdHandle(STD_ERROR_HANDLE, laterWrite);  // from now on standard error has a reader
            process->WriteDiagnostic("second\n");
        }
        if (c.first == First::kReaderGone) CloseHandle(first);
        CloseHandle(laterWrite);
        EXPECT_EQ(ReadToEnd(laterRead), c.arrived) << c.name;
        CloseHandle(laterRead);
    }
}

}  // namespace
}  // namespace vormlift
