#pragma once
// The sample world's vector layers, each one header file and one root tile
// made with the layer library's encoders:
//   "borders"          lines: every country ring as polylines, cut where a
//                      segment runs along the antimeridian or the south pole
//   "countries"        polygons: the same countries (holes kept), with the
//                      columns pop_est, gdp_md_est, continent and iso_a3
//   "ppl"              points: the capitals, best ranked first
//   "layer_550.points" points: the time-zone places, with the place icon as
//                      the global column "icon"
// Every layer carries version 1 in its tile headers, 24-bit coordinates over
// its data's bounding box, and one record (a = 1, c = 0) per geometry. The
// first id word is unique across the world (layer number x 65,536 + record
// index + 1); borders and countries share it, being the same countries.
// Any thread; deterministic.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/image/image.h"

namespace world {

constexpr uint32_t kLayerVersion = 1;
constexpr unsigned kLayerBits = 24;
// The place icon: 32 x 32, a white disc of radius 11 with a 2-texel dark
// blue rim, transparent outside.
constexpr unsigned kPlaceIconSize = 32;

struct WorldLayer {
  std::string name;    // the data set
  std::string header;  // the header payload (after the tile header)
  std::string root;    // the root tile payload
};

bool MakePlaceIcon(image::Image& out);

// The four layers, in the order above. `scratch` is a folder the icon's BMP
// passes through. False with the reason on standard error.
bool MakeWorldLayers(const std::string& countries_shp, const std::string& cities_shp, const std::string& zone_table,
                     const std::string& scratch, std::vector<WorldLayer>& out);

}  // namespace world
