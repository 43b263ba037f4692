#pragma once
// What the layer header file and the node tiles share: the magic word, the
// file version this engine reads, the column type codes, and a bounds-checked
// little-endian reader whose failures name the offset, what was expected and
// what was found. Pure functions: any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/generic/containers.h"

namespace VectorLayer {

// "QMVL" read as one little-endian 32-bit word.
constexpr uint32_t kLayerMagic = uint32_t('Q') | uint32_t('M') << 8 | uint32_t('V') << 16 | uint32_t('L') << 24;
constexpr uint32_t kLayerFileVersion = 17;

// Column bit-field word: bit 0 global, bits 1-3 the type.
enum ColumnType : unsigned { kColumnBinary = 0, kColumnInt32 = 1, kColumnFloat = 2, kColumnInt64 = 3, kColumnDouble = 4 };
constexpr uint32_t kColumnGlobal = 1;
inline unsigned ColumnTypeOf(uint32_t bits) { return (bits >> 1) & 7u; }
inline bool IsGlobalColumn(uint32_t bits) { return (bits & kColumnGlobal) != 0; }
// Bytes a per-feature value of the type takes in a feature's values buffer.
inline unsigned ColumnValueSize(unsigned type) { return type == kColumnInt64 || type == kColumnDouble ? 8 : 4; }

// Why a file was refused: the byte offset, what was expected there and what
// was found.
struct FormatError {
  uint64_t offset = 0;
  qm::string expected;
  qm::string found;

  void Set(uint64_t at, const qm::string& want, const qm::string& got) {
    offset = at;
    expected = want;
    found = got;
  }
  // "offset N: expected X, found Y"
  qm::string Text() const;
};

// Reads little-endian words from bytes it never leaves.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

  size_t size() const { return m_size; }
  const uint8_t* at(size_t offset) const { return m_data + offset; }
  // True when [offset, offset + count) lies inside; else fills `error`
  // naming `what`.
  bool Has(uint64_t offset, uint64_t count, const char* what, FormatError& error) const;
  uint32_t U32(size_t offset) const { return Load<uint32_t>(offset); }
  int32_t I32(size_t offset) const { return Load<int32_t>(offset); }
  uint16_t U16(size_t offset) const { return Load<uint16_t>(offset); }
  float F32(size_t offset) const { return Load<float>(offset); }
  double F64(size_t offset) const { return Load<double>(offset); }
  int64_t I64(size_t offset) const { return Load<int64_t>(offset); }

 private:
  // The host is little-endian (the build checks it), so a copy is the read.
  template <typename T>
  T Load(size_t offset) const {
    T v;
    std::memcpy(&v, m_data + offset, sizeof v);
    return v;
  }
  const uint8_t* m_data;
  size_t m_size;
};

// Appends little-endian words: the encoders' half of ByteReader.
class ByteWriter {
 public:
  template <typename T>
  void Put(T v) {
    const char* p = reinterpret_cast<const char*>(&v);
    m_bytes.append(p, sizeof v);
  }
  void Bytes(const void* data, size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
  qm::string& bytes() { return m_bytes; }

 private:
  qm::string m_bytes;
};

}  // namespace VectorLayer
