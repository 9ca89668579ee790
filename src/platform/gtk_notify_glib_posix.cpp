/*
 * Silences GLib logging by installing a writer that drops every message, through a setter looked
 * up by name in the given library. The install runs once per process, and later calls return that
 * first result whatever library they pass.
 */
#include <cstddef>

#include "platform/gtk_notify_glib.h"

namespace vormlift::glib {

namespace {

using LogWriter = int (*)(int level, const void* fields, std::size_t count, void* data);
using SetLogWriter = void (*)(LogWriter writer, void* data, void (*freeData)(void*));
constexpr int kLogWriterHandled = 1;

// Reports every message as handled, so GLib writes nothing for it.
int DropMessage(int, const void*, std::size_t, void*) { return kLogWriterHandled; }

}  // namespace

bool SilenceLog(void* library) {
    // GLib accepts one writer per process and aborts on a second.
    static const bool installed = [library] {
        SetLogWriter setWriter = nullptr;
        if (!Find(library, "g_log_set_writer_func", setWriter)) return false;
        setWriter(DropMessage, nullptr, nullptr);
        return true;
    }();
    return installed;
}

}  // namespace vormlift::glib
