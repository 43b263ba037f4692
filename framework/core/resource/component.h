#pragma once
// A loadable component: a shared library "<name>.so" exporting
// "ComponentFactory", which returns the resource that makes the component's
// resources by type.
#include "interfaces/resource.h"

namespace core {

class Component : public IResource {
 public:
  typedef IResource* (*FactoryFn)();

  // Tries "<name>.so" as the loader finds it, then in $QM_LIBRARY_PATH, then
  // in the application's folder. Null (logged) when none loads.
  static Component* Create(const qm::string& name);

  Component(IResource* factory, void* library) : m_factory(factory), m_library(library) {}
  ~Component() override;
  IResource* CreateInstance(const qm::string& type) override;

 private:
  IResource* m_factory;
  void* m_library;
};

}  // namespace core
