#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vormlift {

/// The sizes of a job's objects in bytes, one for each object in order, as far as they are
/// known before the job starts; nullopt where not.
using ObjectSizes = std::vector<std::optional<std::uint64_t>>;

/// Where the work tells how far it is. Called only from the thread that runs the job, at
/// object and file boundaries and while the job waits; the calls are cheap and never wait for a
/// window.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    /// The job `job` starts closing applications and working on its objects, one for each entry
    /// of `objects`.
    virtual void BeginJob(const std::string& job, const ObjectSizes& objects) = 0;

    /// The job's object numbered `index` (from 0), whose source is `object`, comes next; the
    /// ones before it are done.
    virtual void AtObject(std::size_t index, const std::string& object) = 0;

    /// The object `object` starts; it has `total` units (bytes of its files, or entries of
    /// an archive), 0 when unknown.
    virtual void BeginObject(const std::string& object, std::uint64_t total) = 0;

    /// Work on `file` starts, with `done` units of the object finished. False when the user
    /// asked to stop: the caller ends the run (RunCancelled) as soon as nothing is left half
    /// done.
    virtual bool AtFile(const std::string& file, std::uint64_t done) = 0;

    /// The job waits for what `what` says (German, one line); called again and again while it
    /// waits, at least every few tenths of a second. False when the user asked to stop: the
    /// caller gives up the wait. The next AtObject, BeginObject or AtFile ends the wait's text.
    virtual bool Waiting(const std::string& what) = 0;

    /// The job's objects are done.
    virtual void EndJob() = 0;
};

/// Ends the job's progress when it goes out of scope, also when a Cancel unwinds it.
class ProgressJobScope {
public:
    ProgressJobScope(ProgressSink* sink, const std::string& job, const ObjectSizes& objects) : m_sink(sink) {
        if (m_sink != nullptr) m_sink->BeginJob(job, objects);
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
