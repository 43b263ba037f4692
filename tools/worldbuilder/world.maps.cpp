#include "tools/worldbuilder/world.maps.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "quillmoor/base/imagery/eif.h"
#include "tools/worldbuilder/tile.maker.h"

namespace world {

namespace {
const size_t kProgressStep = 1000;
}  // namespace

std::vector<MapPlan> PlanMaps(bool full) {
  // South of 45 degrees earth.jpg's 2048 columns end at level 3, etopo20
  // at level 5; the fuller world's 2700-column pictures at level 4, etopo5
  // at level 7. North of it each goes a level deeper.
  if (!full)
    return {{"earth_day", false, "earth.jpg", "0.17578125", 0},
            {"earth_terrain", true, "etopo20.cdf", "0.33333333", 3}};
  return {{"earth_day", false, "bluemarble.jpg", "0.13333333", 0},
          {"earth_terrain", true, "etopo5.cdf", "0.083333333", 3},
          {"earth_night", false, "citylights.jpg", "0.13333333", 1}};
}

bool MakeMapTiles(const MapPlan& map, const std::string& file, std::vector<Tile>& tiles) {
  ImagerySource picture;
  ElevationGrid grid;
  std::string error;
  if (!(map.terrain ? grid.Load(file, error) : picture.Load(file, error))) {
    std::fprintf(stderr, "world: %s\n", error.c_str());
    return false;
  }
  const DepthRule rule =
      map.terrain ? DepthRule{base::Eif::kTerrainSide - 1, std::fabs(grid.GetLongitudeStep()), std::fabs(grid.GetLatitudeStep())}
                  : DepthRule{kImageryTileSide, 360.0 / picture.GetWidth(), 180.0 / picture.GetHeight()};
  std::vector<TileNode> nodes = ListNodes(rule);
  std::map<unsigned, size_t> per_level;
  for (const TileNode& n : nodes) ++per_level[n.level];
  tiles.clear();
  tiles.reserve(nodes.size());
  size_t done_in_level = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TileNode& node = nodes[i];
    const bool terminal = !SplitsFurther(node, rule);
    tiles.push_back(Tile{node.id, {}});
    bool made = map.terrain ? MakeTerrainTile(tiles.back().bytes, grid, node, terminal)
                            : MakeImageryTile(tiles.back().bytes, picture, node, terminal);
    if (!made) {
      std::fprintf(stderr, "world: %s: cannot encode the tile of node %llu\n", map.name.c_str(),
                   static_cast<unsigned long long>(node.id));
      return false;
    }
    // Nodes come level by level: report each level's end, and every
    // kProgressStep tiles inside a long level.
    const size_t total = per_level[node.level];
    ++done_in_level;
    if (done_in_level == total || done_in_level % kProgressStep == 0)
      std::fprintf(stderr, "world: %s level %u: %zu/%zu tiles\n", map.name.c_str(), node.level, done_in_level, total);
    if (done_in_level == total) done_in_level = 0;
  }
  return true;
}

}  // namespace world
