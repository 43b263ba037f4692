#include "framework/core/resource/ini.file.h"

#include <iniparser/iniparser.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/core/debug/log.h"

namespace core {

namespace {
int LogIniError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  debug::LogError("iniparser", "%s", text);
  return n;
}
}  // namespace

bool ReadIniFile(const qm::string& path, qm::vector<IniEntry>& entries) {
  static std::once_flag routed;
  std::call_once(routed, [] { iniparser_set_error_callback(&LogIniError); });
  // The library reads whatever it can open: a folder as an empty file and a
  // character device without end.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    debug::LogError("core", "%s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    debug::LogError("core", "%s: not a regular file\n", path.c_str());
    return false;
  }
  dictionary* d = iniparser_load(path.c_str());
  if (!d) return false;
  // 4.1 has no per-key accessors: walk the dictionary's slots in order.
  for (ssize_t i = 0; i < d->size; ++i) {
    if (!d->key[i]) continue;
    entries.push_back(IniEntry{d->key[i], d->val[i] ? d->val[i] : "", d->val[i] != nullptr});
  }
  iniparser_freedict(d);
  return true;
}

}  // namespace core
