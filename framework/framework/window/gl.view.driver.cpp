// Mesa loads its driver when a display is initialised and unloads it when
// the display is terminated. What the driver allocates once and keeps for
// the process's life (its CPU detection's tables, on some processors) would
// then be reachable from nowhere, and the leak checker at exit would report
// it as a leak of ours: so what opening a display loaded stays loaded.
#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>

#include "framework/framework/window/gl.view.state.h"

namespace glview {

std::set<std::string> LoadedLibraries() {
  std::set<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        // The program itself and the kernel's vDSO have no path.
        if (info->dlpi_name && std::string(info->dlpi_name).find('/') != std::string::npos)
          static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

void KeepLoadedSince(const std::set<std::string>& before) {
  for (const std::string& path : LoadedLibraries()) {
    if (before.count(path)) continue;
    // Found among those loaded (never loaded anew) and marked to stay at
    // every later dlclose; this handle's own count is given back.
    if (void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(library);
  }
}

}  // namespace glview
