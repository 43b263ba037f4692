/*
 * Wraps a dynamically loaded library and the factory object it exports as one resource. Creation
 * tries the possible places in turn, then resolves the factory symbol and calls it; instances are
 * made by forwarding to that factory. The library has to stay open as long as the factory exists.
 */
#include "framework/core/resource/component.h"

#include <dlfcn.h>

#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/system/memory.h"

namespace core {

namespace {
qm::string LoaderError() {
  const char* text = dlerror();
  return text ? text : "";
}

void* TryLoad(const qm::string& path, qm::string* errors) {
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_GLOBAL offers
  // the library's symbols to those loaded after it.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library && errors) errors->append("Failed to load: " + path + "; reason : " + LoaderError() + "\n");
  return library;
}
}  // namespace

Component* Component::Create(const qm::string& name) {
  qm::string file = name + ".so";
  debug::LogDebug("Component::Create", "component name: %s\n", name.c_str());
  qm::string errors;
  void* library = TryLoad(file, nullptr);
  if (!library) {
    const char* dir = getenv("QM_LIBRARY_PATH");
    library = TryLoad(qm::string(dir ? dir : "") + "/" + file, &errors);
  }
  if (!library) library = TryLoad(FileMgr::GetCurrentPath() + "/" + file, &errors);
  if (!library) {
    debug::LogError("core", "%s\n", errors.c_str());
    return nullptr;
  }
  // Clears any older message, so that the text logged below belongs to dlsym.
  dlerror();
  FactoryFn factory = reinterpret_cast<FactoryFn>(dlsym(library, "ComponentFactory"));
  if (!factory) {
    qm::string text = "Component::Create(const qm::string& name) cannot load symbol: \ndlerror():" + LoaderError() + "\n";
    debug::LogError("core", "%s\n", text.c_str());
    dlclose(library);
    return nullptr;
  }
  return mem::make<Component>(factory(), library);
}

Component::~Component() {
  // The factory's code, its destructor included, lies in the library, so it goes before dlclose
  // may unmap it.
  mem::_do_free(m_factory);
  if (m_library) dlclose(m_library);
}

IResource* Component::CreateInstance(const qm::string& type) {
  return m_factory ? m_factory->CreateInstance(type) : nullptr;
}

}  // namespace core
