// Loads the drawing module from beside libplatform, once, when something is first drawn.
#include <dlfcn.h>

#include "QuickDraw/port_internal.h"

namespace platform::drawing {
namespace {

struct LoadedModule {
  const DrawingFunctions* functions = nullptr;
  std::string error;  // why functions is nullptr
};

// The module is kept for the life of the process: the surfaces it makes outlive any one caller.
LoadedModule loadModule() {
  LoadedModule loaded;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&loadModule), &self) == 0 || !self.dli_fname) {
    loaded.error = "cannot find where the platform library is";
    return loaded;
  }
  std::string path = self.dli_fname;
  const size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kDrawingModuleFile;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    loaded.error = "cannot load the drawing module: " + std::string(reason ? reason : path);
    return loaded;
  }
  using Entry = const DrawingFunctions* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(module, kDrawingFunctionsSymbol));
  const DrawingFunctions* functions = entry ? entry() : nullptr;
  if (!functions || functions->size != sizeof(DrawingFunctions)) {
    loaded.error = "the drawing module " + path + " is not one of this platform's";
    dlclose(module);
    return loaded;
  }
  loaded.functions = functions;
  return loaded;
}

}  // namespace

const DrawingFunctions* drawingFunctions(std::string* error) {
  static const LoadedModule loaded = loadModule();
  if (!loaded.functions && error) *error = loaded.error;
  return loaded.functions;
}

}  // namespace platform::drawing
