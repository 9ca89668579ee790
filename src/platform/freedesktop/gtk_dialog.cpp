/*
 * Shows a modal message box through GTK 3, which is loaded at run time. Gtk::Load opens the
 * library once, looks up every function, sends GLib's log to nowhere, keeps the C locale and
 * connects to the display; its result, a table or nullptr, is kept in a static for all later
 * calls. AskWithGtkDialog first checks the environment for a display, then runs AskOnGtkThread on
 * the GTK thread and waits for its answer. AskOnGtkThread turns the style bits into a message
 * type, an icon and buttons, runs the dialog and turns the response into an answer. GtkOnDisplay
 * hands the same loaded library to other GTK code.
 */
#include <cstdlib>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/freedesktop/gtk_dialog.h"
#include "platform/freedesktop/gtk_notify_glib.h"
#include "platform/freedesktop/gtk_thread.h"

namespace vormlift {

namespace {

using glib::gboolean;
using Widget = void;  // GtkWidget, GtkWindow, GtkDialog

// GtkMessageType, GtkDialogFlags and GtkResponseType values.
enum : int {
    // These are passed unchanged to messageDialogNew, so each must equal GTK's own number for that
    // type.
    kMessageInfo = 0,
    kMessageWarning = 1,
    kMessageQuestion = 2,
    kMessageError = 3,
    kMessageOther = 4,
};
constexpr int kDialogModal = 1;
// The dialog is made without stock buttons, so that AskOnGtkThread can add its own labels with the
// answer codes as response identifiers.
constexpr int kButtonsNone = 0;
constexpr int kWindowPositionCenter = 1;
constexpr int kIconSizeDialog = 6;

// The GTK functions used here, looked up at run time so that the program also runs where GTK
// is not installed.
struct Gtk {
    void* library;
    void (*disableSetlocale)();
    gboolean (*initCheck)(int* argc, char*** argv);
    // Takes a printf format; callers pass "%s" and the text, so that a percent sign in the text is
    // shown and not read as a format.
    Widget* (*messageDialogNew)(Widget* parent, int flags, int type, int buttons, const char* format, ...);
    Widget* (*imageFromIconName)(const char* name, int size);
    void (*setImage)(Widget* dialog, Widget* image);
    void (*showWidget)(Widget* widget);
    void (*setTitle)(Widget* window, const char* title);
    void (*setPosition)(Widget* window, int position);
    void (*setKeepAbove)(Widget* window, gboolean above);
    Widget* (*addButton)(Widget* dialog, const char* label, int response);
    void (*setDefaultResponse)(Widget* dialog, int response);
    void (*grabFocus)(Widget* widget);
    int (*run)(Widget* dialog);
    void (*destroy)(Widget* widget);

