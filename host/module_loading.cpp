#include "module_loading.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "driver/shared_object_file.h"

namespace host {

void* loadModuleEntry(const std::string& path, const std::string& what, const char* entryName, std::string* error) {
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    *error = what + " " + path + " is missing";
    return nullptr;
  }
  // The loader maps what the file declares, and faults on a file cut short: the file is read first.
  std::string reason;
  if (!platform::driver::checkSharedObjectFile(path, &reason)) {
    // The reason names the file first.
    *error = what + " " + (reason.rfind(path, 0) == 0 ? reason : path + ": " + reason);
    return nullptr;
  }
  // Every reference resolved now, so that a module built against other libraries fails here, with a
  // reason, rather than in the middle of its work. Its libraries join the process's global scope, as they
  // would if they were linked in: GTK looks up its own types' functions there by name (GtkBuilder). The
  // module itself exports nothing but its entry point.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!module) {
    // dlerror names the file first; the message names it already.
    reason = dlerror();
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    *error = what + " " + path + " cannot be loaded: " + reason;
    return nullptr;
  }
  void* entry = dlsym(module, entryName);
  if (!entry) {
    dlclose(module);
    *error = "the file " + path + " is not " + what + ": it has no " + entryName;
    return nullptr;
  }
  return entry;
}

}  // namespace host
