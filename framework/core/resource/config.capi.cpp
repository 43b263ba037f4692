// The exported entry that reads a configuration file into the globals.
#include "framework/core/api/qmapi.h"
#include "framework/core/resource/load.ini.h"
#include "framework/core/resource/resource.mgr.h"

// The callback runs even when reading failed, and gets every global, not just this file's
// settings. Its strings belong to a temporary copy, so it must copy what it wants to keep.
extern "C" int qmReadConfig(const char* path, void (*each)(const char* name, const char* value, void* user),
                            void* user) {
  qm::map<qm::string, qm::string> settings;
  bool read = core::LoadIni(settings, path ? path : "");
  for (const auto& s : settings) global::g_resourcemgr.AddGlobal(s.first, s.second);
  if (each) {
    for (const auto& g : global::g_resourcemgr.GetGlobals()) each(g.first.c_str(), g.second.c_str(), user);
  }
  return read ? 1 : 0;
}
