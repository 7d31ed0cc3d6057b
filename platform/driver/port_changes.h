// A window's port as a desktop toolkit shows it: drawn at the screen's scale, and redrawn when what the
// window shows has changed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/HIToolbox.h"

// cairo's own declaration, so that a caller without cairo's headers can pass the surface on.
typedef struct _cairo_surface cairo_surface_t;

#pragma GCC visibility push(default)

namespace platform::driver {

// The window's port gets `scale` device pixels per coordinate unit (1 to 4), so that text on a screen
// with more pixels is drawn sharp rather than enlarged. False for an unknown window or scale.
bool setWindowScale(WindowRef window, int scale);
// Draws the whole window into its port and gives the port's surface (owned by the platform, valid
// until the window changes scale or goes), or nullptr for a window that is gone or has no port.
cairo_surface_t* drawnWindowSurface(WindowRef window);

// Tells which shown windows look different from when it last told: a window newly shown, or one of
// whose controls changed value, visibility, enabling, bounds, title, items, text, selection or focus,
// as the extension's calls change them. A toolkit asks after each event and redraws those windows.
class PortChanges {
 public:
  // The shown windows whose look changed since the last call, front window last. Windows no longer
  // shown are forgotten.
  std::vector<WindowRef> take();

 private:
  std::map<WindowRef, std::string> looks_;
};

}  // namespace platform::driver

#pragma GCC visibility pop
