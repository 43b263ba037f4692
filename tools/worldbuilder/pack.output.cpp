#include "tools/worldbuilder/pack.output.h"

#include <cstdio>

#include "quillmoor/base/pack/pack.writer.h"

namespace world {

bool WritePack(const std::string& path, const std::vector<MapPlan>& maps, const TileSets& tiles,
               const std::vector<WorldLayer>& layers) {
  // One fixed date, so that the same tiles always give the same pack.
  core::Date date;
  date.year = 2000;
  date.month = 1;
  date.day_of_month = 1;
  pack::PackWriter writer;
  for (const MapPlan& map : maps) {
    unsigned file = writer.AddFile(map.name, pack::kPackImagery, date);
    auto found = tiles.find(map.name);
    if (found == tiles.end()) continue;
    for (const Tile& tile : found->second)
      writer.AddChunk(file, tile.id, TileHeader(), tile.bytes.data(), uint32_t(tile.bytes.size()));
  }
  // One version on the header and its tiles: a tile is asked for with its
  // header's version as the least it accepts.
  TileHeader versioned;
  versioned.SetVersion(kLayerVersion);
  for (const WorldLayer& layer : layers) {
    unsigned file = writer.AddFile(layer.name, pack::kPackLayer, date, &versioned, layer.header.data(),
                                   uint32_t(layer.header.size()));
    writer.AddChunk(file, 0, versioned, layer.root.data(), uint32_t(layer.root.size()));
  }
  if (!writer.Write(path)) {
    std::fprintf(stderr, "world: cannot write the pack %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace world
