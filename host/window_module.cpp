#include "window_module.h"

#include <memory>

#include "module_loading.h"
#include "scenario/window_actions.h"

namespace host {

WindowModuleEntry loadWindowModule(const std::string& path, std::string* error) {
  return reinterpret_cast<WindowModuleEntry>(loadModuleEntry(path, "the window module", kWindowModuleEntryName, error));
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
