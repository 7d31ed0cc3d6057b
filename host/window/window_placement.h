// Where a window that belongs to another opens, and where the keyboard goes when it has gone.
#pragma once

#include <gtk/gtk.h>

namespace host::window {

// Centres `window` over `over`, kept on the screen, once it is mapped. GTK 4 cannot place
// a toplevel, and being transient for `over` is not enough: without a window manager an X11 window opens
// at the screen's corner, and some window managers (xfwm4) centre it on the screen. So on X11 the window
// asks to be moved there, as a client may; elsewhere the compositor places it.
void centreOver(GtkWindow* window, GtkWindow* over);

// Gives `window` the keyboard focus again, once a window over it has gone: a window manager may leave
// no window focused when a transient window closes, and without one the focus goes to the root.
void refocus(GtkWindow* window);

}  // namespace host::window
