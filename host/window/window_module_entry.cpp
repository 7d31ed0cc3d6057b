// The window module's one entry point, which print-dialog finds with dlsym (window_module.h).
#include <type_traits>

#include "dialog_windows.h"
#include "window_module.h"

extern "C" __attribute__((visibility("default"))) host::WindowActions* print_dialog_open_window(
    const std::vector<host::Printer>& printers, std::ostream& errors, std::string* error) {
  return host::window::DialogWindows::open(printers, errors, error).release();
}

static_assert(std::is_same_v<decltype(&print_dialog_open_window), host::WindowModuleEntry>,
              "the entry point is called through the program's WindowModuleEntry");
