// Fuzzes the shapefile reader: the input is split into .shp, .shx and .dbf
// by two 16-bit lengths in front, written to a private folder and read.
#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/core/shape/shapefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzz::MakeTempFolder("qmshapefuzz");
  if (size < 4) return 0;
  size_t shp = (data[0] | data[1] << 8), shx = (data[2] | data[3] << 8);
  data += 4;
  size -= 4;
  if (shp > size) shp = size;
  if (shx > size - shp) shx = size - shp;
  const std::string base = dir + "/f";
  fuzz::WriteFile(base + ".shp", data, shp);
  fuzz::WriteFile(base + ".shx", data + shp, shx);
  fuzz::WriteFile(base + ".dbf", data + shp + shx, size - shp - shx);
  core::ShapeFile file;
  if (file.Open(base, true)) {
    core::Shape s = file.Read(0, file.Count() < 64 ? file.Count() : 64);
    for (unsigned c = 0; c < 4; ++c) file.ReadData(0, c);
    if (s.kind == core::kShapePolygons && s.points.size() < 256) {
      gpc_polygon p = {0, nullptr, nullptr};
      s.ToGPC(&p);
      gpc_free_polygon(&p);
    }
  }
  return 0;
}
