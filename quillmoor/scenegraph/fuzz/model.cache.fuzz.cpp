// The ".model" cache reader on hostile bytes, read from a file as a model
// load reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/file/file.h"
#include "quillmoor/scenegraph/model.cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ModelData model;
  qm::string problem;
  bool ok = DecodeModelCache(data, size, model, &problem);
  // A cache that reads must write back to the same bytes.
  if (ok) {
    qm::vector<unsigned char> again = EncodeModelCache(model);
    if (again.size() != size || (size && std::memcmp(again.data(), data, size) != 0)) std::abort();
  }
  core::File file;
  if (file.OpenReadOnly(data, size)) {
    ModelData fromFile;
    if (LoadModelCache(file, fromFile) != ok) std::abort();
  }
  return 0;
}
