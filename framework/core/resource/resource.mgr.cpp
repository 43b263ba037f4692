/*
 * Shares resources by URL and makes missing ones through the component that the URL names. Get
 * tries the stored entries, then loads the component, has it make an instance, stores that and
 * sets it up. Counting is done on the resource itself: its last Release goes to the manager that
 * owns it, which unlists and frees it, while a resource without an owner is freed directly.
 */
#include "framework/core/resource/resource.mgr.h"

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/resource/component.h"
#include "framework/core/system/memory.h"

int IResource::Release() {
  // Kept in a local because the object may be gone by the time the count is returned.
  int left = --refcount;
  if (left == 0) {
    if (owner) {
      owner->Release(this);
    } else {
      IResource* self = this;
      mem::_do_free(self);
    }
  }
  return left;
}

namespace global {
// Lives to process end: resources may still be released during exit.
core::ResourceMgr& g_resourcemgr = *new core::ResourceMgr;
namespace {
// Defined after g_resourcemgr in the same source file, so it is initialised later and the pointer
// gets a manager that exists.
struct SetPointer {
  SetPointer() { rscmgr = &g_resourcemgr; }
} g_set_pointer;
}  // namespace
}  // namespace global

namespace core {

void ResourceMgr::AddGlobal(const qm::string& name, const qm::string& value) {
  std::lock_guard<std::mutex> guard(m_globalsLock);
  m_globals[name] = value;
}

qm::string ResourceMgr::GetGlobal(const qm::string& name) { return GetGlobal(name, qm::string()); }

qm::string ResourceMgr::GetGlobal(const qm::string& name, const qm::string& fallback) {
  std::lock_guard<std::mutex> guard(m_globalsLock);
  auto it = m_globals.find(name);
  // Returned by value while the lock is held, so no caller keeps a reference into the map.
  return it == m_globals.end() ? fallback : it->second;
}

qm::map<qm::string, qm::string> ResourceMgr::GetGlobals() {
  std::lock_guard<std::mutex> guard(m_globalsLock);
  return m_globals;
}

// Returns what is stored under the URL, which need not be the resource passed in. When they
// differ, the caller still owns its own and has to dispose of it.
IResource* ResourceMgr::Add(const qm::string& url, IResource* resource) {
  std::lock_guard<std::mutex> guard(m_resourcesLock);
  auto inserted = m_resources.emplace(url, resource);
  if (inserted.second) {
    debug::LogDebug("resourcemgr", "Adding resource: %s\n", url.c_str());
    resource->owner = this;  // one already stored has its owner, and may be in use
  }
  return inserted.first->second;
}

IResource* ResourceMgr::GetExisting(const qm::string& url) {
  IResource* found = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_resourcesLock);
    auto it = m_resources.find(url);
    if (it != m_resources.end()) found = it->second;
  }
  if (found) found->Attach();
  return found;
}

qm::string ResourceMgr::ComponentName(const qm::string& url) { return url.substr(0, url.find_first_of(".:")); }

void ResourceMgr::SplitUrl(const qm::string& url, qm::string& type, qm::string& path) {
  size_t scheme = url.find("://");
  size_t first = url.find_first_of(".:");
  if (scheme == qm::string::npos) {
    type = first == qm::string::npos ? qm::string() : url.substr(first + 1);
    path.clear();
    return;
  }
  type = first < scheme ? url.substr(first + 1, scheme - first - 1) : qm::string();
  path = url.substr(scheme + 3);
}

IResource* ResourceMgr::GetComponent(const qm::string& url) {
  qm::string name = ComponentName(url);
  qm::string key = "component://" + name;
  if (IResource* existing = GetExisting(key)) return existing;
  Component* created = Component::Create(name);
  if (!created) return nullptr;
  IResource* stored = Add(key, created);
  // Loading ran without the lock, so two callers can get this far; the later one frees its own
  // component and uses the stored one.
  if (stored != created) mem::_do_free(created);  // another caller stored one meanwhile
  stored->Attach();
  return stored;
}

IResource* ResourceMgr::Get(const qm::string& url) {
  if (IResource* existing = GetExisting(url)) return existing;
  IResource* component = GetComponent(url);
  if (!component) return nullptr;
  qm::string type, path;
  SplitUrl(url, type, path);
  IResource* made = component->CreateInstance(type);
  // Gives back the reference that GetComponent attached.
  component->Release();
  if (made) {
    // Without a path the instance is not stored, so it is not shared with later calls through the
    // map.
    if (!path.empty()) {
      IResource* stored = Add(url, made);
      if (stored != made) {  // another caller stored one meanwhile
        mem::_do_free(made);
        stored->Attach();
        return stored;
      }
    }
    made->Setup(path);
  }
  return made;
}

void ResourceMgr::Release(IResource* resource) {
  {
    std::lock_guard<std::mutex> guard(m_resourcesLock);
    auto it = m_resources.begin();
    while (it != m_resources.end() && it->second != resource) ++it;
    // A resource that is not in the map is left alone, not freed.
    if (it == m_resources.end()) return;
    m_resources.erase(it);
  }
  // Freed after it has left the map, so no lookup can return it, and outside the lock: a
  // destructor may release further resources, which would lock the same mutex again.
  mem::_do_free(resource);
}

qm::string ResourceMgr::Identify(IResource* resource) {
  std::lock_guard<std::mutex> guard(m_resourcesLock);
  for (const auto& entry : m_resources) {
    if (entry.second == resource) return entry.first;
  }
  return qm::string();
}

}  // namespace core
