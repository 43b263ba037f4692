#pragma once
// Builds the sample world into a bundle folder: the maps' tiles and the vector
// layers in one pack, the coverage shapefile inside the starter cache
// archive, the configuration, the first-run archive, a receiver log to
// replay, the credits and a manifest of inputs and outputs.
// Everything is written into a temporary folder that replaces the bundle
// folder only when complete; a build whose inputs, options and builder are
// unchanged does nothing.
#include <string>

#include "tools/worldbuilder/tile.maker.h"

namespace world {

struct BuildOptions {
  std::string sources;   // the fetch script's cache folder
  std::string manifest;  // the sources manifest (set package version path sha256)
  std::string credits;   // data/CREDITS
  std::string out;       // the bundle folder
  bool full = false;     // the fuller world: finer day and night imagery, the 5-minute elevation
  int jpeg_quality = kImageryQuality;
};

// 0 on success (built or already up to date), else 1 with the reason on
// standard error; progress goes to standard error.
int BuildWorld(const BuildOptions& options);

}  // namespace world
