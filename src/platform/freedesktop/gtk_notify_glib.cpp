/*
 * Reaches two GLib functions through the handle of any library linked with GLib. One installs a
 * log writer that drops every message; the other repairs text to valid UTF-8. Each lookup result
 * is kept in statics.
 */
#include <cstddef>

#include "platform/freedesktop/gtk_notify_glib.h"

namespace vormlift::glib {

namespace {

using LogWriter = int (*)(int level, const void* fields, std::size_t count, void* data);
using SetLogWriter = void (*)(LogWriter writer, void* data, void (*freeData)(void*));
constexpr int kLogWriterHandled = 1;

// Reports each message as handled, so GLib writes nothing further for it.
int DropMessage(int, const void*, std::size_t, void*) { return kLogWriterHandled; }

}  // namespace

bool SilenceLog(void* library) {
    // GLib accepts one writer per process and aborts on a second.
    static const bool installed = [library] {
        SetLogWriter setWriter = nullptr;
        if (!FindFunction(library, "g_log_set_writer_func", setWriter)) return false;
        setWriter(DropMessage, nullptr, nullptr);
        return true;
    }();
    return installed;
}

std::string MakeValidUtf8(void* library, const std::string& text) {
    using MakeValid = char* (*)(const char* text, long length);
    using Free = void (*)(void* memory);
    // Once both pointers are found, later calls skip the lookup.
    static MakeValid makeValid = nullptr;
    static Free free = nullptr;
    if ((makeValid == nullptr || free == nullptr) &&
        !(FindFunction(library, "g_utf8_make_valid", makeValid) && FindFunction(library, "g_free", free)))
        return text;
    char* valid = makeValid(text.data(), static_cast<long>(text.size()));
    if (valid == nullptr) return text;
    std::string copy(valid);
    // The repaired text is in a buffer from GLib, so it is copied and then released with g_free.
    free(valid);
    return copy;
}

}  // namespace vormlift::glib
