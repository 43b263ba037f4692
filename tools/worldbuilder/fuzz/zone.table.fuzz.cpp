// The zone table reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldbuilder/zone.table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<world::ZonePlace> places;
  std::string error;
  world::ReadZoneTable(reinterpret_cast<const char*>(data), size, places, error);
  return 0;
}
