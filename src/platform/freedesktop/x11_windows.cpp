#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <type_traits>
#include <vector>

#include "base/text.h"
#include "platform/case_mapping.h"
#include "platform/linux/process_exit.h"
#include "platform/linux/runtime_library.h"
#include "platform/freedesktop/x11_windows.h"

namespace vormlift {

namespace {

// The few libX11 functions used here, looked up at run time so that the program also runs
// where libX11 is not installed.
struct X11 {
    decltype(&XOpenDisplay) openDisplay;
    decltype(&XCloseDisplay) closeDisplay;
    decltype(&XDefaultRootWindow) defaultRootWindow;
    decltype(&XInternAtom) internAtom;
    decltype(&XGetWindowProperty) getWindowProperty;
    decltype(&XQueryTree) queryTree;
    decltype(&XSendEvent) sendEvent;
    decltype(&XSync) sync;
    decltype(&XFree) free;
    decltype(&XSetErrorHandler) setErrorHandler;
    decltype(&XGetWindowAttributes) getWindowAttributes;

    static const X11* Load() {
        static const X11* loaded = [] () -> const X11* {
            void* library = OpenRuntimeLibrary("libX11.so.6");
            if (library == nullptr) return nullptr;
            static X11 x;
            bool ok = true;
            const auto find = [&](auto& function, const char* name) { ok = FindFunction(library, name, function) && ok; };
            find(x.openDisplay, "XOpenDisplay");
            find(x.closeDisplay, "XCloseDisplay");
            find(x.defaultRootWindow, "XDefaultRootWindow");
            find(x.internAtom, "XInternAtom");
            find(x.getWindowProperty, "XGetWindowProperty");
            find(x.queryTree, "XQueryTree");
            find(x.sendEvent, "XSendEvent");
            find(x.sync, "XSync");
            find(x.free, "XFree");
            find(x.setErrorHandler, "XSetErrorHandler");
            find(x.getWindowAttributes, "XGetWindowAttributes");
            return ok ? &x : nullptr;
        }();
        return loaded;
    }
};

// The X Resource extension's client ids, looked up at run time as libX11 is: where libXRes or
// the extension is missing, the window's own _NET_WM_PID is the only word on its process.
struct XRes {
    decltype(&XResQueryClientIds) queryClientIds;
    decltype(&XResGetClientPid) getClientPid;
    decltype(&XResClientIdsDestroy) clientIdsDestroy;

    static const XRes* Load() {
        static const XRes* loaded = []() -> const XRes* {
            void* library = OpenRuntimeLibrary("libXRes.so.1");
            if (library == nullptr) return nullptr;
            static XRes x;
            bool ok = true;
            const auto find = [&](auto& function, const char* name) { ok = FindFunction(library, name, function) && ok; };
            find(x.queryClientIds, "XResQueryClientIds");
            find(x.getClientPid, "XResGetClientPid");
            find(x.clientIdsDestroy, "XResClientIdsDestroy");
            return ok ? &x : nullptr;
        }();
        return loaded;
    }
};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }  // a window may vanish while we look at it

// One connection to the display, with the atoms this file needs.
class Connection {
public:
    explicit Connection(const X11& x) : m_x(x), m_display(x.openDisplay(nullptr)) {
        if (m_display == nullptr) return;
        m_previousHandler = x.setErrorHandler(IgnoreXError);
        m_root = x.defaultRootWindow(m_display);
    }
    ~Connection() {
        if (m_display == nullptr) return;
        m_x.sync(m_display, False);
        m_x.setErrorHandler(m_previousHandler);
        m_x.closeDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return m_display != nullptr; }
    Window Root() const { return m_root; }
    Atom Intern(const char* name) { return m_x.internAtom(m_display, name, False); }

    // The raw bytes of a window property and their type; empty when it is missing.
    std::vector<unsigned char> Property(Window window, Atom property, Atom& type, int& format) {
        std::vector<unsigned char> bytes;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        type = None;
        format = 0;
        if (m_x.getWindowProperty(m_display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                                  &items, &after, &data) != Success || data == nullptr)
            return bytes;
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        bytes.assign(data, data + items * unit);
        m_x.free(data);
        return bytes;
    }

