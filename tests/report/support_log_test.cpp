// The shape of the support log's records.
#include <gtest/gtest.h>

#include "report/support_log.h"

namespace vormlift {
namespace {

TEST(SupportLog, EveryRecordIsOneLineWithTimeAndLevel) {
    const std::string time = "2026-01-31T12:00:00.000Z";
    struct Case {
        LogLevel level;
        std::string text;
        std::string record;
    } cases[] = {
        {LogLevel::kInfo, "Job 'a' beginnt", time + " INFO Job 'a' beginnt"},
        {LogLevel::kWarning, "erste\r\n> zweite", time + " WARN erste | > zweite"},
        {LogLevel::kError, "a\n\r\n\nb\r", time + " ERROR a | b"},  // blank lines left out
        // A line end inside a path cannot forge a record of its own.
        {LogLevel::kInfo, "Quelle: /tmp/x\n2026-01-31T12:00:00.000Z ERROR y", time + " INFO Quelle: /tmp/x | 2026-01-31T12:00:00.000Z ERROR y"},
        {LogLevel::kInfo, "\r\nnach einer Leerzeile", time + " INFO nach einer Leerzeile"},
        {LogLevel::kInfo, "", time + " INFO "},
    };
    for (const Case& c : cases) EXPECT_EQ(LogRecord(time, c.level, c.text), c.record) << c.text;
}

}  // namespace
}  // namespace vormlift
