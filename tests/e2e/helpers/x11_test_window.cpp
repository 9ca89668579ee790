// A top-level X11 window with a given class and title that writes "ready" to a record file once
// it is shown and "closed" when the window manager or another client asks it to close.
// Usage: x11_test_window CLASS TITLE RECORD [EXIT_DELAY_MS pid|wrongpid|nopid]
// With EXIT_DELAY_MS the program takes that long to end after the close request and writes
// "exited" as its last act. "pid" names its process and host on the window (_NET_WM_PID,
// WM_CLIENT_MACHINE) and takes the window down at once; "wrongpid" does the same with an id
// that is no process (as a sandboxed program's own numbering would); "nopid" names neither and
// keeps the window until it ends.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void Record(const char* path, const char* what) {
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", what);
        std::fclose(file);
    }
}

void SleepMilliseconds(long milliseconds) {
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) return 2;
    const long exitDelay = argc == 6 ? std::atol(argv[4]) : 0;
    const bool wrongProcess = argc == 6 && std::strcmp(argv[5], "wrongpid") == 0;
    const bool namesProcess = argc == 6 && (std::strcmp(argv[5], "pid") == 0 || wrongProcess);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 3;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XClassHint hint;
    hint.res_name = argv[1];
    hint.res_class = argv[1];
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, argv[2]);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<unsigned char*>(argv[2]), static_cast<int>(std::strlen(argv[2])));
    if (namesProcess) {
        const long pid = wrongProcess ? 2147483000L : static_cast<long>(getpid());  // above any pid_max
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) Record(argv[3], "ready");
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            Record(argv[3], "closed");
            break;
        }
    }
    if (exitDelay > 0) {
        if (namesProcess) {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
        SleepMilliseconds(exitDelay);
        Record(argv[3], "exited");
    }
    XCloseDisplay(display);
    return 0;
}
