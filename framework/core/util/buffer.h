#pragma once
// A growable byte block with interned strings, stored in a file as one
// record: [u32 N, little-endian][N bytes]. Offsets count from the first byte
// after the length.
#include <cstdint>

#include "framework/generic/containers.h"

namespace core {

class File;

class Buffer {
 public:
  explicit Buffer(size_t reserve = 0) { m_bytes.reserve(reserve); }

  unsigned append(const void* begin, const void* end);
  template <typename T>
  unsigned append(const qm::vector<T>& items) {
    return append(items.data(), items.data() + items.size());
  }
  // Each distinct text is stored once (characters and a zero byte).
  unsigned append_text(const qm::string& text);
  size_t resize(size_t count);
  size_t size() const { return m_bytes.size(); }
  unsigned char* operator()(size_t offset) { return m_bytes.data() + offset; }

  // Both return the bytes moved; both empty the string table. A record whose
  // length cannot be right (far beyond the rest of the file, or above
  // kMaxRecord) is refused: 0, logged, buffer empty.
  uint64_t write(File& file);
  uint64_t read(File& file);

  static constexpr uint32_t kMaxRecord = 256u << 20;
  // How far a record may run past the end of its file (the tail reads as zero).
  static constexpr uint32_t kMaxShortfall = 64u << 10;

 private:
  qm::map<qm::string, unsigned> m_strings;
  qm::vector<unsigned char> m_bytes;
};

// A bare block; resize always gives a fresh one (contents are not kept).
struct BufferLite {
  unsigned char* data = nullptr;
  uint32_t count = 0;

  BufferLite() = default;
  ~BufferLite();
  BufferLite(const BufferLite&) = delete;
  BufferLite& operator=(const BufferLite&) = delete;
  void resize(uint32_t newCount);
};

}  // namespace core
