// The GPC0 record: "GPC0", version 0, contour count, then per contour the
// hole flag, the vertex count and the vertices; little-endian throughout.
#include <cstdlib>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/le.reader.h"
#include "framework/core/file/le.writer.h"
#include "framework/core/gpc/gpc.core.h"

namespace core {
namespace GPC {
namespace {

// Turns a polygon set into a flat byte record and back, in memory or through an open FILE. The
// FILE variants leave the format to the memory variants: saving builds the whole record in a byte
// vector first, and loading reads everything up to the end of the file before parsing. Loading
// assembles a separate polygon and replaces the caller's only after the last contour has been
// read. It also reports how many bytes it used, so that records can follow one another in a file.
void PutU32(std::vector<unsigned char>& out, uint32_t v) { AppendLe32(out, v); }
void PutF64(std::vector<unsigned char>& out, double d) { AppendLeF64(out, d); }

bool Corrupt(const char* what) {
  debug::LogError("gpc", "Gpc polygon being read from file is corrupt: %s!\n", what);
  return false;
}

}  // namespace

// A single triangle takes 12 bytes of header, 8 for its contour and 3 * 16 for its vertices, 68 in
// all.
void save(const gpc_polygon& polygon, std::vector<unsigned char>& out) {
  PutU32(out, gpc_fourcc);
  PutU32(out, gpc_version);
  PutU32(out, static_cast<uint32_t>(polygon.num_contours));
  for (int c = 0; c < polygon.num_contours; ++c) {
    const gpc_vertex_list& l = polygon.contour[c];
    // A polygon without a hole array is stored with flag 0 for each contour.
    PutU32(out, static_cast<uint32_t>(polygon.hole ? polygon.hole[c] : 0));
    PutU32(out, static_cast<uint32_t>(l.num_vertices));
    for (int v = 0; v < l.num_vertices; ++v) {
      PutF64(out, l.vertex[v].x);
      PutF64(out, l.vertex[v].y);
    }
  }
}

bool save(const gpc_polygon& polygon, std::FILE* file) {
  std::vector<unsigned char> bytes;
  save(polygon, bytes);
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool load(gpc_polygon& polygon, const unsigned char* data, size_t size, size_t* used) {
  core::LEReader in(data, size);
  uint32_t magic = 0, version = 0;
  if (!in.U32(&magic)) return Corrupt("no header");
  if (magic != gpc_fourcc) {
    debug::LogWarning("gpc", "Gpc polygon being read from file has a bad fourcc!\n");
    return false;
  }
  if (!in.U32(&version)) return Corrupt("no version");
  if (version != gpc_version) {
    debug::LogWarning("gpc", "Gpc polygon being read from file has version %u, when version %u is expected!\n", version,
                      gpc_version);
    return false;
  }
  int32_t count = 0;
  if (!in.I32(&count)) return Corrupt("no contour count");
  // Each contour needs at least its 8-byte header.
  if (count < 0 || static_cast<uint64_t>(count) * 8 > in.remaining()) return Corrupt("bad contour count");

  // Built aside, so a failure leaves the caller's polygon as it was.
  gpc_polygon built = {0, nullptr, nullptr};
  std::vector<gpc_vertex> vertices;
  for (int32_t c = 0; c < count; ++c) {
    int32_t hole = 0, n = 0;
    // The 64-bit product keeps a huge n from wrapping past the test. With 40 bytes left, n = 2
    // passes (32) and n = 3 fails (48); this is why the F64 reads below need no check of their
    // own.
    if (!in.I32(&hole) || !in.I32(&n) || n < 0 || static_cast<uint64_t>(n) * 16 > in.remaining()) {
      gpc_free_polygon(&built);
      return Corrupt("bad vertex count");
    }
    // Empty contours are dropped, so the result can hold fewer contours than the record counts.
    if (n == 0) continue;
    vertices.resize(static_cast<size_t>(n));
    for (int32_t v = 0; v < n; ++v) {
      in.F64(&vertices[v].x);
      in.F64(&vertices[v].y);
    }
    gpc_vertex_list list = {n, vertices.data()};
    gpc_add_contour(&built, &list, hole);
  }
  // The old arrays go first, then the assignment hands those of `built` to the caller, so `built`
  // must not be freed afterwards.
  gpc_free_polygon(&polygon);
  polygon = built;
  if (used) *used = in.position();
  return true;
}

bool load(gpc_polygon& polygon, std::FILE* file) {
  if (!file) return false;
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return Corrupt("unreadable file");
  const long end = std::ftell(file);
  std::fseek(file, start, SEEK_SET);
  if (end < start) return Corrupt("unreadable file");
  std::vector<unsigned char> bytes(static_cast<size_t>(end - start));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return Corrupt("short read");
  // Stays 0 if parsing fails, which puts the file back at `start`.
  size_t used = 0;
  const bool ok = load(polygon, bytes.data(), bytes.size(), &used);
  // Leave the file just past the record, as a streamed read would.
  std::fseek(file, start + static_cast<long>(ok ? used : 0), SEEK_SET);
  return ok;
}

}  // namespace GPC
}  // namespace core
