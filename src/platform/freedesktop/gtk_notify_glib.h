#pragma once

// GLib as the GTK dialogs and the libnotify notifications reach it: both libraries are loaded
// at run time, so the few GLib types they pass are declared here instead of in GLib's headers.
#include <cstdint>
#include <string>

#include "platform/linux/runtime_library.h"

namespace vormlift::glib {

using gboolean = int;

struct GError {
    std::uint32_t domain;
    int code;
    char* message;
};

struct GList {
    void* data;
    GList* next;
    GList* prev;
};

/// Sends every log message of GLib and the libraries on it to nowhere, so that standard error
/// carries the program's own reports only. `library` is any loaded library linked with GLib;
/// the first call installs the writer, later calls do nothing. False when GLib lacks it.
bool SilenceLog(void* library);

/// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD: GTK shows nothing of
/// a text that is not UTF-8, and D-Bus refuses it. Paths in messages may come from file names
/// in any encoding. `library` is any loaded library linked with GLib.
std::string MakeValidUtf8(void* library, const std::string& text);

}  // namespace vormlift::glib
