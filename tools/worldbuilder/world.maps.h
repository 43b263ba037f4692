#pragma once
// The sample world's maps: which source each is made from and which stack
// slot of the shell shows it. Each map goes as deep as its source's detail
// needs at each latitude (DepthRule); its deepest tiles carry the terminal
// flag.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace world {

struct MapPlan {
  std::string name;
  bool terrain;
  std::string source;  // file name in the sources manifest
  std::string res;     // the coverage shapefile's "res": degrees per source sample
  unsigned slot;       // "iphone.stack<slot>": each slot's stack is this one map
};

struct Tile {
  uint64_t id;
  std::vector<unsigned char> bytes;  // EIF header and payload
};
typedef std::map<std::string, std::vector<Tile>> TileSets;  // by map name

// In map order: day imagery (slot 0), terrain (slot 3); the fuller world
// (`full`) takes finer sources for both and adds night imagery (slot 1).
std::vector<MapPlan> PlanMaps(bool full);
// Every tile of the map from its source file, parents first; progress per
// level on standard error. False with the reason on standard error.
bool MakeMapTiles(const MapPlan& map, const std::string& file, std::vector<Tile>& tiles);

}  // namespace world
