#pragma once
// The resource manager: resources by URL, and the configuration as named
// string globals. Globals are read from worker threads, so each map has a
// lock; no lock is held while a component or resource runs.
#include <mutex>

#include "interfaces/resource.h"

namespace core {

class ResourceMgr : public IResourceMgr {
 public:
  void AddGlobal(const qm::string& name, const qm::string& value) override;
  qm::string GetGlobal(const qm::string& name) override;
  qm::string GetGlobal(const qm::string& name, const qm::string& fallback) override;
  IResource* Add(const qm::string& url, IResource* resource) override;
  IResource* GetExisting(const qm::string& url) override;
  IResource* GetComponent(const qm::string& url) override;
  IResource* Get(const qm::string& url) override;
  void Release(IResource* resource) override;
  qm::string Identify(IResource* resource) override;
  qm::string GetSystemGlobal(const qm::string&) override { return qm::string(); }

  // A copy of every global, in name order.
  qm::map<qm::string, qm::string> GetGlobals();

  // The parts of a URL: component before the first "." or ":", type up to
  // "://", path after it. Without "://", the type runs to the end and the
  // path is empty.
  static qm::string ComponentName(const qm::string& url);
  static void SplitUrl(const qm::string& url, qm::string& type, qm::string& path);

 private:
  std::mutex m_resourcesLock;
  qm::map<qm::string, IResource*> m_resources;
  std::mutex m_globalsLock;
  qm::map<qm::string, qm::string> m_globals;
};

}  // namespace core

namespace global {
extern core::ResourceMgr& g_resourcemgr;  // also reached as global::rscmgr
}
