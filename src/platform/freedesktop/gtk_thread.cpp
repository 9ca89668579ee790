#include "platform/freedesktop/gtk_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/freedesktop/gtk_dialog.h"
#include "platform/linux/runtime_library.h"

namespace vormlift {

namespace {

using Task = std::function<void(bool)>;
constexpr int kPriorityDefault = 0;  // G_PRIORITY_DEFAULT: ahead of GTK's redraws
constexpr std::chrono::seconds kLongestStop{2};

class GtkThread {
public:
    // Never destroyed: the thread may run until the process ends, past the static destructors.
    static GtkThread& Instance() {
        static GtkThread* const instance = new GtkThread;
        return *instance;
    }

    void Post(Task task) {
        std::unique_lock<std::mutex> lock(m_mutex);
        switch (m_phase) {
            case Phase::kNotStarted:
                m_phase = Phase::kLoading;
                m_tasks.push_back(std::move(task));
                m_thread = std::thread([this] { Main(); });
                m_id = m_thread.get_id();
                std::atexit(&GtkThread::StopAtExit);
                return;
            case Phase::kLoading: m_tasks.push_back(std::move(task)); return;
            case Phase::kGone: lock.unlock(); task(false); return;
            case Phase::kRunning:
                m_tasks.push_back(std::move(task));
                // One wake-up at a time; it takes every task waiting by then.
                if (!m_wakePending) {
                    m_wakePending = true;
                    m_idleAdd(kPriorityDefault, &GtkThread::Drain, this, nullptr);
                }
                return;
        }
    }

    // The process ends with GTK at rest, not in the middle of loading or drawing while the
    // libraries are taken down: the main loop is ended and the thread joined, waiting a moment
    // at most for each. A thread that does not end within it is left to the process's end.
    static void StopAtExit() {
        GtkThread& thread = Instance();
        std::unique_lock<std::mutex> lock(thread.m_mutex);
        if (std::this_thread::get_id() == thread.m_id) return;  // the process ends from a GTK callback
        const auto settled = [&] { return thread.m_phase != Phase::kLoading; };
        if (thread.m_stopped.wait_for(lock, kLongestStop, settled) && thread.m_phase == Phase::kRunning) {
            lock.unlock();
            thread.Post([&thread](bool ready) {
                if (ready) thread.m_gtkMainQuit();
            });
            lock.lock();
        }
        const bool ended = thread.m_stopped.wait_for(lock, kLongestStop, [&] { return thread.m_phase == Phase::kGone; });
        lock.unlock();
        // Joined, its thread-local state is freed before the leak check of the sanitizer build.
        if (ended) {
            thread.m_thread.join();
        } else {
            thread.m_thread.detach();
        }
    }

    bool IsCurrent() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::this_thread::get_id() == m_id;
    }

private:
    // kGone: GTK could not be loaded, or its main loop has ended.
    enum class Phase { kNotStarted, kLoading, kRunning, kGone };

    void Main() {
        void* library = GtkOnDisplay();
        const bool ready = library != nullptr && FindFunction(library, "g_idle_add_full", m_idleAdd) &&
                           FindFunction(library, "gtk_main", m_gtkMain) &&
                           FindFunction(library, "gtk_main_quit", m_gtkMainQuit);
        std::deque<Task> waiting;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_phase = ready ? Phase::kRunning : Phase::kGone;
            waiting.swap(m_tasks);
        }
        m_stopped.notify_all();
        for (Task& task : waiting) task(ready);
        if (!ready) return;
        m_gtkMain();  // tasks handed over from now on wake it
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_phase = Phase::kGone;
            waiting.swap(m_tasks);
        }
        m_stopped.notify_all();
        for (Task& task : waiting) task(false);
    }

    static int Drain(void* self) {
        auto& thread = *static_cast<GtkThread*>(self);
        std::deque<Task> waiting;
        {
            const std::lock_guard<std::mutex> lock(thread.m_mutex);
            waiting.swap(thread.m_tasks);
            thread.m_wakePending = false;
        }
        for (Task& task : waiting) task(true);
        return 0;  // G_SOURCE_REMOVE
    }

    std::mutex m_mutex;
    Phase m_phase = Phase::kNotStarted;
    std::deque<Task> m_tasks;
    bool m_wakePending = false;
    std::thread m_thread;
    std::thread::id m_id;  // the GTK thread's, once started
    unsigned (*m_idleAdd)(int priority, int (*function)(void*), void* data, void (*destroy)(void*)) = nullptr;
    void (*m_gtkMain)() = nullptr;
    void (*m_gtkMainQuit)() = nullptr;
    std::condition_variable m_stopped;  // the loading or the main loop ended
};

}  // namespace

void PostToGtkThread(std::function<void(bool gtkReady)> task) { GtkThread::Instance().Post(std::move(task)); }

bool RunOnGtkThread(const std::function<void()>& task) {
    if (GtkThread::Instance().IsCurrent()) {
        task();
        return true;
    }
    std::promise<bool> done;
    std::future<bool> ran = done.get_future();
    PostToGtkThread([&](bool ready) {
        if (ready) task();
        done.set_value(ready);
    });
    return ran.get();
}

}  // namespace vormlift
