#pragma once

#include <string>

namespace vormlift {

/// Shows a modal GTK 3 message dialog captioned `caption` with `text` (lines separated by
/// CR LF), the icon of `style` and its buttons: OK, OK and "Abbrechen", or "Ja" and "Nein".
/// Escape and the window's close button answer Cancel, No for a Yes/No question, OK when OK is
/// the only button. The dialog is shown by the GTK thread (see freedesktop/gtk_thread.h), which is
/// started only when DISPLAY or WAYLAND_DISPLAY is set. Returns the answer (kAnswerOk,
/// kAnswerCancel, kAnswerYes, kAnswerNo), or kAnswerNone when no dialog could be shown: no
/// display, no GTK.
int AskWithGtkDialog(const std::string& caption, const std::string& text, unsigned style);

/// True when DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayIsSet();

/// The GTK 3 library, loaded and connected to the display on the first call; null when there is
/// no display or no GTK. For the GTK thread alone, which makes every GTK call.
void* GtkOnDisplay();

}  // namespace vormlift
