/*
 * Items sit in a deque of slots that only the caller's thread changes. Helpers claim slots from a
 * mutex-guarded queue of pointers, prepare them with the lock released and mark them prepared. The
 * caller takes items in order through Next and FinishNext, and prepares queued ones itself while
 * it waits.
 */
#include "base/ordered_pipeline.h"

#include <algorithm>
#include <system_error>

namespace vormlift {

namespace {

constexpr unsigned kMostWorkers = 4;

}  // namespace

// hardware_concurrency may report 0, so 0 gives 1 worker and 8 cores give 4.
unsigned SideBySideWorkers() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers); }

OrderedPipeline::OrderedPipeline(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            // The caller later uses Workers() - 1 as its index, which lies past every helper's i
            // even when fewer threads start.
            m_helpers.emplace_back(&OrderedPipeline::Help, this, i);
        } catch (const std::system_error&) {
            break;  // fewer helpers do the same work
        }
    }
}

OrderedPipeline::~OrderedPipeline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    // Helpers are joined before any take-back, so no item is still being prepared when it is
    // undone.
    for (std::thread& helper : m_helpers) helper.join();
    while (!m_items.empty()) {
        m_items.back().item->TakeBack();
        m_items.pop_back();
    }
}

void OrderedPipeline::Add(std::unique_ptr<Item> item, bool prepare) {
    // Growing the deque at its end keeps references to earlier slots valid, and the pointers in
    // m_queue rely on that.
    Slot& slot = m_items.emplace_back();
    slot.item = std::move(item);
    std::lock_guard<std::mutex> lock(m_mutex);
    slot.prepared = !prepare;
    if (prepare) m_queue.push_back(&slot);
}

void OrderedPipeline::Wake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_queue.empty() && m_idleHelpers > 0) m_work.notify_all();
}

void OrderedPipeline::PrepareWaiting() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_queue.empty()) PrepareFront(lock, Workers() - 1);
}

OrderedPipeline::Item& OrderedPipeline::Next() {
    Slot& next = m_items.front();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Leaves only once the oldest item is prepared and the queue is empty. An empty queue with the
    // item unprepared means a helper holds it, and the loop checks again after each wake.
    while (!next.prepared || !m_queue.empty()) {
        if (m_queue.empty()) {
            m_awaited = &next;
            m_prepared.wait(lock);
            m_awaited = nullptr;
            continue;
        }
        PrepareFront(lock, Workers() - 1);
    }
    return *next.item;
}

void OrderedPipeline::FinishNext() { m_items.pop_front(); }

void OrderedPipeline::AwaitAllPrepared() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_queue.empty() || m_preparing > 0) {
        if (m_queue.empty()) {
            m_awaitingAll = true;
            m_prepared.wait(lock);
            m_awaitingAll = false;
            continue;
        }
        PrepareFront(lock, Workers() - 1);
    }
}

void OrderedPipeline::Help(unsigned worker) noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Counted before waiting, so that Wake notifies only when some helper can take work.
        ++m_idleHelpers;
        m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idleHelpers;
        // Items still queued at the stop are never prepared; the destructor takes them back.
        if (m_stopping) return;
        PrepareFront(lock, worker);
    }
}

void OrderedPipeline::PrepareFront(std::unique_lock<std::mutex>& lock, unsigned worker) {
    Slot* slot = m_queue.front();
    m_queue.pop_front();
    // The count keeps AwaitAllPrepared waiting while this item is prepared outside the lock.
    ++m_preparing;
    lock.unlock();
    slot->item->Prepare(worker);
    lock.lock();
    --m_preparing;
    slot->prepared = true;
    // Waking a thread costs more than preparing most small items: only the one waiting for
    // this very item, or for the last, is woken.
    if (m_awaited == slot || (m_awaitingAll && m_preparing == 0 && m_queue.empty())) m_prepared.notify_one();
}

}  // namespace vormlift
