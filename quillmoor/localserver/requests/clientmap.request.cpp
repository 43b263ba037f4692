/*
 * Start only queues the request; one call of Update does all the file work, and Finish reports the
 * outcome. Update lets Merge fold a waiting patch into the clientmap before it loads the
 * clientmap, so the load reads the merged files. Merge first empties the cached tile folders of
 * replaced maps, then exchanges the shapefile's three files, and drops two cache files last.
 * m_valid carries the result of the load from Update to Finish.
 */
#include "quillmoor/localserver/requests/clientmap.request.h"

#include <dirent.h>

#include <cstdio>
#include <string>

#include "framework/core/api/api.lock.h"
#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/shape/shapefile.h"
#include "framework/core/string/formatted.string.h"
#include "framework/core/system/event.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/requests/clientmap.merge.h"

namespace server {

const char* const g_clientmap_file = "clientmap/clientmap";
const char* const g_clientmap_update_file = "clientmap/_clientmap";

namespace {

const char* const kExtensions[] = {".shp", ".shx", ".dbf"};

// Only a result of 1 counts as a file; KillStacksHolding tests the same call for 2 to pick out
// folders.
bool Exists(const qm::string& path) { return core::FileMgr::Find(path) == 1; }

void DeleteShapeFiles(const qm::string& base) {
  for (const char* ext : kExtensions) core::FileMgr::Delete(base + ext);
}

// The length is tested first, as the subtraction would wrap for a text shorter than the tail. For
// "a.eif.part" and ".eif" the last four characters, "part", are compared, so it is refused.
bool EndsWith(const qm::string& text, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

LocalClientmapRequest::LocalClientmapRequest()
    : ILocalServerRequest("Initialization request", g_local_server->GetServer(), nullptr) {}

bool LocalClientmapRequest::Start() {
  LocalServer* s = g_local_server;
  s->Enqueue(this);
  return true;
}

bool LocalClientmapRequest::Update() {
  const qm::string& cache = CacheLoader::m_cache_path;
  const qm::string main = core::FormattedString::Build("%s%s", cache.c_str(), g_clientmap_file);
  const qm::string patch = core::FormattedString::Build("%s%s", cache.c_str(), g_clientmap_update_file);
  if (Exists(patch + ".shp")) {
    // A merge that failed half-way keeps the patch for the next start.
    if (Merge(main, patch)) DeleteShapeFiles(patch);
  }
  // m_valid turns false only here, when the load fails. The files are then deleted, so the next
  // start does not meet the same unreadable clientmap.
  if (Exists(main + ".shp")) {
    m_valid = g_local_server->GetClientmap().Load(main);
    if (!m_valid) DeleteShapeFiles(main);
  }
  return true;
}

bool LocalClientmapRequest::Merge(const qm::string& main, const qm::string& patch) {
  qm::vector<qm::string> replaced;
  switch (MergeClientmapPatch(main, patch, replaced)) {
    // True means the patch is finished with, not that it was merged: Update then deletes its three
    // files and loads the clientmap as it stands.
    case PatchMerge::kDropPatch: return true;
    case PatchMerge::kKeepPatch: return false;
    case PatchMerge::kMerged: break;
  }

  const qm::string& cache = CacheLoader::m_cache_path;
  const qm::string folders[] = {
      core::FormattedString::Build("%s%s/%s", cache.c_str(), "imagery",
                                   base::Eif::GetFormatString(g_local_server->GetImageryFormat())),
      core::FormattedString::Build("%s%s/%s", cache.c_str(), "terrain", "terrain")};
  // `replaced` names only maps that the old clientmap and the patch share, so a map that is new
  // with the patch clears no folder.
  for (const qm::string& folder : folders) {
    for (const qm::string& name : replaced) KillStacksHolding(folder, name);
  }

  // Each file is copied beside the clientmap first, and the three are moved
  // into place only when all copies succeeded: a half-copied clientmap would
  // fail to load and then be deleted.
  bool copied = true;
  for (const char* ext : kExtensions) copied = copied && core::FileMgr::CopyFile(patch + ext, main + ext + ".new");
  // The delete runs on either path: after a rename nothing is left under the ".new" name, and
  // after a failure it removes the leftover copy.
  for (const char* ext : kExtensions) {
    const qm::string fresh = main + ext + ".new";
    if (copied) copied = std::rename(fresh.c_str(), (main + ext).c_str()) == 0;
    core::FileMgr::Delete(fresh);
  }
  if (!copied) {
    debug::LogError("localserver", "Failed to replace the clientmap with its patched version!\n");
    return false;
  }
  core::FileMgr::Delete(cache + "clientmap/clientmap.cache");
  core::FileMgr::Delete(cache + "cache.dat");
  return true;
}

void LocalClientmapRequest::Finish() {
  LocalServer* s = g_local_server;
  s->SetHasClientmap(m_valid);
  // The API lock is let go while the event is published and taken again before returning. The flag
  // is set first, so a handler already sees the result.
  UnlockAPI();
  if (s->m_clientmap_event) s->m_clientmap_event->Publish();
  LockAPI();
}

void KillImageryFolder(const qm::string& folder) {
  // The pattern is an unanchored expression: "a.eif.part" would match too.
  core::FileMgr::FindFiles(
      folder, "*.eif",
      [](const qm::string& path) {
        if (EndsWith(path, ".eif")) core::FileMgr::Delete(path);
      },
      true);
}

// Matching folders are collected first and emptied after the directory is closed. The match is by
// substring: map "north" also hits a stack folder named "northeast", whose tiles are then deleted
// too.
void KillStacksHolding(const qm::string& folder, const qm::string& map) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  qm::vector<qm::string> hits;
  while (struct dirent* entry = readdir(dir)) {
    const qm::string name = entry->d_name;
    if (name == "." || name == ".." || name.find(map) == qm::string::npos) continue;
    if (core::FileMgr::Find(folder + "/" + name) == 2) hits.push_back(folder + "/" + name);
  }
  closedir(dir);
  for (const qm::string& stack : hits) KillImageryFolder(stack);
}

}  // namespace server