    // GTK once it is loaded and connected to the display; nullptr when that is not possible.
    static const Gtk* Load() {
        // The lambda runs once, under the guarded initialisation of a local static; a nullptr from
        // any failed step is kept too, so loading is never tried again.
        static const Gtk* loaded = []() -> const Gtk* {
            void* library = OpenRuntimeLibrary("libgtk-3.so.0");
            if (library == nullptr) return nullptr;
            static Gtk g;
            g.library = library;
            const bool ok = FindFunction(library, "gtk_disable_setlocale", g.disableSetlocale) &&
                            FindFunction(library, "gtk_init_check", g.initCheck) &&
                            FindFunction(library, "gtk_message_dialog_new", g.messageDialogNew) &&
                            FindFunction(library, "gtk_image_new_from_icon_name", g.imageFromIconName) &&
                            FindFunction(library, "gtk_message_dialog_set_image", g.setImage) &&
                            FindFunction(library, "gtk_widget_show", g.showWidget) &&
                            FindFunction(library, "gtk_window_set_title", g.setTitle) &&
                            FindFunction(library, "gtk_window_set_position", g.setPosition) &&
                            FindFunction(library, "gtk_window_set_keep_above", g.setKeepAbove) &&
                            FindFunction(library, "gtk_dialog_add_button", g.addButton) &&
                            FindFunction(library, "gtk_dialog_set_default_response", g.setDefaultResponse) &&
                            FindFunction(library, "gtk_widget_grab_focus", g.grabFocus) &&
                            FindFunction(library, "gtk_dialog_run", g.run) &&
                            FindFunction(library, "gtk_widget_destroy", g.destroy);
            if (!ok) return nullptr;
            // This is installed before gtk_init_check, so messages logged while the display is
            // opened are dropped as well.
            glib::SilenceLog(library);
            // The program's own texts and comparisons keep the C locale; GTK would switch the
            // whole process to the user's.
            g.disableSetlocale();
            // No command-line arguments are handed to GTK. False here means no display could be
            // opened, and that outcome is kept for good.
            if (!g.initCheck(nullptr, nullptr)) return nullptr;
            return &g;
        }();
        return loaded;
    }
};

struct Kind {
    int messageType;
    const char* iconName;
};

Kind KindOf(unsigned style) {
    switch (style & kStyleIconMask) {
        case kStyleError: return {kMessageError, "dialog-error"};
        case kStyleWarning: return {kMessageWarning, "dialog-warning"};
        case 0x20: return {kMessageQuestion, "dialog-question"};
        case 0x40: return {kMessageInfo, "dialog-information"};
        // With no icon name, AskOnGtkThread skips setImage, and the dialog shows no picture.
        default: return {kMessageOther, nullptr};
    }
}

struct Button {
    const char* label;
    // This is used both as the response identifier given to addButton and as the value compared
    // with run's result.
    int answer;
};

// Shows the dialog of AskWithGtkDialog; on the GTK thread.
int AskOnGtkThread(const std::string& caption, const std::string& text, unsigned style) {
    const Gtk* gtk = Gtk::Load();
    if (gtk == nullptr) return kAnswerNone;

    // The answers are the button identifiers of the Windows message box; the first button is
    // the default one, as there.
    const unsigned buttons = style & kStyleButtonMask;
    const bool yesNo = buttons == kStyleYesNo;
    const bool okCancel = buttons == kStyleOkCancel;
    const Button yesNoButtons[] = {{"_Ja", kAnswerYes}, {"_Nein", kAnswerNo}};
    const Button okCancelButtons[] = {{"_OK", kAnswerOk}, {"_Abbrechen", kAnswerCancel}};
    // With Yes/No, first points at the Ja/Nein pair, count is 2 and dismissed is No. Any style
    // that is neither pair gets okCancelButtons with count 1, so only "_OK" is added and a
    // dismissal answers OK.
    const Button* first = yesNo ? yesNoButtons : okCancelButtons;
    const int count = yesNo || okCancel ? 2 : 1;
    const int dismissed = yesNo ? kAnswerNo : okCancel ? kAnswerCancel : kAnswerOk;

    const Kind kind = KindOf(style);
    Widget* dialog = gtk->messageDialogNew(nullptr, kDialogModal, kind.messageType, kButtonsNone, "%s",
                                           glib::MakeValidUtf8(gtk->library, WithoutCarriageReturns(text)).c_str());
    if (dialog == nullptr) return kAnswerNone;
    // GTK 3 leaves the message type's icon out unless the dialog is given one.
    if (kind.iconName != nullptr) {
        Widget* image = gtk->imageFromIconName(kind.iconName, kIconSizeDialog);
        gtk->setImage(dialog, image);
        gtk->showWidget(image);
    }
    gtk->setTitle(dialog, glib::MakeValidUtf8(gtk->library, caption).c_str());
    gtk->setPosition(dialog, kWindowPositionCenter);
    gtk->setKeepAbove(dialog, 1);
    Widget* defaultButton = nullptr;
    // The first button is kept so that it can take the focus.
    for (int i = 0; i < count; ++i) {
        Widget* button = gtk->addButton(dialog, first[i].label, first[i].answer);
        if (i == 0) defaultButton = button;
    }
    // Enter activates the first button.
    gtk->setDefaultResponse(dialog, first[0].answer);
    if (defaultButton != nullptr) gtk->grabFocus(defaultButton);

    const int response = gtk->run(dialog);
    gtk->destroy(dialog);

    for (int i = 0; i < count; ++i) {
        if (response == first[i].answer) return response;
    }
    // This is reached for any response that is not one of the added buttons' identifiers.
    return dismissed;  // Escape, the close button, or the window destroyed
}

}  // namespace

bool DisplayIsSet() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset.
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

void* GtkOnDisplay() {
    // The environment is checked first, so GTK is never loaded without a display.
    if (!DisplayIsSet()) return nullptr;
    const Gtk* gtk = Gtk::Load();
    return gtk == nullptr ? nullptr : gtk->library;
}

int AskWithGtkDialog(const std::string& caption, const std::string& text, unsigned style) {
    // Without a display, the GTK thread is not started at all.
    if (!DisplayIsSet()) return kAnswerNone;
    int answer = kAnswerNone;
    // The captured references stay valid, because RunOnGtkThread returns only after the task has
    // run or been refused. When it is refused, answer stays kAnswerNone.
    RunOnGtkThread([&] { answer = AskOnGtkThread(caption, text, style); });
    return answer;
}

}  // namespace vormlift
