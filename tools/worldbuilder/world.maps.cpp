#include "tools/worldbuilder/world.maps.h"

#include <cstdio>
#include <map>

#include "tools/worldbuilder/tile.maker.h"

namespace world {

namespace {
const size_t kProgressStep = 1000;
}  // namespace

std::vector<MapPlan> PlanMaps(bool full) {
  // earth.jpg's 2048 columns match 256-pixel tiles of 45 degrees (level 3);
  // the fuller world's 2700-column pictures are finer than that, so they go
  // one level deeper (level 4 is sampled up from them). 32 grid steps match
  // etopo20's 20 minutes at level 5, etopo5's at level 7.
  if (!full)
    return {{"earth_day", false, "earth.jpg", 3, "0.17578125", 0},
            {"earth_terrain", true, "etopo20.cdf", 5, "0.33333333", 3}};
  return {{"earth_day", false, "bluemarble.jpg", 4, "0.13333333", 0},
          {"earth_terrain", true, "etopo5.cdf", 7, "0.083333333", 3},
          {"earth_night", false, "citylights.jpg", 4, "0.13333333", 1}};
}

bool MakeMapTiles(const MapPlan& map, const std::string& file, std::vector<Tile>& tiles) {
  ImagerySource picture;
  ElevationGrid grid;
  std::string error;
  if (!(map.terrain ? grid.Load(file, error) : picture.Load(file, error))) {
    std::fprintf(stderr, "world: %s\n", error.c_str());
    return false;
  }
  std::vector<TileNode> nodes = ListNodes(map.max_level);
  std::map<unsigned, size_t> per_level;
  for (const TileNode& n : nodes) ++per_level[n.level];
  tiles.clear();
  tiles.reserve(nodes.size());
  size_t done_in_level = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TileNode& node = nodes[i];
    const bool terminal = node.level == map.max_level;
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
