// The notification area on Linux: one freedesktop notification (through libnotify, loaded at
// run time) that every balloon shows or replaces. There is no icon to keep: the "icon" is in
// place once the notification service has answered, and removing it closes the notification.
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "platform/freedesktop/gtk_notify_glib.h"
#include "platform/notification_area.h"

namespace vormlift {

namespace {

using glib::gboolean;
using glib::GError;
using glib::GList;
using Notification = void;  // NotifyNotification

// It takes the place of a timeout of 0 in ShowBalloon.
constexpr int kExpiresDefault = -1;  // NOTIFY_EXPIRES_DEFAULT: the service's own display time

// The libnotify, GLib and GObject functions used here; all reached through libnotify.
struct LibNotify {
    // Valid passes this handle to MakeValidUtf8, so that the GLib functions are found through
    // libnotify.
    void* library;
    gboolean (*init)(const char* appName);
    void (*uninit)();
    gboolean (*getServerInfo)(char** name, char** vendor, char** version, char** specVersion);
    GList* (*getServerCaps)();
    Notification* (*newNotification)(const char* summary, const char* body, const char* icon);
    gboolean (*update)(Notification* notification, const char* summary, const char* body, const char* icon);
    void (*setTimeout)(Notification* notification, int milliseconds);
    gboolean (*show)(Notification* notification, GError** error);
    gboolean (*close)(Notification* notification, GError** error);
    void (*objectUnref)(void* object);
    void (*free)(void* memory);
    void (*listFreeFull)(GList* list, void (*freeData)(void*));
    char* (*markupEscape)(const char* text, long length);

    static const LibNotify* Load() {
        // This runs once; a nullptr from a missing library or function is kept, and later calls
        // get it again without retrying.
        static const LibNotify* loaded = []() -> const LibNotify* {
            void* library = OpenRuntimeLibrary("libnotify.so.4");
            if (library == nullptr) return nullptr;
            static LibNotify n;
            n.library = library;
            const bool ok = FindFunction(library, "notify_init", n.init) &&
                            FindFunction(library, "notify_uninit", n.uninit) &&
                            FindFunction(library, "notify_get_server_info", n.getServerInfo) &&
                            FindFunction(library, "notify_get_server_caps", n.getServerCaps) &&
                            FindFunction(library, "notify_notification_new", n.newNotification) &&
                            FindFunction(library, "notify_notification_update", n.update) &&
                            FindFunction(library, "notify_notification_set_timeout", n.setTimeout) &&
                            FindFunction(library, "notify_notification_show", n.show) &&
                            FindFunction(library, "notify_notification_close", n.close) &&
                            FindFunction(library, "g_object_unref", n.objectUnref) &&
                            FindFunction(library, "g_free", n.free) &&
                            FindFunction(library, "g_list_free_full", n.listFreeFull) &&
                            FindFunction(library, "g_markup_escape_text", n.markupEscape);
            if (!ok) return nullptr;
            // SilenceLog keeps the result of its first call for the whole process. When the GTK
            // dialogs installed the writer first, this call changes nothing.
            glib::SilenceLog(library);
            return &n;
        }();
        return loaded;
    }
};

// The program file's name without its extension, as the message captions show it.
std::string ApplicationName() {
    std::vector<char> buffer(PATH_MAX);
    // readlink does not end the path with a zero byte, so exactly `length` bytes are taken. A
    // failure of -1 gives an empty path, and the name falls back to "vormlift".
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    const std::string path = length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
    const std::string name = NameWithoutExtension(path, '/');
    return name.empty() ? "vormlift" : name;
}

const char* IconName(unsigned flags) {
    // Only the low four bits count. For example, flags 0x12 gives 2, which is "dialog-warning"; 0
    // and 4 to 15 give an empty name.
    switch (flags & 0x0F) {  // the NIIF_ icon kinds
        case 1: return "dialog-information";
        case 2: return "dialog-warning";
        case 3: return "dialog-error";
        default: return "";
    }
}

class FreedesktopNotificationArea : public NotificationArea {
public:
    // A shown notification is closed before the object's reference is dropped. uninit runs only if
    // init succeeded.
    ~FreedesktopNotificationArea() override {
        if (m_notification != nullptr) {
            CloseShown();
            m_lib->objectUnref(m_notification);
        }
        if (m_initialized) m_lib->uninit();
    }

