#pragma once

#include <cstdint>
#include <string>

#include "platform/stop_request.h"
#include "report/progress.h"

namespace vormlift {

/// Passes the progress on to `inner` (when given) and asks to stop at the next file boundary
/// once the system asked the run to end, exactly as "Abbrechen" in the progress window does; so
/// a run without a window (silent, no display) stops there too.
class StoppableProgress : public ProgressSink {
public:
    /// Both must outlive the object; `inner` may be null.
    StoppableProgress(const StopRequest& stop, ProgressSink* inner) : m_stop(stop), m_inner(inner) {}

    void BeginJob(const std::string& job, const ObjectSizes& objects) override {
        if (m_inner != nullptr) m_inner->BeginJob(job, objects);
    }
    void AtObject(std::size_t index, const std::string& object) override {
        if (m_inner != nullptr) m_inner->AtObject(index, object);
    }
    void BeginObject(const std::string& object, std::uint64_t total) override {
        if (m_inner != nullptr) m_inner->BeginObject(object, total);
    }
    bool AtFile(const std::string& file, std::uint64_t done) override {
        const bool goOn = m_inner == nullptr || m_inner->AtFile(file, done);
        return goOn && !m_stop.Requested();
    }
    bool Waiting(const std::string& what) override {
        const bool goOn = m_inner == nullptr || m_inner->Waiting(what);
        return goOn && !m_stop.Requested();
    }
    void EndJob() override {
        if (m_inner != nullptr) m_inner->EndJob();
    }

private:
    const StopRequest& m_stop;
    ProgressSink* m_inner;
};

}  // namespace vormlift
