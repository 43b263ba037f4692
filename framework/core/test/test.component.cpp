// A tiny loadable component for the resource tests. It reports what it was
// asked through resource-manager globals.
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"

namespace {

// The counter is kept as text. A missing global reads as "0", so the first call stores "1".
void Count(const char* name) {
  int n = core::StringUtil::ToInt(global::g_resourcemgr.GetGlobal(name, "0"));
  global::g_resourcemgr.AddGlobal(name, core::StringUtil::FromInt(n + 1));
}

struct Made : IResource {
  qm::string type;
  explicit Made(const qm::string& t) : type(t) {}
  void Setup(const qm::string& path) override {
    Count("test.setups");
    // Overwritten by each setup: type "a" with path "b" leaves "a|b".
    global::g_resourcemgr.AddGlobal("test.last_setup", type + "|" + path);
  }
};

struct Factory : IResource {
  IResource* CreateInstance(const qm::string& type) override {
    // Counted before the type is looked at, so a refused "none" raises the counter too.
    Count("test.creates");
    return type == "none" ? nullptr : mem::make<Made>(type);
  }
};

}  // namespace

// C linkage keeps the symbol name unmangled, so a loader can look it up by that name, and default
// visibility keeps it exported even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) IResource* ComponentFactory() { return mem::make<Factory>(); }
