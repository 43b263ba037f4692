#include "quillmoor/scenegraph/model.source.h"

#include <sys/stat.h>

#include <cstdint>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"
#include "quillmoor/scenegraph/model.cache.h"
#include "quillmoor/scenegraph/model.obj.reader.h"

namespace {

const char kChannel[] = "scenegraph";

struct Found {
  bool exists = false;
  qm::string path;   // resolved through the search paths
  int64_t time = 0;  // modification time in nanoseconds, 0 when unknown
};

Found Look(const qm::string& name) {
  Found found;
  core::File file;
  file.SetPath(name);
  found.exists = file.Exists();
  if (!found.exists) return found;
  found.path = file.GetAbsolutePath();
  // The resolved file's time, with the sub-second part the file system
  // keeps: a cache written in the same second as an edit must not win.
  struct stat st;
  if (stat(found.path.c_str(), &st) == 0)
    found.time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return found;
}

qm::string FolderOf(const qm::string& path) { return core::FileMgr::ExtractDir(path) + "/"; }

}  // namespace

bool LoadModelFiles(const qm::string& name, ModelData& model, qm::string& folder) {
  model = ModelData();
  const qm::string modelPath = name + ".model";
  const qm::string objPath = name + ".obj";
  const Found cache = Look(modelPath);
  const Found obj = Look(objPath);

  if (cache.exists && !(obj.exists && cache.time < obj.time)) {
    core::File file;
    file.SetPath(modelPath);
    // Only a regular file: a FIFO in the cache's place would block the open
    // for good. One that does not open leaves the OBJ file to read.
    if (!file.OpenReadOnlyRegular()) {
      debug::LogInfo(kChannel, "%s failed to load.\n", modelPath.c_str());
    } else {
      debug::LogInfo(kChannel, "Loading %s...\n", modelPath.c_str());
      if (!LoadModelCache(file, model)) {
        debug::LogInfo(kChannel, "%s failed to load.\n", modelPath.c_str());
        return false;
      }
      debug::LogInfo(kChannel, "%s loaded successfully.\n", modelPath.c_str());
      folder = FolderOf(cache.path);
      return !model.meshes.empty();
    }
  }

  if (!obj.exists) return false;
  debug::LogInfo(kChannel, "Loading %s...\n", objPath.c_str());
  core::File file;
  file.SetPath(objPath);
  if (!file.OpenReadOnlyRegular()) {
    debug::LogInfo(kChannel, "%s failed to load.\n", objPath.c_str());
    return false;
  }
  folder = FolderOf(obj.path);
  const char* text = static_cast<const char*>(file.Map());
  ModelObjReader reader;
  reader.ReadObj(text, text ? static_cast<size_t>(file.GetFileSize()) : 0, folder);
  file.Unmap();
  file.Close();
  reader.Serialize(model);
  debug::LogInfo(kChannel, "%s loaded successfully.\n", objPath.c_str());

  // The cache goes beside the OBJ file as it was found.
  qm::string base = modelPath.substr(core::FileMgr::ExtractDir(modelPath).size());
  if (!base.empty() && (base[0] == '/' || base[0] == '\\')) base.erase(0, 1);
  const qm::string target = folder + base;
  debug::Log("Saving %s...\n", target.c_str());
  if (SaveModelCache(model, target))
    debug::LogInfo(kChannel, "%s saved successfully.\n", target.c_str());
  else
    debug::LogInfo(kChannel, "%s failed to save.\n", target.c_str());
  return !model.meshes.empty();
}
