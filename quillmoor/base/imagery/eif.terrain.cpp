// Terrain payload, offsets from the end of the EIF header:
//   0 not read   4 kind (1)   8 bits per sample (u16)   10 grid side (u16)
//   12 A  16 B: the tile's elevation range   20 C  24 D: the samples' range
//   28 side x side samples, LSB first in little-endian 32-bit words, row 0 north
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/debug/log.h"
#include "framework/core/file/le.reader.h"
#include "framework/core/global.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"
#include "framework/generic/cbr.h"
#include "framework/image/image.h"
#include "interfaces/resource.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/imagery/terrain.image.h"

namespace base {
namespace Eif {

namespace {

const size_t kTerrainHead = 28;
const uint32_t kTerrainKind = 1;

// Read on every call: a script's new value takes effect on the next tile.
float TerrainMultiplier() {
  if (!global::rscmgr) return 1.0f;
  return float(core::StringUtil::ToFlt(global::rscmgr->GetGlobal("terrain_multiplier", "1.0")));
}

bool WithinLimit(float v) { return std::fabs(double(v)) <= kElevationLimitMetres; }

// As DecompressTerrain; `decoded` tells whether the grid was written (a
// flat tile writes none, whatever its range).
bool Decode(Range<double>& range, float* grid, size_t length, const void* payload, bool& decoded) {
  decoded = false;
  core::LEReader in(payload, length);
  uint32_t kind = 0;
  if (!in.Skip(4) || !in.U32(&kind) || kind != kTerrainKind) return false;
  if (length < kTerrainHead) {
    // A head without ranges: an empty range, nothing to decode.
    range = Range<double>(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
    return true;
  }
  uint16_t bits = 0, side = 0;
  float a = 0, b = 0, c = 0, d = 0;
  in.U16(&bits);
  in.U16(&side);
  in.F32(&a);
  in.F32(&b);
  in.F32(&c);
  in.F32(&d);
  float m = TerrainMultiplier();
  a *= m;
  b *= m;
  c *= m;
  d *= m;
  // Ranges that are not numbers would give a grid of NaN or infinity, and
  // absurd ones bounds that keep the tree splitting.
  if (!WithinLimit(a) || !WithinLimit(b) || !WithinLimit(c) || !WithinLimit(d)) {
    debug::LogWarning("eif", "terrain tile: elevations %g, %g, %g, %g m at offset 12 (expected within +-%g m)\n", a, b,
                      c, d, kElevationLimitMetres);
    return false;
  }
  if (c >= d) {
    // Flat: one height (C = D) over the whole tile. An inverted pair gives
    // the same range the right way round.
    range = Range<double>(std::min(c, d), std::max(c, d));
    return true;
  }
  // A >= B would divide by zero or turn the grid upside down.
  if (a >= b) return false;
  // A smaller side would leave most of the grid unwritten, a larger one
  // would write past it.
  if (side != kTerrainSide) return false;
  float lo = 2 * (c - a) / (b - a) - 1;
  float hi = 2 * (d - a) / (b - a) - 1;
  CBR codec;
  codec.dst = grid;
  codec.dst_stride = sizeof(float);
  codec.src = in.cursor();
  codec.src_size = in.remaining();
  codec.count = kTerrainSide * kTerrainSide;
  codec.bits = bits;
  codec.min = lo;
  codec.max = hi;
  // Refuses bits outside 1..32 and samples cut short.
  if (!codec.decompress3()) return false;
  range = Range<double>(a, b);
  decoded = true;
  return true;
}

}  // namespace

bool ElevationWithinLimit(const Range<double>& metres) {
  return std::fabs(metres.min) <= kElevationLimitMetres && std::fabs(metres.max) <= kElevationLimitMetres;
}

bool VerifyTerrain(const void* data, size_t length) {
  core::LEReader in(data, length);
  uint32_t kind = 0;
  return in.Skip(4) && in.U32(&kind) && kind == kTerrainKind;
}

bool DecompressTerrain(Range<double>& range, float* grid, size_t length, const void* payload) {
  bool decoded;
  return Decode(range, grid, length, payload, decoded);
}

bool CompressTerrain(qm::vector<unsigned char>& payload, const float* heights, unsigned bits) {
  payload.clear();
  if (bits < 1 || bits > 32) return false;
  const unsigned count = kTerrainSide * kTerrainSide;
  float lo = heights[0], hi = heights[0];
  for (unsigned i = 0; i < count; ++i) {
    if (!std::isfinite(heights[i])) return false;
    lo = std::min(lo, heights[i]);
    hi = std::max(hi, heights[i]);
  }
  auto put = [&payload](uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) payload.push_back(uint8_t(v >> (8 * i)));
  };
  auto put_float = [&put](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(v, 4);
  };
  put(0, 4);
  put(kTerrainKind, 4);
  put(bits, 2);
  put(kTerrainSide, 2);
  put_float(lo);
  put_float(hi);
  put_float(lo);
  put_float(hi);
  if (lo == hi) return true;  // flat: the range alone
  const double top = std::ldexp(1.0, int(bits)) - 1;
  const double span = double(hi) - double(lo);
  qm::vector<uint32_t> words((uint64_t(count) * bits + 31) / 32, 0);
  uint64_t bit = 0;
  for (unsigned i = 0; i < count; ++i, bit += bits) {
    uint64_t q = uint64_t(std::llround((double(heights[i]) - lo) / span * top));
    // The sample's bits, least significant first, may straddle two words.
    uint64_t shifted = q << (bit % 32);
    words[bit / 32] |= uint32_t(shifted);
    if (bit % 32 + bits > 32) words[bit / 32 + 1] |= uint32_t(shifted >> 32);
  }
  for (uint32_t w : words) put(w, 4);
  return true;
}

bool LoadTerrain(image::Image& img, Header& header, Range<double>& range, const void* data, size_t length) {
  if (length < kHeaderSize) return false;
  Header read;
  std::memcpy(read.m_bytes, data, kHeaderSize);
  if (!read.Verify()) return false;
  header = read;
  const size_t grid_bytes = sizeof(float) * kTerrainSide * kTerrainSide;
  float* grid = static_cast<float*>(mem::alloc(grid_bytes));
  if (!grid) return false;
  Range<double> decoded;
  bool has_grid = false;
  if (!Decode(decoded, grid, length - kHeaderSize, static_cast<const unsigned char*>(data) + kHeaderSize, has_grid)) {
    mem::free(grid);
    return false;
  }
  range = decoded;
  // Only a decoded grid is kept: a flat tile's range may be [C, C] or, for
  // an inverted pair, a real span, but it has no grid.
  if (has_grid) {
    img.Create(TerrainImage, grid, true);
  } else {
    mem::free(grid);
    img.Reset();
  }
  return true;
}

}  // namespace Eif
}  // namespace base
