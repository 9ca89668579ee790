// Riding out files that another program still holds open.
#include "exec/retrying_file_system.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_in_use.h"
#include "platform/path_style.h"
#include "platform/stop_request.h"
#include "report/progress.h"
#include "report/reporter.h"

namespace vormlift {

// Wraps an inner output file. Write and SetTimesAndAttributes run once, and only Commit goes
// through Attempt, so only the commit waits out a file in use. m_error keeps the code of this
// wrapper's own last failure.
class RetryingFileSystem::RetryingOutputFile : public OutputFile {
public:
    RetryingOutputFile(RetryingFileSystem& owner, std::unique_ptr<OutputFile> inner, std::string path)
        : m_owner(owner), m_inner(std::move(inner)), m_path(std::move(path)) {}

    bool Write(const void* data, std::size_t size) override { return Keep(m_inner->Write(data, size)); }
    bool SetTimesAndAttributes(std::int64_t modificationTime, std::uint32_t attributes, bool hasUnixMode,
                               std::uint32_t unixMode) override {
        return Keep(m_inner->SetTimesAndAttributes(modificationTime, attributes, hasUnixMode, unixMode));
    }
    bool Commit() override {
        std::uint32_t code = 0;
        // After each pause Attempt calls the inner Commit again and reads the inner Error after
        // each failed try, so `code` ends as the last failure's code.
        if (m_owner.Attempt(
                m_path, [&] { return m_inner->Commit(); }, [&] { return m_inner->Error(); }, code))
            return true;
        m_error = code;
        return false;
    }
    std::uint32_t Error() const override { return m_error; }
    std::optional<EntryIdentity> Identity() const override { return m_inner->Identity(); }

private:
    // The code is taken only on failure, so a later successful call leaves the earlier failure's
    // code in place.
    bool Keep(bool succeeded) {
        if (!succeeded) m_error = m_inner->Error();
        return succeeded;
    }

    RetryingFileSystem& m_owner;
    std::unique_ptr<OutputFile> m_inner;
    std::string m_path;
    std::uint32_t m_error = 0;
};

class RetryingFileSystem::RetryingCopy : public PendingCopy {
public:
    RetryingCopy(RetryingFileSystem& owner, std::unique_ptr<PendingCopy> inner, std::string from, std::string to,
                 CopyDigest digest)
        : m_owner(owner), m_inner(std::move(inner)), m_from(std::move(from)), m_to(std::move(to)), m_digest(digest) {}

