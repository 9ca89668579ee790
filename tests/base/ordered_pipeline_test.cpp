/*
 * Checks a pipeline that prepares added items on helper threads or on the caller, and hands them
 * out for finishing strictly in the order they were added. Recorded items log, under one shared
 * mutex, which worker prepared them and, when taken back, their number and whether they had been
 * prepared. Each test compares those logs once the pipeline is gone. The tests drive it as Add and
 * Wake, then Next and FinishNext while Pending is high, or through AwaitAllPrepared, or through
 * PrepareWaiting when there are no helpers.
 */
#include "base/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vormlift {
namespace {

// What happened to the items of one pipeline, in the order it happened.
struct Events {
    // Prepare and TakeBack may run on different threads, so both records are only touched under
    // this lock.
    std::mutex mutex;
    std::vector<std::string> takenBack;
    std::set<unsigned> workers;
};

class Recorded : public OrderedPipeline::Item {
public:
    Recorded(Events& events, int number) : m_events(events), m_number(number) {}
    void Prepare(unsigned worker) noexcept override {
        prepared = true;
        std::lock_guard<std::mutex> lock(m_events.mutex);
        m_events.workers.insert(worker);
    }
    void TakeBack() noexcept override {
        std::lock_guard<std::mutex> lock(m_events.mutex);
        m_events.takenBack.push_back(std::to_string(m_number) + (prepared ? " prepared" : ""));
    }
    int Number() const { return m_number; }
    // Atomic because a worker thread sets it while the test thread reads it.
    std::atomic<bool> prepared{false};

private:
    Events& m_events;
    const int m_number;
};

TEST(OrderedPipeline, FinishesInOrderWhatIsPreparedSideBySide) {
    // Zero helpers leaves preparing to the caller; three helpers exercise preparing side by side.
    for (const unsigned helpers : {0u, 3u}) {
        Events events;
        std::vector<int> finished;
        {
            OrderedPipeline pipeline(helpers);
            int added = 0;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 50; ++i) pipeline.Add(std::make_unique<Recorded>(events, added++));
                pipeline.Wake();
                // Each round adds 50 items and finishes down to 10 pending. That is 40 items in
                // the first round and 50 in each of the other 19, 990 in all, numbered 0 to 989,
                // which leaves 990 to 999 unfinished.
                while (pipeline.Pending() > 10) {
                    auto& item = static_cast<Recorded&>(pipeline.Next());
                    EXPECT_TRUE(item.prepared);
                    finished.push_back(item.Number());
                    pipeline.FinishNext();
                }
            }
            EXPECT_EQ(pipeline.Pending(), 10u);
        }
        ASSERT_EQ(finished.size(), 990u) << helpers;
        for (std::size_t i = 0; i < finished.size(); ++i) EXPECT_EQ(finished[i], static_cast<int>(i));
        // The ten never finished go, the latest first, each after its preparing was over.
        std::vector<std::string> expected;
        // Destroying the pipeline takes back the unfinished items from the latest added down to
        // the earliest.
        for (int number = 999; number >= 990; --number) expected.push_back(std::to_string(number) + " prepared");
        EXPECT_EQ(events.takenBack, expected) << helpers;
        for (const unsigned worker : events.workers) EXPECT_LE(worker, helpers);
    }
}

TEST(OrderedPipeline, ItemsThatNeedNoPreparingAreNeverPreparedYetTakenBack) {
    Events events;
    {
        OrderedPipeline pipeline(2);
        // Passing false adds an item that is never prepared. Item 3 is left unfinished, so it
        // alone is taken back, without the prepared mark.
        pipeline.Add(std::make_unique<Recorded>(events, 1), false);
        pipeline.Add(std::make_unique<Recorded>(events, 2));
        pipeline.Add(std::make_unique<Recorded>(events, 3), false);
        EXPECT_FALSE(static_cast<Recorded&>(pipeline.Next()).prepared);
        pipeline.FinishNext();
        EXPECT_TRUE(static_cast<Recorded&>(pipeline.Next()).prepared);
        pipeline.FinishNext();
    }
    EXPECT_EQ(events.takenBack, std::vector<std::string>{"3"});
}

TEST(OrderedPipeline, AwaitingAllLeavesNothingHalfPrepared) {
    Events events;
    std::vector<const Recorded*> items;
    OrderedPipeline pipeline(3);
    for (int i = 0; i < 200; ++i) {
        auto item = std::make_unique<Recorded>(events, i);
        items.push_back(item.get());
        pipeline.Add(std::move(item));
        // Waking only on every seventh add leaves items 197 to 199 added after the last wake, and
        // AwaitAllPrepared must still see them prepared.
        if (i % 7 == 0) pipeline.Wake();
    }
    pipeline.AwaitAllPrepared();
    for (const Recorded* item : items) EXPECT_TRUE(item->prepared) << item->Number();
}

TEST(OrderedPipeline, WithoutHelpersTheCallerPreparesOnDemand) {
    Events events;
    OrderedPipeline pipeline(0);
    EXPECT_EQ(pipeline.Workers(), 1u);
    auto first = std::make_unique<Recorded>(events, 1);
    const Recorded& item = *first;
    pipeline.Add(std::move(first));
    EXPECT_FALSE(item.prepared);
    pipeline.PrepareWaiting();
    EXPECT_TRUE(item.prepared);
    EXPECT_EQ(events.workers, std::set<unsigned>{0});
}

}  // namespace
}  // namespace vormlift
