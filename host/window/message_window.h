// An alert or a notice as a modal message window over the window the user works in.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace host::window {

// Shows the message with a button named `dismissal` (OK; the default, pressed by Return and Escape too) and
// waits, running GTK's main loop, until the user dismisses it; closing it from the window manager dismisses
// it too. Then `over` has the keyboard again.
void showMessage(GtkWindow* over, const std::string& title, const std::string& header, const std::string& message,
                 const std::string& dismissal);

}  // namespace host::window
