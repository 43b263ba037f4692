// Adds arbitrary bytes as a zip search path, reads every entry through it and
// unpacks it; nothing may crash or land outside the target folder.
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/file/zip.archive.h"
#include "framework/core/fuzz/fuzz.temp.h"

namespace {

// FTW_DEPTH visits a folder's contents before the folder, because remove() only deletes a
// directory that is already empty. FTW_PHYS reports a link as itself, so the link goes and its
// target stays.
void RemoveTree(const std::string& path) {
  nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// The folder is made on the first call and then shared by all runs of the process. HOME and the
// file manager's current path are set in the same step, before the archive is first opened.
std::string& Root() {
  static std::string root = [] {
    std::string made = fuzz::MakeTempFolder("qmzipfuzz");
    setenv("HOME", made.c_str(), 1);
    core::FileMgr::SetCurrentPath(made);
    return made;
  }();
  return root;
}

// Everything in the fuzzing folder must be the archive or below "box/out".
int g_strays = 0;
// The nftw callback captures nothing, so the root's length and the count reach it through globals.
size_t g_prefix = 0;
void CheckNoStrays(const std::string& root) {
  g_prefix = root.size();
  nftw(root.c_str(), [](const char* p, const struct stat*, int type, struct FTW*) {
    // With a 20-character root, root + "/box/out/a" becomes "/box/out/a". rfind with position 0
    // matches only at the start, so "/x/box/out/a" counts as a stray.
    std::string rel = std::string(p).substr(g_prefix);
    if (type == FTW_F && rel != "/in.zip" && rel.rfind("/box/out/", 0) != 0) ++g_strays;
    return 0;
  }, 16, FTW_PHYS);
  if (g_strays) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = Root();
  const std::string archive = root + "/in.zip";
  FILE* out = fopen(archive.c_str(), "wb");
  if (!out) return 0;
  fwrite(data, 1, size, out);
  fclose(out);

  core::FileMgr::AddSearchPath(archive, false);
  zip::Archive lister;
  qm::vector<zip::EntryInfo> entries;
  if (lister.Open(archive)) lister.List(entries, archive);
  lister.Close();
  char chunk[4096];
  // At most 16 entries with 256 reads of 4096 bytes, 1 MiB each, keep one input's cost bounded.
  for (size_t i = 0; i < entries.size() && i < 16; ++i) {
    core::File file;
    file.SetPath(entries[i].name);
    if (!file.OpenReadOnly(false)) continue;
    for (int reads = 0; reads < 256 && file.Read(sizeof(chunk), chunk) > 0; ++reads) {
    }
    file.Peek();
    file.GetFileSize();
  }
  core::FileMgr::RemoveSearchPath(archive);

  qm::vector<qm::string> paths;
  core::FileMgr::UnzipAll(paths, archive, root + "/box/out");
  CheckNoStrays(root);
  // The archive is overwritten by the next run, but unpacked files would pile up.
  RemoveTree(root + "/box");
  return 0;
}
