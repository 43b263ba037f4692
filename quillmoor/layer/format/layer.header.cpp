/*
 * Reads a layer header into a LayerFileInfo and writes one from a LayerHeaderContent. The bytes
 * are a fixed part, the column records, one length per buffer, and then the buffers back to back,
 * which the columns name by index. The parse first checks sizes, region and indices, and only then
 * copies the buffers and points the columns' views into them. The encoder writes the same order
 * without checks, so a change of layout has to be made on both sides.
 */
#include "quillmoor/layer/format/layer.header.h"

#include <cmath>
#include <string>

namespace VectorLayer {

namespace {

// Six 32-bit words (24 bytes) and four doubles for the region (32 bytes).
constexpr size_t kFixedSize = 56;
// The bit-field word and three 32-bit buffer indices: key, value, extra.
constexpr size_t kColumnRecordSize = 16;

qm::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

}  // namespace

void LayerFileInfo::Reset() {
  geometry_type = column_count = buffer_count = reserved = 0;
  region = AABR<double>();
  keys.clear();
  columns.clear();
  buffers.clear();
}

core::static_buffer LayerFileInfo::Buffer(int32_t index) const {
  core::static_buffer view;
  if (index < 0 || size_t(index) >= buffers.size() || buffers[size_t(index)].empty()) return view;
  const qm::vector<uint8_t>& b = buffers[size_t(index)];
  // The view's pointer type is not const, hence the cast; the bytes still belong to this info and
  // end with its next Reset.
  view.data = const_cast<unsigned char*>(b.data());
  view.length = uint32_t(b.size());
  return view;
}

HeaderParse ParseLayerHeader(const void* data, size_t size, LayerFileInfo& info, FormatError& error,
                             uint32_t& found_version) {
  ByteReader in(data, size);
  // Only these eight bytes are asked for at first, so a file of another version is reported as
  // such and not measured against this version's layout.
  if (!in.Has(0, 8, "magic and version", error)) return HeaderParse::kCorrupt;
  if (in.U32(0) != kLayerMagic) {
    error.Set(0, "\"QMVL\" (" + Hex(kLayerMagic) + ")", Hex(in.U32(0)));
    return HeaderParse::kBadMagic;
  }
  found_version = in.U32(4);
  if (found_version != kLayerFileVersion) return HeaderParse::kBadVersion;
  if (!in.Has(0, kFixedSize, "header", error)) return HeaderParse::kCorrupt;

  uint32_t columns = in.U32(12), buffers = in.U32(16);
  double region[4];
  for (int i = 0; i < 4; ++i) {
    region[i] = in.F64(24 + 8 * size_t(i));
    if (!std::isfinite(region[i])) {
      error.Set(24 + 8 * uint64_t(i), "a finite region bound", std::to_string(region[i]));
      return HeaderParse::kCorrupt;
    }
  }
  // Computed in 64 bits, where even the largest 32-bit counts cannot wrap. With 2 columns and 3
  // buffers the lengths start at 56 + 32 = 88 and the data at 88 + 12 = 100.
  uint64_t lengths_at = kFixedSize + uint64_t(columns) * kColumnRecordSize;
  if (!in.Has(kFixedSize, uint64_t(columns) * kColumnRecordSize, "column records", error) ||
      !in.Has(lengths_at, uint64_t(buffers) * 4, "buffer lengths", error))
    return HeaderParse::kCorrupt;

  uint64_t data_at = lengths_at + uint64_t(buffers) * 4, total = 0;
  for (uint32_t b = 0; b < buffers; ++b) total += in.U32(size_t(lengths_at + 4 * uint64_t(b)));
  // The buffers must end exactly at the end of the file; bytes left over are refused just like
  // missing ones.
  if (data_at + total != size) {
    error.Set(data_at, std::to_string(total) + " bytes of buffers up to the end",
              std::to_string(size - data_at) + " bytes");
    return HeaderParse::kCorrupt;
  }
  for (uint32_t c = 0; c < columns; ++c) {
    size_t at = size_t(kFixedSize + uint64_t(c) * kColumnRecordSize);
    for (int k = 0; k < 3; ++k) {
      int32_t index = in.I32(at + 4 + 4 * size_t(k));
      if (index < -1 || (index >= 0 && uint32_t(index) >= buffers)) {
        error.Set(at + 4 + 4 * uint64_t(k), "a buffer index from -1 to " + std::to_string(int64_t(buffers) - 1),
                  std::to_string(index));
        return HeaderParse::kCorrupt;
      }
    }
  }

  // Checked: now the info changes.
  info.Reset();
  info.geometry_type = in.U32(8);
  info.column_count = columns;
  info.buffer_count = buffers;
  info.reserved = in.U32(20);
  info.region = AABR<double>(region[0], region[1], region[2], region[3]);
  info.buffers.resize(buffers);
  uint64_t offset = data_at;
  for (uint32_t b = 0; b < buffers; ++b) {
    uint32_t length = in.U32(size_t(lengths_at + 4 * uint64_t(b)));
    qm::vector<uint8_t>& buffer = info.buffers[b];
    buffer.assign(in.at(size_t(offset)), in.at(size_t(offset)) + length);
    // The added zero lets a key be read as a C string below. A stored "name" of 4 bytes becomes 5,
    // and its view's length counts the zero; an empty buffer stays empty.
    if (length != 0 && buffer.back() != 0) buffer.push_back(0);
    // Advances by the stored length, not by the buffer's size, which may have grown by one.
    offset += length;
  }
  // The views are taken only after the last buffer has its final bytes, since the zero appended
  // above may move them.
  info.columns.resize(columns);
  for (uint32_t c = 0; c < columns; ++c) {
    size_t at = size_t(kFixedSize + uint64_t(c) * kColumnRecordSize);
    M_Column& column = info.columns[c];
    column.bits = in.U32(at);
    column.key = info.Buffer(in.I32(at + 4));
    column.value = info.Buffer(in.I32(at + 8));
    column.extra = info.Buffer(in.I32(at + 12));
    if (column.key.length != 0) info.keys[qm::string(reinterpret_cast<const char*>(column.key.data))] = c;
  }
  return HeaderParse::kOk;
}

int32_t LayerHeaderContent::AddText(const qm::string& text) {
  buffers.push_back(text + '\0');
  return int32_t(buffers.size() - 1);
}

void LayerHeaderContent::AddNumColumn(const qm::string& key, double value) {
  HeaderColumnRecord record;
  // The type sits above the global bit: 1 | 4 << 1 gives 9.
  record.bits = kColumnGlobal | kColumnDouble << 1;
  record.key = AddText(key);
  buffers.push_back(qm::string(reinterpret_cast<const char*>(&value), sizeof value));
  record.value = int32_t(buffers.size() - 1);
  columns.push_back(record);
}

void LayerHeaderContent::AddBinColumn(const qm::string& key, const qm::string& bytes) {
  HeaderColumnRecord record;
  record.bits = kColumnGlobal | kColumnBinary << 1;
  record.key = AddText(key);
  buffers.push_back(bytes);
  record.value = int32_t(buffers.size() - 1);
  columns.push_back(record);
}

void LayerHeaderContent::AddFeatureColumn(const qm::string& key, unsigned type) {
  HeaderColumnRecord record;
  // The global bit stays clear and value keeps its -1, because the values of such a column come
  // with the features in the node tiles.
  record.bits = (type & 7u) << 1;
  record.key = AddText(key);
  columns.push_back(record);
}

qm::string EncodeLayerHeader(const LayerHeaderContent& content) {
  ByteWriter out;
  out.Put(kLayerMagic);
  out.Put(kLayerFileVersion);
  out.Put(content.geometry_type);
  out.Put(uint32_t(content.columns.size()));
  out.Put(uint32_t(content.buffers.size()));
  out.Put(content.reserved);
  out.Put(content.region.min.x);
  out.Put(content.region.min.y);
  out.Put(content.region.max.x);
  out.Put(content.region.max.y);
  for (const HeaderColumnRecord& c : content.columns) {
    out.Put(c.bits);
    out.Put(c.key);
    out.Put(c.value);
    out.Put(c.extra);
  }
  // All lengths go before the first buffer's bytes, so that the parser can check their sum before
  // it touches the data.
  for (const qm::string& b : content.buffers) out.Put(uint32_t(b.size()));
  for (const qm::string& b : content.buffers) out.Bytes(b.data(), b.size());
  return out.bytes();
}

}  // namespace VectorLayer
