// The progress window on Linux: a GTK 3 window where a display is reachable, else one line on
// a terminal's standard error.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "platform/freedesktop/gtk_dialog.h"
#include "platform/freedesktop/gtk_notify_glib.h"
#include "platform/freedesktop/gtk_thread.h"
#include "platform/freedesktop/progress_window.h"
#include "platform/linux/terminal_line.h"

namespace vormlift {

namespace {

using glib::gboolean;
using Widget = void;

constexpr int kOrientationVertical = 1;
constexpr int kWindowPositionCenter = 1;
constexpr int kEllipsizeMiddle = 2;
constexpr int kResponseCancel = -6;

// The GTK functions the window uses, looked up in the library the dialogs loaded.
struct GtkProgressFunctions {
    Widget* (*dialogNew)();
    Widget* (*contentArea)(Widget* dialog);
    Widget* (*addButton)(Widget* dialog, const char* label, int response);
    Widget* (*boxNew)(int orientation, int spacing);
    void (*packStart)(Widget* box, Widget* child, gboolean expand, gboolean fill, unsigned padding);
    void (*borderWidth)(Widget* container, unsigned width);
    Widget* (*labelNew)(const char* text);
    void (*labelSetText)(Widget* label, const char* text);
    void (*labelSetXalign)(Widget* label, float xalign);
    void (*labelSetEllipsize)(Widget* label, int mode);
    Widget* (*progressBarNew)();
    void (*setFraction)(Widget* bar, double fraction);
    void (*setBarText)(Widget* bar, const char* text);
    void (*setShowText)(Widget* bar, gboolean show);
    void (*setTitle)(Widget* window, const char* title);
    void (*setDefaultSize)(Widget* window, int width, int height);
    void (*setPosition)(Widget* window, int position);
    void (*showAll)(Widget* widget);
    void (*destroy)(Widget* widget);
    void (*flush)();
    unsigned long (*connect)(void* instance, const char* signal, void (*handler)(), void* data, void* destroy,
                             int flags);
    void* library;

    static const GtkProgressFunctions* Load() {
        static const GtkProgressFunctions* loaded = []() -> const GtkProgressFunctions* {
            void* library = GtkOnDisplay();
            if (library == nullptr) return nullptr;
            static GtkProgressFunctions g;
            g.library = library;
            const bool ok = FindFunction(library, "gtk_dialog_new", g.dialogNew) &&
                            FindFunction(library, "gtk_dialog_get_content_area", g.contentArea) &&
                            FindFunction(library, "gtk_dialog_add_button", g.addButton) &&
                            FindFunction(library, "gtk_box_new", g.boxNew) &&
                            FindFunction(library, "gtk_box_pack_start", g.packStart) &&
                            FindFunction(library, "gtk_container_set_border_width", g.borderWidth) &&
                            FindFunction(library, "gtk_label_new", g.labelNew) &&
                            FindFunction(library, "gtk_label_set_text", g.labelSetText) &&
                            FindFunction(library, "gtk_label_set_xalign", g.labelSetXalign) &&
                            FindFunction(library, "gtk_label_set_ellipsize", g.labelSetEllipsize) &&
                            FindFunction(library, "gtk_progress_bar_new", g.progressBarNew) &&
                            FindFunction(library, "gtk_progress_bar_set_fraction", g.setFraction) &&
                            FindFunction(library, "gtk_progress_bar_set_text", g.setBarText) &&
                            FindFunction(library, "gtk_progress_bar_set_show_text", g.setShowText) &&
                            FindFunction(library, "gtk_window_set_title", g.setTitle) &&
                            FindFunction(library, "gtk_window_set_default_size", g.setDefaultSize) &&
                            FindFunction(library, "gtk_window_set_position", g.setPosition) &&
                            FindFunction(library, "gtk_widget_show_all", g.showAll) &&
                            FindFunction(library, "gtk_widget_destroy", g.destroy) &&
                            FindFunction(library, "gdk_flush", g.flush) &&
                            FindFunction(library, "g_signal_connect_data", g.connect);
            return ok ? &g : nullptr;
        }();
        return loaded;
    }
};

// A GTK dialog with three lines, a bar and "Abbrechen"; made, shown and destroyed on the GTK
// thread, whose main loop draws it and hears its button.
class GtkProgressWindow {
public:
    GtkProgressWindow(const GtkProgressFunctions& gtk, const std::string& caption, std::atomic<bool>& cancelled)
        : m_gtk(gtk) {
        m_dialog = gtk.dialogNew();
        gtk.setTitle(m_dialog, Utf8(caption).c_str());
        gtk.setDefaultSize(m_dialog, 640, -1);
        gtk.setPosition(m_dialog, kWindowPositionCenter);
        Widget* content = gtk.contentArea(m_dialog);
        Widget* box = gtk.boxNew(kOrientationVertical, 6);
        gtk.borderWidth(box, 12);
        gtk.packStart(content, box, 1, 1, 0);
        for (Widget** label : {&m_job, &m_object, &m_file}) {
            *label = gtk.labelNew("");
            gtk.labelSetXalign(*label, 0.0f);
            gtk.labelSetEllipsize(*label, kEllipsizeMiddle);
            gtk.packStart(box, *label, 0, 0, 0);
        }
        m_bar = gtk.progressBarNew();
        gtk.setShowText(m_bar, 1);
        gtk.setBarText(m_bar, "");  // not GTK's own share until there is one
        gtk.packStart(box, m_bar, 0, 0, 6);
        gtk.addButton(m_dialog, "_Abbrechen", kResponseCancel);
        // Every answer (the button, Escape, the close button) asks to stop; the window stays
        // until the work has stopped.
        gtk.connect(m_dialog, "response", reinterpret_cast<void (*)()>(&OnResponse), &cancelled, nullptr, 0);
        gtk.connect(m_dialog, "delete-event", reinterpret_cast<void (*)()>(&OnDelete), &cancelled, nullptr, 0);
        gtk.showAll(m_dialog);
    }

