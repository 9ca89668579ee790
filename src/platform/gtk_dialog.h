#pragma once

#include <string>

namespace vormlift {

/// Shows a modal GTK 3 message dialog captioned `caption` with `text` (lines separated by
/// CR LF), the icon of `style` and its buttons: OK, OK and "Abbrechen", or "Ja" and "Nein".
/// Escape and the window's close button answer Cancel, No for a Yes/No question, OK when OK is
/// the only button. GTK is loaded on the first call, and only when DISPLAY or WAYLAND_DISPLAY
/// is set. Returns the answer (kAnswerOk, kAnswerCancel, kAnswerYes, kAnswerNo), or kAnswerNone
/// when no dialog could be shown: no display, no GTK.
int AskWithGtkDialog(const std::string& caption, const std::string& text, unsigned style);

/// The GTK 3 library, loaded and connected to the display as for the dialogs above, for other
/// windows of the program on the same thread; null when there is no display or no GTK.
void* GtkOnDisplay();

}  // namespace vormlift
