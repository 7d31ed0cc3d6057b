#include "port_changes.h"

#include "HIToolbox/toolkit_internal.h"
#include "QuickDraw/port_internal.h"
#include "toolkit.h"

namespace platform::driver {

namespace {

void appendNumber(std::string* look, long number) {
  look->append(std::to_string(number));
  look->push_back(',');
}

// Everything of a window that its drawing depends on, as one string to compare.
std::string lookOf(toolbox::Window* window) {
  std::string look = window->title;
  look.push_back('\n');
  for (toolbox::Control* control : toolbox::windowControls(window)) {
    const Rect& b = control->bounds;
    for (long number :
         {long(control->kind), long(toolbox::controlVisible(control)), long(toolbox::controlEnabled(control)),
          long(control->value), long(b.top), long(b.left), long(b.bottom), long(b.right), long(control->selectionStart),
          long(control->selectionEnd), long(window->focus == control), long(window->defaultButton == control)}) {
      appendNumber(&look, number);
    }
    look.append(control->title).push_back('\0');
    for (const std::string& item : control->items) look.append(item).push_back('\0');
    look.append(control->text).push_back('\n');
  }
  return look;
}

}  // namespace

bool setWindowScale(WindowRef ref, int scale) {
  toolbox::Window* window = toolbox::windowFrom(ref);
  return window && drawing::setPortScale(window->port, scale);
}

cairo_surface_t* drawnWindowSurface(WindowRef ref) {
  drawWindow(ref);
  toolbox::Window* window = toolbox::windowFrom(ref);  // a draw handler may have disposed of it
  return window ? drawing::portSurface(window->port) : nullptr;
}

std::vector<WindowRef> PortChanges::take() {
  std::vector<WindowRef> changed;
  std::map<WindowRef, std::string> looks;
  for (toolbox::Window* window : toolbox::shownWindows()) {
    WindowRef ref = toolbox::refOf(window);
    std::string look = lookOf(window);
    auto known = looks_.find(ref);
    if (known == looks_.end() || known->second != look) changed.push_back(ref);
    looks.emplace(ref, std::move(look));
  }
  looks_ = std::move(looks);
  return changed;
}

}  // namespace platform::driver
