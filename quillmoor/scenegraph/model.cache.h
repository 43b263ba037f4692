#pragma once
// The ".model" cache: "MODL", u32 version 2, the blob as [u32 size][bytes],
// u32 mesh count, then one 236-byte record a mesh, all little-endian and
// written field by field. Reading checks every count, offset and length
// against the bytes at hand before it allocates or reads. Main thread only;
// the caller owns the ModelData.
#include <cstddef>
#include <cstdint>

#include "framework/generic/containers.h"
#include "quillmoor/scenegraph/model.data.h"

namespace core {
class File;
}

constexpr char kModelCacheMagic[] = "MODL";
constexpr uint32_t kModelCacheVersion = 2;
constexpr size_t kModelRecordSize = 236;

// The file's bytes for `model`.
qm::vector<unsigned char> EncodeModelCache(ModelData& model);
// Replaces `model` with the one in `bytes`; false, `model` empty and the
// problem (offset, expected, found) in `problem` when anything is wrong.
bool DecodeModelCache(const unsigned char* bytes, size_t size, ModelData& model, qm::string* problem);

// Writes the cache through a temporary file renamed over `path`; false
// (and no file left behind) when that fails.
bool SaveModelCache(ModelData& model, const qm::string& path);
// Reads an opened cache file whole and decodes it; the problem is logged.
bool LoadModelCache(core::File& file, ModelData& model);
