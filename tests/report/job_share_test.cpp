// How far a whole job is: by bytes where every object's size is known, else by objects.
#include <gtest/gtest.h>

#include <limits>

#include "report/job_share.h"

namespace vormlift {
namespace {

// Marks an object whose size is not known, which turns the whole job to counting by objects.
constexpr std::optional<std::uint64_t> kUnknown = std::nullopt;

// A share is in thousandths of the job. By bytes, {100, 300} at 150 of the second object gives
// (100 + 150) / 400 = 625. Done past an object's measured size counts only that size. By objects,
// {unknown, unknown} at 3 of 4 in the second gives (1 + 3/4) / 2 = 875, rounded down, as 1/3 gives
// 333.
TEST(JobShareTest, ByBytesWhereKnownElseByObjects) {
    struct Case {
        const char* what;
        ObjectSizes objects;
        std::size_t object;
        std::uint64_t done, total;
        unsigned share;
    };
    // Two such sizes add up to just under the largest 64-bit value, so 750 comes out only if the
    // byte sum does not overflow.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() / 2;
    const Case cases[] = {
        {"no objects", {}, 0, 0, 0, 0},
        {"all sizes known: the first object's bytes", {100, 300}, 0, 50, 100, 125},
        {"all sizes known: the second object's start", {100, 300}, 1, 0, 300, 250},
        {"all sizes known: halfway through the second", {100, 300}, 1, 150, 300, 625},
        {"a delete weighs nothing", {0, 1000, 0}, 2, 0, 0, 1000},
        {"a grown object counts what it was measured", {100, 300}, 0, 5000, 5000, 250},
        {"sizes near the end of the range", {huge, huge}, 1, huge / 2, huge, 750},
        {"one size unknown: by objects", {100, kUnknown, 300}, 1, 0, 0, 333},
        {"by objects, halfway through the second of four", {kUnknown, 1, 1, 1}, 1, 50, 100, 375},
        {"by objects, an archive's entries", {kUnknown, kUnknown}, 1, 3, 4, 875},
        {"by objects, an unknown total counts nothing yet", {kUnknown, kUnknown}, 1, 7, 0, 500},
        {"by objects, done past the total", {kUnknown, kUnknown}, 0, 9, 4, 500},
        {"only empty objects: by objects", {0, 0, 0, 0}, 2, 0, 0, 500},
        {"every object done", {10, kUnknown}, 2, 0, 0, 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(JobShare(c.objects, c.object, c.done, c.total), c.share) << c.what;
}

TEST(JobShareTest, NeverGoesBackWhileTheJobGoesOn) {
    // Object after object, file after file: each share at least the one before.
    for (const ObjectSizes& objects : {ObjectSizes{40, 0, 960, 5}, ObjectSizes{40, kUnknown, 960, 5}}) {
        unsigned last = 0;
        for (std::size_t object = 0; object <= objects.size(); ++object) {
            // An object of unknown size, and the step past the last object, get total 0, so the
            // inner loop runs once with nothing done.
            const std::uint64_t total = object < objects.size() && objects[object] ? *objects[object] : 0;
            for (std::uint64_t done = 0; done <= total; done += 7) {
                const unsigned share = JobShare(objects, object, done, total);
                EXPECT_GE(share, last) << object << " " << done;
                last = share;
            }
        }
        EXPECT_EQ(last, 1000u);
    }
}

}  // namespace
}  // namespace vormlift
