#include "window_placement.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>

namespace host::window {
namespace {

#ifdef GDK_WINDOWING_X11
// The X window of a realized GTK window; 0 on another backend or before it has one.
Window xWindowOf(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
  return gdk_x11_surface_get_xid(surface);
}

// The frame a window manager puts around window (_NET_FRAME_EXTENTS): left, right, top, bottom; zeros
// without one.
void frameExtents(Display* x, Window window, long extents[4]) {
  std::fill(extents, extents + 4, 0L);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Atom name = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
  if (XGetWindowProperty(x, window, name, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 4) {
    std::copy(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + 4, extents);
  }
  if (data) XFree(data);
}

// Moves the mapped `window` so that its centre is the centre of `over`, kept on the screen. Under a
// window manager the request places the window's frame (ICCCM, north-west gravity), so the frame's
// extents are taken off. false while the window does not have its size yet (its first one is 1x1, till
// GTK's layout has resized it and the server, or the window manager, has carried the resize out).
bool moveOver(GtkWindow* window, GtkWindow* over) {
  Window child = xWindowOf(window);
  Window parent = xWindowOf(over);
  if (!child || !parent) return true;
  Display* x = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window)));
  XWindowAttributes parentArea;
  XWindowAttributes childArea;
  if (!XGetWindowAttributes(x, parent, &parentArea) || !XGetWindowAttributes(x, child, &childArea)) return true;
  if (childArea.width <= 1 || childArea.height <= 1) return false;
  int left = 0;
  int top = 0;
  Window ignored;
  XTranslateCoordinates(x, parent, parentArea.root, 0, 0, &left, &top, &ignored);
  long frame[4];
  frameExtents(x, child, frame);
  int width = childArea.width + static_cast<int>(frame[0] + frame[1]);
  int height = childArea.height + static_cast<int>(frame[2] + frame[3]);
  int newLeft = left + (parentArea.width - childArea.width) / 2 - static_cast<int>(frame[0]);
  int newTop = top + (parentArea.height - childArea.height) / 2 - static_cast<int>(frame[2]);
  newLeft = std::clamp(newLeft, 0, std::max(0, WidthOfScreen(parentArea.screen) - width));
  newTop = std::clamp(newTop, 0, std::max(0, HeightOfScreen(parentArea.screen) - height));
  XMoveWindow(x, child, newLeft, newTop);
  XFlush(x);
  return true;
}

// Once mapped and sized, the window is moved, once: after that it stays where the user puts it.
void surfaceChanged(GdkSurface* surface, GParamSpec*, GtkWindow* window) {
  if (!gdk_surface_get_mapped(surface)) return;
  auto* over = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(window), "print-dialog-over"));
  if (over && !moveOver(window, over)) return;
  g_signal_handlers_disconnect_by_func(surface, reinterpret_cast<gpointer>(surfaceChanged), window);
}

// A window shown after it was asked to be centred is centred once it has its surface.
void realized(GtkWidget* window, gpointer over) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(realized), over);
  centreOver(GTK_WINDOW(window), GTK_WINDOW(over));
}
#endif

}  // namespace

void centreOver(GtkWindow* window, GtkWindow* over) {
#ifdef GDK_WINDOWING_X11
  if (!over) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface) {
    g_signal_connect_object(window, "realize", G_CALLBACK(realized), over, G_CONNECT_DEFAULT);
    return;
  }
  if (!GDK_IS_X11_SURFACE(surface)) return;
  g_object_set_data(G_OBJECT(window), "print-dialog-over", over);
  // Placed once the server has mapped it at its size: by then a window manager has framed and placed
  // it, and what it did is corrected rather than raced.
  for (const char* property : {"notify::mapped", "notify::width", "notify::height"})
    g_signal_connect_object(surface, property, G_CALLBACK(surfaceChanged), window, G_CONNECT_DEFAULT);
  surfaceChanged(surface, nullptr, window);
#else
  (void)window;
  (void)over;
#endif
}

void refocus(GtkWindow* window) {
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) return;
  gtk_window_present(window);
}

}  // namespace host::window
