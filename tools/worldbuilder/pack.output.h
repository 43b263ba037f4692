#pragma once
// The maps' tiles as one pack file, through the system's pack writer.
#include <string>
#include <vector>

#include "tools/worldbuilder/world.layers.h"
#include "tools/worldbuilder/world.maps.h"

namespace world {

// One tile-set directory entry per map, named by the map (a one-map stack's
// string), and every tile as a chunk of its node; the writer sets the child
// masks. Each vector layer is one layer file named by its data set: the
// header as the file's whole-file data, the root tile as its chunk of node 0.
// False with the reason on standard error.
bool WritePack(const std::string& path, const std::vector<MapPlan>& maps, const TileSets& tiles,
               const std::vector<WorldLayer>& layers);

}  // namespace world
