#include "quillmoor/localserver/requests/clientmap.merge.h"

#include <set>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/shape/shapefile.h"

namespace server {

namespace {

const char* const kMapName = "map_name";
// A tile server's coverage lists tens to hundreds of maps; a patch of more is
// not read (each record is held in memory and becomes an entry of the
// coverage map's root and stacks).
const unsigned kMaxPatchMaps = 10000;

bool Exists(const qm::string& path) { return core::FileMgr::Find(path) == 1; }

}  // namespace

bool SafeMapName(const qm::string& name) {
  if (name.empty() || name.find("..") != qm::string::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

PatchMerge MergeClientmapPatch(const qm::string& main, const qm::string& patch, qm::vector<qm::string>& replaced) {
  replaced.clear();
  {
    core::ShapeFile count;
    if (count.Open(patch, true) && count.Count() > kMaxPatchMaps) {
      debug::LogError("localserver", "Clientmap patch holds %u maps, more than %u; not merged\n", count.Count(),
                      kMaxPatchMaps);
      return PatchMerge::kDropPatch;
    }
  }
  core::Shape update;
  if (!update.Load(patch, false)) {
    debug::LogError("localserver", "Unable to open clientmap patch file!?\n");
    return PatchMerge::kDropPatch;  // unreadable: nothing to keep it for
  }
  // The names pick the stack folders whose tiles are deleted: an empty one
  // would match every folder, a separator or ".." would reach past them.
  for (unsigned p = 0; p < update.data.RowCount(); ++p) {
    const qm::string name = update.data.Get(kMapName, p);
    if (!SafeMapName(name)) {
      debug::LogError("localserver", "Clientmap patch record %u: map name \"%s\" is empty or unsafe; not merged\n", p,
                      name.c_str());
      return PatchMerge::kKeepPatch;
    }
  }
  core::ShapeFile old;
  if (Exists(main + ".shp") && !old.Open(main, true)) {
    debug::LogError("localserver", "Unable to open clientmap for patching!\n");
    return PatchMerge::kDropPatch;
  }
  // The patch is in memory: the merged file takes its place.
  core::ShapeFile merged;
  if (!merged.Create(patch, core::kShapePolygons)) {
    debug::LogError("localserver", "Failed to create patch file!\n");
    return PatchMerge::kKeepPatch;
  }
  bool ok = true;
  for (unsigned i = 0; !old.Column(i).empty(); ++i) ok = ok && merged.AddColumn(old.Column(i)) >= 0;
  for (unsigned i = 0; i < update.data.ColumnCount(); ++i) {
    ok = ok && merged.AddColumn(update.data.GetColumnName(i)) >= 0;
  }
  std::set<qm::string> in_patch;
  for (unsigned p = 0; p < update.data.RowCount(); ++p) in_patch.insert(update.data.Get(kMapName, p));
  const int name_column = old.ColumnIndex(kMapName);
  for (unsigned r = 0; ok && r < old.Count(); ++r) {
    const qm::string name = name_column >= 0 ? old.ReadData(r, static_cast<unsigned>(name_column)) : qm::string();
    if (in_patch.count(name)) {
      replaced.push_back(name);
    } else {
      ok = merged.Write(old.Read(r, 1), -1);
    }
  }
  ok = ok && merged.Write(update, -1);
  merged.Close();
  old.Close();
  if (!ok) {
    debug::LogError("localserver", "Failed to create patch file!\n");
    return PatchMerge::kKeepPatch;
  }
  return PatchMerge::kMerged;
}

}  // namespace server
