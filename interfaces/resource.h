#pragma once
// Reference-counted objects found by URL-like names ("client://",
// "framework/opengl.texture://media/x.png") through the resource manager.
// Resources are made with mem::make: their last Release destroys them with
// the destructor and mem::free. Any thread may attach and release; whoever
// gets a resource from the manager (Get, GetExisting) holds a reference and
// gives it back with Release.
#include <atomic>

#include "framework/generic/containers.h"

class IResourceMgr;

class IResource {
 public:
  IResourceMgr* owner = nullptr;
  // Atomic: threads that find one resource attach and release it at once.
  std::atomic<int> refcount{1};

  virtual ~IResource() = default;
  virtual int Attach() { return ++refcount; }
  // At 0 a resource with an owner is handed to the owner, one without is destroyed.
  virtual int Release();
  virtual void Setup(const qm::string& /*path*/) {}
  virtual IResource* CreateInstance(const qm::string& /*type*/) { return nullptr; }
};

class IResourceMgr {
 public:
  virtual ~IResourceMgr() = default;
  virtual void AddGlobal(const qm::string& name, const qm::string& value) = 0;
  virtual qm::string GetGlobal(const qm::string& name) = 0;
  virtual qm::string GetGlobal(const qm::string& name, const qm::string& fallback) = 0;
  virtual IResource* Add(const qm::string& url, IResource* resource) = 0;
  virtual IResource* GetExisting(const qm::string& url) = 0;
  virtual IResource* GetComponent(const qm::string& url) = 0;
  virtual IResource* Get(const qm::string& url) = 0;
  virtual void Release(IResource* resource) = 0;
  virtual qm::string Identify(IResource* resource) = 0;
  virtual qm::string GetSystemGlobal(const qm::string& name) = 0;
};
