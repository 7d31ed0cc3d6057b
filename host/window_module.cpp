#include "window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "driver/shared_object_file.h"
#include "scenario/window_actions.h"

namespace host {

WindowModuleEntry loadWindowModule(const std::string& path, std::string* error) {
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    *error = "the window module " + path + " is missing";
    return nullptr;
  }
  // The loader maps what the file declares, and faults on a file cut short: the file is read first.
  std::string reason;
  if (!platform::driver::checkSharedObjectFile(path, &reason)) {
    // The reason names the file first.
    *error = "the window module " + (reason.rfind(path, 0) == 0 ? reason : path + ": " + reason);
    return nullptr;
  }
  // Every reference resolved now, so that a module built against other libraries fails here, with a
  // reason, rather than in the middle of the dialog. The toolkit joins the process's global scope, as it
  // did when it was linked in: it looks up its own types' functions there by name (GtkBuilder). The
  // module itself exports nothing but its entry point.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!module) {
    // dlerror names the file first; the message names it already.
    reason = dlerror();
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    *error = "the window module " + path + " cannot be loaded: " + reason;
    return nullptr;
  }
  void* entry = dlsym(module, kWindowModuleEntryName);
  if (!entry) {
    dlclose(module);
    *error = "the file " + path + " is not the window module: it has no " + kWindowModuleEntryName;
    return nullptr;
  }
  return reinterpret_cast<WindowModuleEntry>(entry);
}

WindowOpener windowOpenerFromModule(std::string path) {
  return [path = std::move(path)](const std::vector<Printer>& printers, std::ostream& errors,
                                  std::string* error) -> std::unique_ptr<WindowActions> {
    WindowModuleEntry open = loadWindowModule(path, error);
    if (!open) return nullptr;
    return std::unique_ptr<WindowActions>(open(printers, errors, error));
  };
}

}  // namespace host
