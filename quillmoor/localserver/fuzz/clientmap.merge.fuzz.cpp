// The clientmap patch merge: the input is split by five 16-bit lengths in
// front into the patch's .shp, .shx and .dbf and the clientmap's .shp and
// .shx (the rest is its .dbf), written to a private folder and merged; a
// merge that succeeds is read back as a shapefile.
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/core/shape/shapefile.h"
#include "quillmoor/localserver/requests/clientmap.merge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzz::MakeTempFolder("qmclientmapfuzz");
  if (size < 10) return 0;
  size_t parts[6];
  for (int k = 0; k < 5; ++k) parts[k] = data[2 * k] | data[2 * k + 1] << 8;
  data += 10;
  size -= 10;
  const std::string patch = dir + "/_clientmap", main = dir + "/clientmap";
  const std::string files[6] = {patch + ".shp", patch + ".shx", patch + ".dbf",
                                main + ".shp",  main + ".shx",  main + ".dbf"};
  for (int k = 0; k < 6; ++k) {
    const size_t n = k == 5 ? size : (parts[k] < size ? parts[k] : size);
    fuzz::WriteFile(files[k], data, n);
    data += n;
    size -= n;
  }
  qm::vector<qm::string> replaced;
  if (server::MergeClientmapPatch(main.c_str(), patch.c_str(), replaced) == server::PatchMerge::kMerged) {
    core::ShapeFile merged;
    if (merged.Open(patch, true)) {
      for (unsigned r = 0; r < merged.Count() && r < 64; ++r) merged.ReadData(r, 0);
    }
  }
  return 0;
}