    bool CreateOwner() override {
        // After a first success, nothing is loaded or asked again. Until then, each failed step is
        // tried again on the next call, although a failed library load stays failed.
        if (m_serviceAnswered) return true;
        if (m_lib == nullptr) m_lib = LibNotify::Load();
        if (m_lib == nullptr) return false;
        if (!m_initialized) m_initialized = m_lib->init(Valid(ApplicationName()).c_str()) != 0;
        if (!m_initialized) return false;
        char *name = nullptr, *vendor = nullptr, *version = nullptr, *specVersion = nullptr;
        // Asking for the server's details checks that a notification service answers. The strings
        // are not used, only freed.
        if (!m_lib->getServerInfo(&name, &vendor, &version, &specVersion)) return false;
        for (char* text : {name, vendor, version, specVersion}) m_lib->free(text);
        // Asked once: a service that parses markup in bodies gets escaped text, so that characters
        // such as < and & show as written.
        m_bodyMarkup = ServiceHasCapability("body-markup");
        m_serviceAnswered = true;
        return true;
    }

    bool HasOwner() const override { return m_serviceAnswered; }

    bool AddIcon(const std::string&, unsigned id, unsigned) override {
        // One icon at a time: a second AddIcon fails until RemoveIcon. The id is kept, and later
        // calls with any other id are refused.
        if (!m_serviceAnswered || m_iconAdded) return false;
        m_iconAdded = true;
        m_iconId = id;
        return true;
    }

    bool ShowBalloon(unsigned timeout, const std::string& title, const std::string& text, unsigned flags,
                     unsigned id) override {
        if (!m_iconAdded || id != m_iconId) return false;
        // An empty text takes the current balloon away, as the Windows shell does.
        if (text.empty()) return CloseShown();

        const std::string summary = Valid(title);
        // For example, with body markup, "a < b" is sent as "a &lt; b".
        const std::string body = m_bodyMarkup ? Escaped(Valid(text)) : Valid(text);
        // One notification object serves every balloon: the first creates it, and later ones
        // update it, so the service replaces the shown balloon instead of adding another.
        if (m_notification == nullptr) {
            m_notification = m_lib->newNotification(summary.c_str(), body.c_str(), IconName(flags));
            if (m_notification == nullptr) return false;
        } else {
            m_lib->update(m_notification, summary.c_str(), body.c_str(), IconName(flags));
        }
        // 0 asks the service for its own display time, as Windows does with its shortest time;
        // for the service 0 would mean "never".
        int milliseconds = timeout > INT_MAX ? INT_MAX : static_cast<int>(timeout);
        if (milliseconds == 0) milliseconds = kExpiresDefault;
        m_lib->setTimeout(m_notification, milliseconds);
        // No error details are collected. m_shown records whether show succeeded, so that
        // CloseShown asks to close only what was shown.
        m_shown = m_lib->show(m_notification, nullptr) != 0;
        return m_shown;
    }

    bool RemoveIcon(unsigned id) override {
        if (!m_iconAdded || id != m_iconId) return false;
        // The notification object is kept for a later AddIcon. The icon counts as removed even
        // when closing fails.
        CloseShown();
        m_iconAdded = false;
        return true;
    }

private:
    // True when nothing is shown. m_shown is cleared before the close, so a failed close is not
    // tried again.
    bool CloseShown() {
        if (!m_shown) return true;
        m_shown = false;
        return m_lib->close(m_notification, nullptr) != 0;
    }

    std::string Valid(const std::string& text) const { return glib::MakeValidUtf8(m_lib->library, text); }

    std::string Escaped(const std::string& text) const {
        // GLib allocates the escaped buffer; it is copied and released with g_free. A null result
        // leaves the text unescaped.
        char* escaped = m_lib->markupEscape(text.c_str(), static_cast<long>(text.size()));
        if (escaped == nullptr) return text;
        std::string copy(escaped);
        m_lib->free(escaped);
        return copy;
    }

    bool ServiceHasCapability(const std::string& capability) const {
        // The caller owns the list and its strings; g_list_free_full releases both, calling g_free
        // on each entry.
        GList* caps = m_lib->getServerCaps();
        bool found = false;
        for (GList* entry = caps; entry != nullptr; entry = entry->next)
            found = found || (entry->data != nullptr && capability == static_cast<const char*>(entry->data));
        if (caps != nullptr) m_lib->listFreeFull(caps, m_lib->free);
        return found;
    }

    const LibNotify* m_lib = nullptr;
    bool m_initialized = false;
    // Set once the service has answered in CreateOwner; AddIcon requires it.
    bool m_serviceAnswered = false;
    bool m_bodyMarkup = false;
    bool m_iconAdded = false;
    unsigned m_iconId = 0;
    // Created by the first balloon. The destructor drops its reference.
    Notification* m_notification = nullptr;
    bool m_shown = false;
};

}  // namespace

// Nothing is loaded here; libnotify is first reached in CreateOwner.
std::unique_ptr<NotificationArea> MakeNotificationArea() { return std::make_unique<FreedesktopNotificationArea>(); }

}  // namespace vormlift