    ~GtkProgressWindow() {
        m_gtk.destroy(m_dialog);
        m_gtk.flush();  // gone from the screen now, not at the loop's next turn
    }

    GtkProgressWindow(const GtkProgressWindow&) = delete;
    GtkProgressWindow& operator=(const GtkProgressWindow&) = delete;

    void Show(const ProgressState& state) {
        // Only what changed: each new text is laid out again.
        SetText(m_job, m_jobText, "Job: " + state.job);
        SetText(m_object, m_objectText, ObjectLine(state));
        SetText(m_file, m_fileText, DetailLine(state));
        // The bar is the whole job's.
        const unsigned share = std::min(state.share, ProgressState::kShareScale);
        m_gtk.setFraction(m_bar, static_cast<double>(share) / ProgressState::kShareScale);
        const std::string barText = SharePercent(state);
        if (barText != m_barText) m_gtk.setBarText(m_bar, barText.c_str());
        m_barText = barText;
    }

private:
    static void OnResponse(Widget*, int, void* cancelled) { static_cast<std::atomic<bool>*>(cancelled)->store(true); }
    static gboolean OnDelete(Widget*, void*, void* cancelled) {
        static_cast<std::atomic<bool>*>(cancelled)->store(true);
        return 1;  // the window stays
    }

    // `shown` is what `label` shows now.
    void SetText(Widget* label, std::string& shown, const std::string& text) {
        if (text != shown) m_gtk.labelSetText(label, Utf8(text).c_str());
        shown = text;
    }

    std::string Utf8(const std::string& text) const { return glib::MakeValidUtf8(m_gtk.library, text); }

    const GtkProgressFunctions& m_gtk;
    Widget* m_dialog = nullptr;
    Widget* m_job = nullptr;
    Widget* m_object = nullptr;
    Widget* m_file = nullptr;
    Widget* m_bar = nullptr;
    // The texts shown now, as made: empty.
    std::string m_jobText;
    std::string m_objectText;
    std::string m_fileText;
    std::string m_barText;
};

void WriteToTerminal(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // a terminal gone: the line is no record, nothing to repeat
        done += static_cast<std::size_t>(written);
    }
}

// One line on the terminal, written over in place and cleared at the end and before a message.
class TerminalProgressLine : public ProgressWindow {
public:
    explicit TerminalProgressLine(std::string caption) : m_caption(std::move(caption)) {}
    ~TerminalProgressLine() override { Clear(); }

