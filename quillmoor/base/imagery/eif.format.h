#pragma once
// The data formats of EIF tiles and their names.
#include <cstdint>

namespace base {
namespace Eif {

enum DataFormat : uint8_t {
  kNone = 0,
  kRaw = 1,
  kDxt1 = 2,
  kJpeg = 3,
  kTerrain = 4,
  kPng = 5,
  kPvr2 = 6,
  kPvr4 = 7,
};

// "jpeg" and "jpg" give 3, "terrain" 4, ...; compared exactly; anything
// else 0.
unsigned GetFormat(const char* name);
// The format's name; "none" for 0 and anything unknown.
const char* GetFormatString(unsigned format);

}  // namespace Eif
}  // namespace base
