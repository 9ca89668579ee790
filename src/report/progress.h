#pragma once

#include <cstdint>
#include <string>

namespace vormlift {

/// Where the work tells how far it is. Called only from the thread that runs the job, at
/// object and file boundaries; the calls are cheap and never wait for a window.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    /// The job `job` starts working on its objects.
    virtual void BeginJob(const std::string& job) = 0;

    /// The object `object` starts; it has `total` units (bytes of its files, or entries of
    /// an archive), 0 when unknown.
    virtual void BeginObject(const std::string& object, std::uint64_t total) = 0;

    /// Work on `file` starts, with `done` units of the object finished. False when the user
    /// asked to stop: the caller ends the run (RunCancelled) as soon as nothing is left half
    /// done.
    virtual bool AtFile(const std::string& file, std::uint64_t done) = 0;

    /// The job's objects are done.
    virtual void EndJob() = 0;
};

/// Ends the job's progress when it goes out of scope, also when a Cancel unwinds it.
class ProgressJobScope {
public:
    ProgressJobScope(ProgressSink* sink, const std::string& job) : m_sink(sink) {
        if (m_sink != nullptr) m_sink->BeginJob(job);
    }
    ~ProgressJobScope() {
        if (m_sink != nullptr) m_sink->EndJob();
    }
    ProgressJobScope(const ProgressJobScope&) = delete;
    ProgressJobScope& operator=(const ProgressJobScope&) = delete;

private:
    ProgressSink* m_sink;
};

}  // namespace vormlift
