/*
 * Turns the entries of an ini file into a flat map of settings. LoadIni first gathers all entries,
 * from a temporary copy if the file sits in an archive, and touches the map only once reading has
 * succeeded. It then expands and stores them one by one in the order given, so a value can refer
 * to those before it.
 */
#include "framework/core/resource/load.ini.h"

#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/resource/ini.file.h"
#include "framework/core/resource/resource.mgr.h"

namespace core {

namespace {

qm::string Replacement(const qm::map<qm::string, qm::string>& settings, const qm::string& name) {
  auto it = settings.find(name);
  if (it != settings.end()) return it->second;
  // An empty global counts as missing and lets the environment answer, whereas an empty setting in
  // the map is final.
  qm::string global = global::g_resourcemgr.GetGlobal(name);
  if (!global.empty()) return global;
  const char* env = getenv(name.c_str());
  return env ? env : "";
}

qm::string Expand(const qm::map<qm::string, qm::string>& settings, const qm::string& name, qm::string text) {
  for (int done = 0;; ++done) {
    // The search starts again at the front after each replacement, so references brought in by a
    // value are expanded too.
    size_t open = text.find("$(");
    if (open == qm::string::npos) break;
    // A reference ends at the first ")": "$(a$(b))" looks up the name "a$(b". One that is never
    // closed stays in the text.
    size_t close = text.find(')', open + 2);
    if (close == qm::string::npos) break;
    if (done == kMaxIniSubstitutions) {
      debug::LogWarning("core", "Too many substitutions in the setting %s; left as it is\n", name.c_str());
      break;
    }
    qm::string value = Replacement(settings, text.substr(open + 2, close - open - 2));
    // Works out the new length before changing anything: "/a/$(DIR)" has 9 characters, the
    // reference 6, so a value of 5 gives 8.
    if (text.size() - (close + 1 - open) + value.size() > kMaxIniValueLength) {
      debug::LogWarning("core", "The setting %s grows too long; left partly expanded\n", name.c_str());
      break;
    }
    text.replace(open, close + 1 - open, value);
  }
  return text;
}

}  // namespace

namespace {
// The library reads files by path: a file found inside a zip search path is
// read from a copy taken out of the archive, removed again afterwards.
bool ReadFound(const qm::string& path, qm::vector<IniEntry>& entries) {
  File file;
  file.SetPath(path);
  const qm::string found = file.GetAbsolutePath();
  if (!file.IsZipEntry()) return ReadIniFile(found, entries);
  const qm::string copy = file.Unzip();
  file.Close();
  if (copy.empty()) return false;
  const bool read = ReadIniFile(copy, entries);
  FileMgr::Delete(copy);
  return read;
}
}  // namespace

bool LoadIni(qm::map<qm::string, qm::string>& settings, const qm::string& path) {
  qm::vector<IniEntry> entries;
  if (!ReadFound(path, entries)) {
    debug::LogWarning("core", "Unable to load ini file: %s\n", path.c_str());
    return false;
  }
  for (const IniEntry& entry : entries) {
    size_t colon = entry.key.find(':');
    if (colon == qm::string::npos || !entry.hasValue) continue;
    // The section is dropped: "net:host" is stored as "host", and the same key in a later section
    // replaces it.
    qm::string name = entry.key.substr(colon + 1);
    // The entry exists before expansion: "$(name)" in its own value gives the
    // earlier value (or "").
    qm::string& slot = settings[name];
    slot = Expand(settings, name, entry.value);
  }
  return true;
}

}  // namespace core
