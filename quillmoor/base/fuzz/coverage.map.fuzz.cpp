// The coverage map as a whole: a footprint shapefile and a coverage cache
// written to a private folder, loaded, every map put in one stack, and the
// minimal stacks of tiles down one branch asked (which clips the footprints
// into the quadtree and reads or writes the cache); then loaded once more, so
// the cache the first pass wrote is read back. The input is split by three
// 16-bit lengths in front: .shp, .shx, .dbf, and the rest is the cache (none
// when empty). The last byte picks the branch.
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "quillmoor/base/coverage/image.map.h"

namespace {

void Ask(base::ImageMap& map, uint8_t branch) {
  base::ImgStack all;
  for (uint32_t i = 0; i < map.GetMapCount() && i < 16; ++i) all.push_back(base::ImgStackEntry{i, 0});
  map.SetActiveStack(0, all);
  const base::StackInfo info = map.GetCurrentStack(0, 0);
  uint64_t id = 0;
  for (unsigned level = 0; level < 8; ++level) {
    map.GetMinimalStack(info, id, level, nullptr, nullptr);
    id = 4 * id + 1 + ((branch >> (level % 4 * 2)) & 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzz::MakeTempFolder("qmcoveragefuzz");
  if (size < 7) return 0;
  const uint8_t branch = data[size - 1];
  size_t parts[3];
  for (int k = 0; k < 3; ++k) parts[k] = data[2 * k] | data[2 * k + 1] << 8;
  data += 6;
  size -= 7;
  const std::string base = dir + "/map";
  const char* const suffixes[3] = {".shp", ".shx", ".dbf"};
  for (int k = 0; k < 3; ++k) {
    const size_t n = parts[k] < size ? parts[k] : size;
    fuzz::WriteFile(base + suffixes[k], data, n);
    data += n;
    size -= n;
  }
  std::remove((base + ".cache").c_str());
  std::remove((base + ".1.cache").c_str());
  if (size > 0) fuzz::WriteFile(base + ".cache", data, size);
  for (int pass = 0; pass < 2; ++pass) {
    base::ImageMap map;
    if (!map.Load(base)) return 0;
    Ask(map, branch);
  }
  return 0;
}
