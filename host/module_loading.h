// The program's optional parts live in modules beside it, each loaded only when it is first needed (the
// window, the desktop notification), so that a run without them never maps their libraries. Each
// module has one C entry point, found with dlsym.
#pragma once

#include <string>

namespace host {

// The entry point named entryName of the module at path, `what` naming the module in a reason ("the
// window module"); nullptr with *error when the file is missing, is no module, or lacks the entry point.
// Once loaded, a module stays for the process's life: the GLib types it registers cannot be unloaded.
void* loadModuleEntry(const std::string& path, const std::string& what, const char* entryName, std::string* error);

}  // namespace host
