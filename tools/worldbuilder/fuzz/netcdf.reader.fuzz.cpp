// The netCDF reader on arbitrary bytes: parse, then read every variable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/worldbuilder/netcdf.reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  world::NetCdf file;
  if (!file.Parse(data, size)) return 0;
  std::vector<double> values;
  for (const world::NetCdf::Variable& v : file.GetVariables()) file.Read(v, values);
  return 0;
}