    std::vector<Window> Windows(Window window, Atom property) {
        Atom type;
        int format;
        const auto bytes = Property(window, property, type, format);
        std::vector<Window> windows(bytes.size() / sizeof(long));
        for (std::size_t i = 0; i < windows.size(); ++i)
            windows[i] = static_cast<Window>(reinterpret_cast<const long*>(bytes.data())[i]);
        return windows;
    }

    std::vector<Window> Children(Window window) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (m_x.queryTree(m_display, window, &root, &parent, &children, &count) && children != nullptr) {
            result.assign(children, children + count);
            m_x.free(children);
        }
        return result;
    }

    bool Exists(Window window) {
        XWindowAttributes attributes;
        return m_x.getWindowAttributes(m_display, window, &attributes) != 0;
    }

    bool IsMapped(Window window) {
        XWindowAttributes attributes;
        return m_x.getWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    // The process of the client that made `window`, as the X server knows it from that
    // client's connection; 0 where it cannot tell (no extension, a client over the network).
    pid_t ClientProcess(Window window) {
        const XRes* xres = XRes::Load();
        if (xres == nullptr) return 0;
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (xres->queryClientIds(m_display, 1, &spec, &count, &ids) != Success || ids == nullptr) return 0;
        pid_t pid = 0;
        for (long i = 0; i < count && pid <= 0; ++i) pid = xres->getClientPid(&ids[i]);
        xres->clientIdsDestroy(count, ids);
        return pid > 0 ? pid : 0;
    }

    void SendClientMessage(Window destination, Window about, Atom messageType, long first, long second, long mask) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = about;
        event.xclient.message_type = messageType;
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        m_x.sendEvent(m_display, destination, False, mask, &event);
    }

private:
    const X11& m_x;
    Display* m_display;
    XErrorHandler m_previousHandler = nullptr;
    Window m_root = 0;
};

std::string Latin1ToUtf8(const std::vector<unsigned char>& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) == 0; }

bool ClassMatches(Connection& x, Window window, const std::string& wanted) {
    if (wanted.empty()) return true;
    Atom type;
    int format;
    const auto bytes = x.Property(window, XA_WM_CLASS, type, format);
    // WM_CLASS holds two zero-terminated strings: the instance name and the class name.
    std::string names(bytes.begin(), bytes.end());
    std::size_t start = 0;
    while (start < names.size()) {
        auto end = names.find('\0', start);
        if (end == std::string::npos) end = names.size();
        if (SameIgnoringCase(names.substr(start, end - start), wanted)) return true;
        start = end + 1;
    }
    return false;
}

bool TitleMatches(Connection& x, Window window, const std::string& wanted) {
    if (wanted.empty()) return true;
    Atom type;
    int format;
    auto bytes = x.Property(window, x.Intern("_NET_WM_NAME"), type, format);
    std::string title;
    if (!bytes.empty()) {
        title.assign(bytes.begin(), bytes.end());
    } else {
        bytes = x.Property(window, XA_WM_NAME, type, format);
        title = type == XA_STRING ? Latin1ToUtf8(bytes) : std::string(bytes.begin(), bytes.end());
    }
    return SameIgnoringCase(title, wanted);
}

// Top-level client windows: the window manager's list, or else the windows that carry
// WM_STATE (directly below the root or one frame deeper), or else the mapped children of the root.
std::vector<Window> ClientWindows(Connection& x) {
    std::vector<Window> clients = x.Windows(x.Root(), x.Intern("_NET_CLIENT_LIST"));
    if (!clients.empty()) return clients;
    const Atom state = x.Intern("WM_STATE");
    const auto hasState = [&](Window window) {
        Atom type;
        int format;
        return !x.Property(window, state, type, format).empty();
    };
    const std::vector<Window> topLevel = x.Children(x.Root());
    for (Window window : topLevel) {
        if (hasState(window)) {
            clients.push_back(window);
            continue;
        }
        for (Window child : x.Children(window)) {
            if (hasState(child)) clients.push_back(child);
        }
    }
    if (!clients.empty()) return clients;
    // No window manager: the mapped top-level windows (hidden helper windows of toolkits
    // carry the same class and title as the real one).
    for (Window window : topLevel) {
        if (x.IsMapped(window)) clients.push_back(window);
    }
    return clients;
}

