/*
 * Translates format numbers to names and back through one table indexed by DataFormat value, so
 * its order must follow the enum.
 */
#include "quillmoor/base/imagery/eif.format.h"

#include <cstring>

namespace base {
namespace Eif {

namespace {
const char* const kNames[8] = {"none", "raw", "dxt1", "jpeg", "terrain", "png", "pvr2", "pvr4"};
}  // namespace

unsigned GetFormat(const char* name) {
  if (!name) return kNone;
  // The table holds just "jpeg", so this alias needs its own test.
  if (std::strcmp(name, "jpg") == 0) return kJpeg;
  for (unsigned f = 1; f < 8; ++f)
    if (std::strcmp(name, kNames[f]) == 0) return f;
  return kNone;
}

const char* GetFormatString(unsigned format) { return format < 8 ? kNames[format] : kNames[0]; }

}  // namespace Eif
}  // namespace base
