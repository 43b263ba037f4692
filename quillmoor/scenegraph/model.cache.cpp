/*
 * Turns a model into the bytes of its ".model" cache and back. The layout is little-endian: a
 * magic, a version and the blob size, then the blob with names and arrays, the mesh count, and one
 * fixed-size record per mesh whose offsets count from the blob's start. Saving encodes in memory
 * and then writes the file; loading reads the whole file and decodes it. Decoding checks sizes,
 * offsets and indices before it fills the model, so a refused cache leaves the model empty. The
 * encoder and decoder must keep the same field order.
 */
#include "quillmoor/scenegraph/model.cache.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/atomic.file.h"
#include "framework/core/file/file.h"
#include "framework/core/file/le.reader.h"
#include "framework/core/file/le.writer.h"

namespace {

using core::AppendLe32;
using core::AppendLeF32;
using core::AppendLeF64;

// Always returns false, so a check can report and leave in one statement. `offset` counts from the
// start of the file, and `problem` may be null. A wrong version reads "offset 4: version, expected
// 2, found 1".
bool Fail(qm::string* problem, size_t offset, const char* what, const char* expected, uint64_t found) {
  if (problem) {
    char text[200];
    std::snprintf(text, sizeof text, "offset %zu: %s, expected %s, found %llu", offset, what, expected,
                  static_cast<unsigned long long>(found));
    *problem = text;
  }
  return false;
}

// Refuses NaN as well as both infinities.
bool AllFinite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// An array of `count` items of `width` bytes at `offset` lies inside the
// blob and past its leading "model\0" (0 means none).
bool InBlob(uint32_t offset, uint64_t count, uint64_t width, size_t blobSize) {
  // The offset is compared first so that the subtraction cannot wrap, and the product is taken in
  // 64 bits. In a blob of 100 bytes, 5 items of 12 at offset 40 just fit; 6 need 72 bytes where 60
  // are left.
  return offset >= 6 && offset <= blobSize && count * width <= blobSize - offset;
}

}  // namespace

qm::vector<unsigned char> EncodeModelCache(ModelData& model) {
  // The magic starts the vector rather than being inserted after the reserve:
  // GCC 12 at -O2 takes that insert for a write past the reserved block.
  qm::vector<unsigned char> out(kModelCacheMagic, kModelCacheMagic + 4);
  size_t blobSize = model.blob.size();
  // The 16 bytes are the magic, version, blob size and mesh count, 4 each.
  out.reserve(16 + blobSize + kModelRecordSize * model.meshes.size());
  AppendLe32(out, kModelCacheVersion);
  AppendLe32(out, static_cast<uint32_t>(blobSize));
  if (blobSize) out.insert(out.end(), model.blob(0), model.blob(0) + blobSize);
  AppendLe32(out, static_cast<uint32_t>(model.meshes.size()));
  for (const ModelMeshRecord& m : model.meshes) {
    // From here to the matrix the order is the file format: DecodeModelCache reads the same fields
    // in the same order, and its error offsets depend on it.
    AppendLe32(out, m.node);
    for (const float* colour : {m.emission, m.ambient, m.diffuse, m.specular})
      for (int i = 0; i < 4; ++i) AppendLeF32(out, colour[i]);
    AppendLeF32(out, m.shininess);
    AppendLeF32(out, m.opacity);
    for (uint32_t v : {m.texture, m.wrap, m.vertex_count, m.index_count, m.positions, m.normals, m.texcoords,
                       m.indices})
      AppendLe32(out, v);
    for (double d : m.local) AppendLeF64(out, d);
  }
  return out;
}