    void Show(const ProgressState& state) override {
        // The caption names the job already.
        ProgressLineParts parts{m_caption, SharePercent(state), {}, {}};
        if (state.objectNumber > 0) parts.counter = ObjectCounter(state);
        parts.name = !state.waiting.empty() ? state.waiting : !state.file.empty() ? state.file : state.object;
        winsize size{};
        const std::size_t columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        // Longer than the terminal, the line would wrap and could not be written over.
        WriteToTerminal("\r" + FitProgressLine(parts, columns) + "\x1b[K");
        m_shown = true;
    }

    bool CancelRequested() override { return false; }  // the terminal has Ctrl+C

    void MakeRoomForMessage() override { Clear(); }

private:
    void Clear() {
        if (m_shown) WriteToTerminal("\r\x1b[K");
        m_shown = false;
    }

    std::string m_caption;
    bool m_shown = false;
};

// The progress window as the working thread sees it: each call hands the GTK thread its part
// and returns at once, so the work waits neither for GTK to load nor for painting. Where GTK
// turns out not to be had, a terminal on standard error gets the line instead.
class ProgressWindowOnGtkThread : public ProgressWindow {
public:
    explicit ProgressWindowOnGtkThread(const std::string& caption)
        : m_shared(std::make_shared<Shared>()), m_caption(caption) {
        PostToGtkThread([shared = m_shared, caption](bool ready) {
            const GtkProgressFunctions* gtk = ready ? GtkProgressFunctions::Load() : nullptr;
            if (gtk == nullptr) {
                shared->unavailable = true;
                return;
            }
            ProgressState state;
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->closed) return;  // the job was done before GTK was there
                state = shared->latest;
            }
            shared->window = std::make_unique<GtkProgressWindow>(*gtk, caption, shared->cancelled);
            shared->window->Show(state);
        });
    }

    ~ProgressWindowOnGtkThread() override {
        {
            const std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->closed = true;
        }
        // Gone from the screen when the job's objects are done, before anything that follows.
        if (!RunOnGtkThread([shared = m_shared] { shared->window.reset(); })) {
            // GTK's loop has ended with the process: no GTK call may be made anywhere else.
            static_cast<void>(m_shared->window.release());
        }
    }

    void Show(const ProgressState& state) override {
        if (m_shared->unavailable) {
            if (!m_line && ::isatty(STDERR_FILENO) == 1) m_line = std::make_unique<TerminalProgressLine>(m_caption);
            if (m_line) m_line->Show(state);
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->latest = state;
            if (m_shared->updateHandedOver) return;  // the update waiting there takes this state
            m_shared->updateHandedOver = true;
        }
        PostToGtkThread([shared = m_shared](bool ready) {
            ProgressState latest;
            {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                shared->updateHandedOver = false;
                latest = shared->latest;
            }
            if (ready && shared->window) shared->window->Show(latest);
        });
    }

    bool CancelRequested() override { return m_shared->cancelled; }

    void MakeRoomForMessage() override {
        if (m_line) m_line->MakeRoomForMessage();  // a window stays behind the message
    }

private:
    // What both threads reach; kept alive by the tasks handed over.
    struct Shared {
        std::mutex mutex;
        ProgressState latest;           // under the mutex
        bool updateHandedOver = false;  // under the mutex
        bool closed = false;            // under the mutex
        std::atomic<bool> cancelled{false};
        std::atomic<bool> unavailable{false};
        std::unique_ptr<GtkProgressWindow> window;  // the GTK thread's alone
    };

    std::shared_ptr<Shared> m_shared;
    std::string m_caption;
    std::unique_ptr<TerminalProgressLine> m_line;
};

}  // namespace

std::unique_ptr<ProgressWindow> OpenPosixProgressWindow(const std::string& caption) {
    if (DisplayIsSet()) return std::make_unique<ProgressWindowOnGtkThread>(caption);
    // Never into the records of a standard error that is a file or a pipe.
    if (::isatty(STDERR_FILENO) == 1) return std::make_unique<TerminalProgressLine>(caption);
    return nullptr;
}

}  // namespace vormlift
