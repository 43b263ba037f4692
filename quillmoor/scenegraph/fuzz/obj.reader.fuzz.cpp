// The OBJ and MTL reader on hostile text, in memory and without GL: the
// bytes before the first NUL are the OBJ file, the bytes after it the one
// library every "mtllib" names. Whatever is read must make a cache that
// reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quillmoor/scenegraph/model.cache.h"
#include "quillmoor/scenegraph/model.obj.reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(text, 0, size);
  size_t objSize = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
  const char* mtl = nul ? text + objSize + 1 : nullptr;
  size_t mtlSize = nul ? size - objSize - 1 : 0;

  ModelObjReader reader;
  reader.SetLibraryLoader([mtl, mtlSize](ModelObjReader& r, const qm::string&) { r.ReadMtl(mtl, mtlSize); });
  reader.ReadObj(text, objSize, "/");
  ModelData model;
  reader.Serialize(model);

  qm::vector<unsigned char> bytes = EncodeModelCache(model);
  ModelData back;
  qm::string problem;
  if (!DecodeModelCache(bytes.data(), bytes.size(), back, &problem)) {
    std::fprintf(stderr, "a cache of what was read does not read back: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