bool DecodeModelCache(const unsigned char* bytes, size_t size, ModelData& model, qm::string* problem) {
  // The old contents go first and new ones are stored only at the very end, so every early return
  // leaves an empty model.
  model.blob = core::Buffer();
  model.meshes.clear();
  core::LEReader in(bytes, size);
  unsigned char magic[4];
  uint32_t version = 0, blobSize = 0, count = 0;
  if (!in.Bytes(magic, 4) || std::memcmp(magic, kModelCacheMagic, 4) != 0)
    return Fail(problem, 0, "magic", "\"MODL\"", size < 4 ? size : 0);
  if (!in.U32(&version) || version != kModelCacheVersion) return Fail(problem, 4, "version", "2", version);
  if (!in.U32(&blobSize)) return Fail(problem, 8, "blob size", "4 bytes", in.remaining());
  // Besides the blob, 4 bytes must remain for the mesh count, which is why the read of the count
  // below needs no check.
  if (blobSize > in.remaining() || in.remaining() - blobSize < 4)
    return Fail(problem, 8, "blob size", "the blob and a mesh count within the file", blobSize);
  const unsigned char* blob = in.cursor();
  if (blobSize < 6 || std::memcmp(blob, "model", 6) != 0)
    return Fail(problem, 12, "blob start", "\"model\" and a NUL", blobSize);
  in.Skip(blobSize);
  in.U32(&count);
  size_t records = 16 + static_cast<size_t>(blobSize);
  // The records must fill the rest exactly, so trailing bytes are refused too. This comes before
  // the allocation, which a made-up count could otherwise blow up.
  if (static_cast<uint64_t>(count) * kModelRecordSize != in.remaining())
    return Fail(problem, records - 4, "mesh count", "the records filling the rest of the file", count);

  qm::vector<ModelMeshRecord> meshes(count);
  for (uint32_t k = 0; k < count; ++k) {
    ModelMeshRecord& m = meshes[k];
    // Start of this record in the file, for the messages. Node (4), four colours (64), shininess
    // and opacity (8) put the texture field at + 76.
    size_t at = records + kModelRecordSize * k;
    in.U32(&m.node);
    for (float* colour : {m.emission, m.ambient, m.diffuse, m.specular})
      for (int i = 0; i < 4; ++i) in.F32(&colour[i]);
    in.F32(&m.shininess);
    in.F32(&m.opacity);
    for (uint32_t* v : {&m.texture, &m.wrap, &m.vertex_count, &m.index_count, &m.positions, &m.normals,
                        &m.texcoords, &m.indices})
      in.U32(v);
    for (double& d : m.local) in.F64(&d);

    bool finite = AllFinite(m.emission, 4) && AllFinite(m.ambient, 4) && AllFinite(m.diffuse, 4) &&
                  AllFinite(m.specular, 4) && std::isfinite(m.shininess) && std::isfinite(m.opacity);
    for (double d : m.local) finite = finite && std::isfinite(d);
    if (!finite) return Fail(problem, at, "material or matrix", "finite numbers", k);
    if (m.texture != 0) {
      // The search for the NUL stops at the blob's end, so the name can later be read as a C
      // string without running past it.
      if (!InBlob(m.texture, 1, 1, blobSize) || !std::memchr(blob + m.texture, 0, blobSize - m.texture))
        return Fail(problem, at + 76, "texture name offset", "a NUL-ended name inside the blob", m.texture);
    }
    // A 16-bit index reaches 65,535 at most, so more vertices could not be addressed.
    if (m.vertex_count > kModelMeshVertexLimit)
      return Fail(problem, at + 84, "vertex count", "at most 65536", m.vertex_count);
    if (m.index_count % 3 != 0) return Fail(problem, at + 88, "index count", "a multiple of 3", m.index_count);
    if (m.vertex_count && !InBlob(m.positions, m.vertex_count, 12, blobSize))
      return Fail(problem, at + 92, "positions offset", "an array inside the blob", m.positions);
    // Normals and texture coordinates may be absent, marked by offset 0; positions may not once
    // there are vertices.
    if (m.vertex_count && m.normals && !InBlob(m.normals, m.vertex_count, 12, blobSize))
      return Fail(problem, at + 96, "normals offset", "an array inside the blob", m.normals);
    if (m.vertex_count && m.texcoords && !InBlob(m.texcoords, m.vertex_count, 8, blobSize))
      return Fail(problem, at + 100, "texture coordinates offset", "an array inside the blob", m.texcoords);
    if (m.index_count && !InBlob(m.indices, m.index_count, 2, blobSize))
      return Fail(problem, at + 104, "indices offset", "an array inside the blob", m.indices);
    for (uint32_t i = 0; i < m.index_count; ++i) {
      const unsigned char* p = blob + m.indices + 2 * i;
      // Put together from bytes, low one first, so neither alignment nor the machine's byte order
      // matters: 0x34, 0x12 gives 0x1234.
      uint32_t index = p[0] | (p[1] << 8u);
      if (index >= m.vertex_count)
        return Fail(problem, 12 + m.indices + 2 * i, "vertex index", "below the vertex count", index);
    }
    for (uint32_t i = 0; i < 3 * m.vertex_count; ++i) {
      float f;
      // Copied out because an array may start at any byte offset, where a direct float read could
      // be misaligned.
      std::memcpy(&f, blob + m.positions + 4 * i, 4);
      if (!std::isfinite(f)) return Fail(problem, 12 + m.positions + 4 * i, "position", "a finite number", i);
    }
  }
  model.blob.append(blob, blob + blobSize);
  model.meshes = std::move(meshes);
  return true;
}

// Returns the file writer's result.
bool SaveModelCache(ModelData& model, const qm::string& path) {
  qm::vector<unsigned char> bytes = EncodeModelCache(model);
  return core::WriteFileAtomically(path, bytes.data(), bytes.size());
}

// On any failure the reason is logged, the model is left empty and false is returned.
bool LoadModelCache(core::File& file, ModelData& model) {
  uint64_t size = file.GetFileSize();
  qm::vector<unsigned char> bytes;
  qm::string problem;
  // The whole file is read once; nothing larger than it is ever allocated.
  if (size > core::Buffer::kMaxRecord + (16u << 20)) {
    problem = "file larger than any cache";
  } else {
    bytes.resize(static_cast<size_t>(size));
    file.SeekFromBegin(0);
    if (file.Read(size, bytes.data()) != size) problem = "short read";
  }
  if (problem.empty() && DecodeModelCache(bytes.data(), bytes.size(), model, &problem)) return true;
  // Needed for a file that was too large or read short: the decoder never ran then, and the model
  // would keep its earlier contents.
  model.blob = core::Buffer();
  model.meshes.clear();
  debug::LogInfo("scenegraph", "%s: %s\n", file.GetPath().c_str(), problem.c_str());
  return false;
}
