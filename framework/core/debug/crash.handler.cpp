#include "framework/core/debug/crash.handler.h"

#include "framework/core/file/file.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/string/string.util.h"

namespace debug {

void StartCrashHandler(const char* folder, const char* /*programFolder*/) {
  core::File file;
  file.SetPath(folder && *folder ? qm::string(folder) + "/revision.txt" : qm::string("revision.txt"));
  if (!file.Exists() || !file.OpenReadOnly(false)) return;
  qm::string text;
  char chunk[256];
  // A revision is a short text; a huge file is not one.
  while (text.size() < 4096) {
    uint64_t n = file.Read(sizeof(chunk), chunk);
    if (n == 0) break;
    text.append(chunk, n);
  }
  global::g_resourcemgr.AddGlobal("revision", core::StringUtil::StripWhite(text));
}

}  // namespace debug