// Whether `pid` is a process that this one can see.
bool IsProcessHere(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The process that shows `window`: the X server's own word on the client that made it, else
// the process the window names (_NET_WM_PID); 0 when the window says it comes from another
// host, or when the id is no process here (a sandbox's own numbering, or made up): then only
// the window's going counts, never an id that has "ended" before it was watched.
pid_t LocalProcessOf(Connection& x, Window window) {
    Atom type;
    int format;
    const auto machine = x.Property(window, XA_WM_CLIENT_MACHINE, type, format);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return 0;
    const bool named = !machine.empty();
    if (named && !SameIgnoringCase(std::string(machine.begin(), machine.end()), host)) return 0;
    pid_t pid = x.ClientProcess(window);
    if (pid == 0 && named) {
        const auto property = x.Property(window, x.Intern("_NET_WM_PID"), type, format);
        if (format == 32 && property.size() >= sizeof(long)) {
            const long value = *reinterpret_cast<const long*>(property.data());
            if (value > 0 && value <= INT_MAX) pid = static_cast<pid_t>(value);
        }
    }
    return pid > 0 && pid != ::getpid() && IsProcessHere(pid) ? pid : 0;
}

class X11ClosingWindow : public ClosingWindow {
public:
    X11ClosingWindow(const X11& library, Window window, pid_t process) : m_x(library), m_window(window) {
        if (process != 0) m_process = std::make_unique<posix::ProcessExitWatch>(process);
    }

    bool WaitUntilGone(unsigned milliseconds) override {
        if (m_process) return m_process->WaitForExit(milliseconds);
        Connection x(m_x);
        const unsigned long long end = posix::MonotonicMilliseconds() + milliseconds;
        for (;;) {
            if (!x.IsOpen()) return false;  // cannot be told
            if (!x.Exists(m_window)) return true;
            const unsigned long long now = posix::MonotonicMilliseconds();
            if (now >= end) return false;
            const unsigned long long step = std::min<unsigned long long>(end - now, kPollMilliseconds);
            timespec pause{0, static_cast<long>(step) * 1000000L};
            ::nanosleep(&pause, nullptr);
        }
    }

private:
    static constexpr unsigned long long kPollMilliseconds = 50;
    const X11& m_x;
    Window m_window;
    std::unique_ptr<posix::ProcessExitWatch> m_process;
};

}  // namespace

std::unique_ptr<ClosingWindow> CloseX11Window(const std::string& windowClass, const std::string& title) {
    if (windowClass.empty() && title.empty()) return nullptr;
    const X11* library = X11::Load();
    if (library == nullptr) return nullptr;
    Connection x(*library);
    if (!x.IsOpen()) return nullptr;

    for (Window window : ClientWindows(x)) {
        if (!ClassMatches(x, window, windowClass) || !TitleMatches(x, window, title)) continue;
        // Watched before the request, while the process surely still runs.
        auto closing = std::make_unique<X11ClosingWindow>(*library, window, LocalProcessOf(x, window));
        const Atom netClose = x.Intern("_NET_CLOSE_WINDOW");
        const auto supported = x.Windows(x.Root(), x.Intern("_NET_SUPPORTED"));
        const bool managerCloses = std::find(supported.begin(), supported.end(), netClose) != supported.end() &&
                                   !x.Windows(x.Root(), x.Intern("_NET_SUPPORTING_WM_CHECK")).empty();
        if (managerCloses) {
            x.SendClientMessage(x.Root(), window, netClose, CurrentTime, 2,
                                SubstructureRedirectMask | SubstructureNotifyMask);
        } else {
            x.SendClientMessage(window, window, x.Intern("WM_PROTOCOLS"),
                                static_cast<long>(x.Intern("WM_DELETE_WINDOW")), CurrentTime, NoEventMask);
        }
        return closing;
    }
    return nullptr;
}

}  // namespace vormlift