    void Prepare() noexcept override {
        m_inner->Prepare();
        m_checked = m_inner->Digest();  // kept: a failed commit may leave the copy without it
    }
    bool Commit() override {
        if (m_inner->Commit()) return true;
        m_error = m_inner->Error();
        // With no bound, or a failure other than the target being in use, the inner copy's code
        // stands as it is.
        if (m_owner.m_bound == 0 || !IsFileInUseError(m_error, m_to)) return false;
        // The prepared copy is given up with its failed commit: the whole copy is tried again.
        if (m_digest == CopyDigest::kNone) {
            if (m_owner.CopyOver(m_from, m_to)) return true;
            m_error = m_owner.LastError();
            return false;
        }
        // Each new try starts and prepares a fresh inner copy and commits it only when its digest
        // equals the one the first prepare took. A source whose bytes changed between tries is
        // refused with the invalid-argument code, and a first copy without a digest never commits
        // on a retry.
        const std::optional<Sha256::Digest>& checked = m_checked;
        std::uint32_t code = 0;
        const bool done = m_owner.Attempt(
            m_to,
            [&] {
                const std::unique_ptr<PendingCopy> again = m_owner.Inner().StartCopy(m_from, m_to, m_digest);
                again->Prepare();
                if (!checked || again->Digest() != checked) {
                    code = kInvalidArgumentError;  // another source now: never installed unchecked
                    return false;
                }
                if (again->Commit()) return true;
                code = again->Error();
                return false;
            },
            [&] { return code; }, m_error);
        return done;
    }
    std::uint32_t Error() const override { return m_error; }
    std::optional<EntryIdentity> Identity() const override { return m_inner->Identity(); }
    std::optional<Sha256::Digest> Digest() const override { return m_checked; }

private:
    RetryingFileSystem& m_owner;
    std::unique_ptr<PendingCopy> m_inner;
    std::string m_from;
    std::string m_to;
    const CopyDigest m_digest;
    std::optional<Sha256::Digest> m_checked;
    std::uint32_t m_error = 0;
};

// A bound of zero or less is stored as 0, which Attempt reads as "never retry". The thread that
// builds the object is recorded as the only one that may tell the progress window.
RetryingFileSystem::RetryingFileSystem(FileSystem& inner, Desktop& desktop, Reporter& reporter,
                                       int boundMilliseconds, StopRequest* stop, ProgressSink* progress)
    : FileSystemDecorator(inner),
      m_desktop(desktop),
      m_reporter(reporter),
      m_bound(boundMilliseconds > 0 ? static_cast<unsigned>(boundMilliseconds) : 0),
      m_stop(stop),
      m_progress(progress),
      m_owner(std::this_thread::get_id()) {}

// Off the owning thread, or without a progress window, the whole pause is a single sleep or Wait.
bool RetryingFileSystem::Pause(unsigned milliseconds, const std::string& path, const std::string& holders) {
    const auto sleep = [&](unsigned slice) {
        if (m_stop == nullptr) {
            m_desktop.Sleep(slice);
            return true;
        }
        return m_stop->Wait(slice);
    };
    // The window hears of the wait only on the job's own thread, and then often enough that its
    // "Abbrechen" is answered within a slice.
    if (m_progress == nullptr || std::this_thread::get_id() != m_owner) return sleep(milliseconds);
    const std::string what = "Warte, bis die Datei frei ist: " + path +
                             (holders.empty() ? std::string() : " (geöffnet von " + holders + ")");
    // The wait goes in slices of at most kProgressSlice, with Waiting called before each: 250 ms
    // gives slices of 100, 100 and 50.
    for (unsigned waited = 0; waited < milliseconds;) {
        // A stop request ends the wait as it always has; the window's own Cancel ends the run.
        if (m_stop != nullptr && m_stop->Requested()) return false;
        // The warning is given before the throw, so the log names the file that was still held.
        if (!m_progress->Waiting(what)) {
            m_reporter.Warn("Warten abgebrochen, Datei noch in Benutzung: " + path);
            throw RunCancelled{};
        }
        const unsigned slice = std::min(kProgressSlice, milliseconds - waited);
        if (!sleep(slice)) return false;
        waited += slice;
    }
    return true;
}

bool RetryingFileSystem::Attempt(const std::string& path, const std::function<bool()>& attempt,
                                 const std::function<std::uint32_t()>& error, std::uint32_t& code) {
    // The first try makes no note; only an in-use failure with a bound above 0 leads to waiting.
    if (attempt()) return true;
    code = error();
    if (m_bound == 0 || !IsFileInUseError(code, path)) return false;

    std::string holders;
    // The holders are joined with ", " for both the note and the progress text.
    for (const std::string& program : ProgramsUsingFile(path)) holders += (holders.empty() ? "" : ", ") + program;
    m_reporter.Note("Datei in Benutzung, neuer Versuch: " + path +
                    (holders.empty() ? std::string() : " (geöffnet von " + holders + ")"));
    unsigned waited = 0;
    // The pauses double from 50 ms up to 1000 ms, and the last one is cut to what is left of the
    // bound. A 500 ms bound pauses 50, 100, 200 and 150 ms, which allows four more tries.
    for (unsigned pause = kFirstPause; waited < m_bound; pause = std::min(pause * 2, kLongestPause)) {
        const unsigned step = std::min(pause, m_bound - waited);
        if (!Pause(step, path, holders)) {
            m_reporter.Warn("Warten abgebrochen, Datei noch in Benutzung: " + path);
            return false;
        }
        waited += step;
        if (attempt()) {
            m_reporter.Note("Datei nach " + std::to_string(waited) + " ms wieder frei: " + path);
            return true;
        }
        code = error();
        if (!IsFileInUseError(code, path)) return false;  // another failure now: reported as it is
    }
    // The whole bound is used up; `code` still holds the last in-use code for the caller.
    m_reporter.Warn("Datei nach " + std::to_string(waited) + " ms noch in Benutzung: " + path);
    return false;
}

bool RetryingFileSystem::Retry(const std::string& path, const std::function<bool()>& attempt) {
    std::uint32_t code = 0;
    // The error is read from the inner file system's LastError after each failed try, and a final
    // failure's code goes to Fail.
    if (Attempt(path, attempt, [&] { return Inner().LastError(); }, code)) return true;
    return Fail(code);
}

// The file whose use blocks a copy or move is the one it replaces; a source that is held
// fails with a code that says so by itself.
bool RetryingFileSystem::CopyOver(const std::string& from, const std::string& to) {
    return Retry(to, [&] { return Inner().CopyOver(from, to); });
}

std::unique_ptr<PendingCopy> RetryingFileSystem::StartCopy(const std::string& from, const std::string& to,
                                                           CopyDigest digest) {
    // The inner file system starts the copy at once; the wrapper only adds the retry to its
    // commit.
    return std::make_unique<RetryingCopy>(*this, Inner().StartCopy(from, to, digest), from, to, digest);
}

bool RetryingFileSystem::MoveOver(const std::string& from, const std::string& to) {
    return Retry(to, [&] { return Inner().MoveOver(from, to); });
}

bool RetryingFileSystem::RemoveFile(const std::string& path) {
    return Retry(path, [&] { return Inner().RemoveFile(path); });
}

// The write goes through CreateOutputFile, so its commit is retried while a failed Write is not.
bool RetryingFileSystem::WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    auto out = CreateOutputFile(path);
    if (!out) return false;
    if (out->Write(data, size) && out->Commit()) return true;
    return Fail(out->Error());
}

std::unique_ptr<OutputFile> RetryingFileSystem::CreateOutputFile(const std::string& path) {
    auto inner = Passed(Inner().CreateOutputFile(path));
    // No wrapper is made when the inner file system gave no file.
    if (!inner) return nullptr;
    return std::make_unique<RetryingOutputFile>(*this, std::move(inner), path);
}

}  // namespace vormlift
