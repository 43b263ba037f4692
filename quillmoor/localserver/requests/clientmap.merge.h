#pragma once
// The clientmap patch merge, apart from the server: the clientmap shapefile
// (if there is one) and a patch shapefile from the tile server are read, and
// the merge is written over the patch's files: the clientmap's records whose
// map the patch does not name, then the patch's records. A patch naming an
// empty or unsafe map (one that could match every stack folder or reach out
// of them) is refused before anything is written, and one of more than
// 10,000 maps is not read at all. Called on the server's
// loading thread at start; the caller owns the files.
#include "framework/generic/containers.h"

namespace server {

enum class PatchMerge {
  kMerged,     // the patch's files hold the merge
  kDropPatch,  // a file could not be read: the patch is of no use
  kKeepPatch,  // refused or not written: the patch waits for the next start
};

// `replaced` receives the names of the clientmap's maps the patch replaces.
PatchMerge MergeClientmapPatch(const qm::string& main, const qm::string& patch, qm::vector<qm::string>& replaced);

// Not empty, no "..", no separator and no control character.
bool SafeMapName(const qm::string& name);

}  // namespace server
