#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vormlift {

/// How many threads work side by side on one object, the caller's included: as many as the
/// processor has cores, at most four (more only wait for the disk).
unsigned SideBySideWorkers();

/// Work that is begun in order on the caller's thread, prepared side by side by helper threads
/// (and by the caller while it waits), and finished in order on the caller's thread again, so
/// that its result is that of doing it one item after another. What was begun and not finished
/// when the pipeline ends is taken back, the latest first.
class OrderedPipeline {
public:
    /// One piece of work.
    class Item {
    public:
        virtual ~Item() = default;
        /// The part done side by side, on any thread, at most once. `worker` (0 up to the helper
        /// count) tells the threads apart, for what a thread keeps from item to item.
        virtual void Prepare(unsigned worker) noexcept = 0;
        /// Undoes what beginning the item made; called on the caller's thread for an item that
        /// was never finished, once its preparing is over.
        virtual void TakeBack() noexcept {}
    };

    /// Starts up to `helpers` threads; fewer when the system gives no more.
    explicit OrderedPipeline(unsigned helpers);
    /// Stops the helpers, then takes back every item not finished, the latest first.
    ~OrderedPipeline();

    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    /// Threads that prepare items, the caller's included.
    unsigned Workers() const { return static_cast<unsigned>(m_helpers.size()) + 1; }

    /// Adds the next item; it needs no preparing when `prepare` is false. Helpers are woken by
    /// Wake only, so that a batch of items costs one wake-up.
    void Add(std::unique_ptr<Item> item, bool prepare = true);
    /// Wakes the idle helpers when items wait for preparing.
    void Wake();
    /// Prepares on the caller's thread every item nobody has begun to prepare: without
    /// helpers, an item can so be prepared as soon as it is added.
    void PrepareWaiting();

    /// Items added and not finished.
    std::size_t Pending() const { return m_items.size(); }

    /// The oldest item not finished, prepared. The caller prepares items itself while it waits,
    /// and every item nobody has begun to prepare before it returns: its finishing may sync
    /// what was written, and one sync then covers the items ahead too.
    Item& Next();
    /// The item Next gave is final: it goes, and is never taken back.
    void FinishNext();
    /// Waits until every item added is prepared, preparing items meanwhile: what is finished
    /// next is then the same whatever the timing of the threads (a journal that records
    /// what is ready in one batch writes the same batches every run).
    void AwaitAllPrepared();

private:
    struct Slot {
        std::unique_ptr<Item> item;
        bool prepared = false;  // guarded by m_mutex
    };

    void Help(unsigned worker) noexcept;
    // Takes the first item nobody has claimed and prepares it outside the lock.
    void PrepareFront(std::unique_lock<std::mutex>& lock, unsigned worker);

    std::deque<Slot> m_items;  // added and not finished, oldest first; only the caller changes it
    std::mutex m_mutex;
    std::condition_variable m_work;      // an item to prepare, or the end: for the helpers
    std::condition_variable m_prepared;  // the item the caller waits for is prepared
    std::deque<Slot*> m_queue;           // items nobody has claimed, oldest first
    Slot* m_awaited = nullptr;           // the item the caller waits for
    bool m_awaitingAll = false;          // the caller waits for every item
    unsigned m_preparing = 0;            // items being prepared just now
    unsigned m_idleHelpers = 0;          // helpers waiting for work
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

}  // namespace vormlift
