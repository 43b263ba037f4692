/*
 * Turns a tile's geometries and feature records into one byte payload. Coordinates become
 * bit-packed integers spread over the region where layer and tile meet, while ids, labels, binary
 * values and value rows go into one buffer list that records refer to by index. Vertices and
 * records are processed first because the header, written ahead of them, holds counts known only
 * afterwards.
 */
#include "quillmoor/layer/format/node.tile.encoder.h"

#include <algorithm>
#include <cmath>

#include "quillmoor/layer/format/layer.format.h"
#include "quillmoor/layer/format/node.tile.h"

namespace VectorLayer {

namespace {

// Appends values of `bits` bits least significant bit first.
class BitWriter {
 public:
  void Put(uint64_t value, unsigned bits) {
    // At most 7 bits are pending here, so 32 more fit in the accumulator. With 12 bits, 0xABC then
    // 0x123 give bytes BC 3A 12. A value wider than `bits` would corrupt its successors.
    m_acc |= value << m_count;
    m_count += bits;
    while (m_count >= 8) {
      m_bytes.push_back(char(m_acc & 0xFF));
      m_acc >>= 8;
      m_count -= 8;
    }
  }
  qm::string Finish() {
    if (m_count > 0) m_bytes.push_back(char(m_acc & 0xFF));
    m_acc = 0;
    m_count = 0;
    return m_bytes;
  }

 private:
  uint64_t m_acc = 0;
  unsigned m_count = 0;
  qm::string m_bytes;
};

uint64_t Quantise(double v, double lo, double hi, uint64_t top) {
  // Also catches an empty region (min > max) and NaN bounds, avoiding a division by zero.
  if (!(hi > lo)) return 0;
  double t = (std::min(hi, std::max(lo, v)) - lo) / (hi - lo);
  // Rounds to nearest: 0.25 in 0..1 with top 255 is 63.75, stored as 64.
  return uint64_t(std::llround(t * double(top)));
}

}  // namespace

qm::string EncodeNodeTile(const NodeTileContent& content) {
  unsigned bits = std::min(32u, std::max(1u, content.bits));
  AABR<double> r = TileCoordinateRegion(content.layer_region, content.tile_region);
  // The shift is 64-bit because `bits` may be 32.
  uint64_t top = (uint64_t(1) << bits) - 1;
  BitWriter packed;
  uint32_t vertices = 0;
  for (const auto& g : content.geometries)
    for (const Vector2<double>& p : g) {
      packed.Put(Quantise(p.x, r.min.x, r.max.x, top), bits);
      packed.Put(Quantise(p.y, r.min.y, r.max.y, top), bits);
      ++vertices;
    }

  qm::vector<qm::string> buffers;
  auto add = [&](const qm::string& bytes) {
    buffers.push_back(bytes);
    return int32_t(buffers.size() - 1);
  };
  ByteWriter records;
  for (const EncodedRecord& rec : content.records) {
    records.Put(rec.has_id ? add(qm::string(reinterpret_cast<const char*>(rec.id.bytes), 16)) : int32_t(-1));
    records.Put(rec.rank);
    // The added zero gives even an empty label a one-byte buffer, distinct from -1 for no label.
    records.Put(rec.has_label ? add(rec.label + '\0') : int32_t(-1));
    int32_t values = -1;
    if (rec.has_values) {
      ByteWriter v;
      for (size_t c = 0; c < content.column_types.size(); ++c) {
        EncodedValue none;
        // Short rows are padded with unset values, so each row keeps the full column layout.
        const EncodedValue& value = c < rec.values.size() ? rec.values[c] : none;
        switch (content.column_types[c]) {
          case kColumnBinary: v.Put(value.has_bytes ? add(value.bytes) : int32_t(-1)); break;
          case kColumnInt32: v.Put(int32_t(value.number)); break;
          case kColumnFloat: v.Put(float(value.number)); break;
          case kColumnInt64: v.Put(int64_t(value.number)); break;
          case kColumnDouble: v.Put(value.number); break;
          default: v.Put(uint32_t(0)); break;
        }
      }
      // Added after the row's binary values, whose indices it already contains.
      values = add(v.bytes());
    }
    records.Put(values);
    records.Put(rec.geometry);
    records.Put(rec.a);
    records.Put(rec.c);
    records.Put(rec.flags);
  }

  ByteWriter out;
  out.Put(kLayerMagic);
  out.Put(kLayerFileVersion);
  out.Put(uint16_t(0));
  out.Put(uint16_t(bits));
  out.Put(vertices);
  out.Put(uint32_t(content.geometries.size()));
  out.Put(uint32_t(buffers.size()));
  out.Put(uint32_t(content.records.size()));
  for (int i = 0; i < 3; ++i) out.Put(uint32_t(0));
  qm::string coords = packed.Finish();
  out.Bytes(coords.data(), coords.size());
  for (const auto& g : content.geometries) out.Put(uint32_t(g.size()));
  out.Bytes(records.bytes().data(), records.bytes().size());
  // All sizes precede the bytes, in index order, so a buffer's offset is the sum of the sizes
  // before it.
  for (const qm::string& b : buffers) out.Put(uint32_t(b.size()));
  for (const qm::string& b : buffers) out.Bytes(b.data(), b.size());
  return out.bytes();
}

}  // namespace VectorLayer
