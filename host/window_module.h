// The dialog's desktop window lives in a module of its own, print-dialog-window.so beside the program,
// loaded only when a window opens: a run without --window never maps the toolkit, its display
// libraries or their relocations. The module has one C entry point, found with dlsym.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "program.h"

namespace host {

class WindowActions;
struct Printer;

// The module's entry point: opens the display and returns the window, which the caller owns and
// deletes; nullptr with *error (in the user's words) when no window can be opened.
using WindowModuleEntry = WindowActions* (*)(const std::vector<Printer>& printers, std::ostream& errors,
                                             std::string* error);
inline constexpr char kWindowModuleEntryName[] = "print_dialog_open_window";

// The module's entry point, loaded from path; nullptr with *error when the file is missing, is no
// module, or is not the window's. Once loaded, the module stays for the process's life: the toolkit it
// brings registers its types with GLib for good, and cannot be unloaded.
WindowModuleEntry loadWindowModule(const std::string& path, std::string* error);

// A WindowOpener that loads the module at path when a window is first opened.
WindowOpener windowOpenerFromModule(std::string path);

}  // namespace host
