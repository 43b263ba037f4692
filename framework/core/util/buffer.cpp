/*
 * Appended bytes collect in one growable block and are addressed by offset, while a map from text
 * to offset lets a repeated string share its first copy. write() and read() move the whole block
 * as one length-prefixed record, and both drop that map first. BufferLite keeps separate storage
 * and takes no part in this.
 */
#include "framework/core/util/buffer.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/system/memory.h"

namespace core {

// The result is the size before the insertion: with 10 bytes held, appending 4 returns 10 and
// leaves 14. Growth can move the block, so keep offsets across appends, not pointers from
// operator().
unsigned Buffer::append(const void* begin, const void* end) {
  unsigned at = static_cast<unsigned>(m_bytes.size());
  const unsigned char* b = static_cast<const unsigned char*>(begin);
  m_bytes.insert(m_bytes.end(), b, static_cast<const unsigned char*>(end));
  return at;
}

unsigned Buffer::append_text(const qm::string& text) {
  auto found = m_strings.find(text);
  if (found != m_strings.end()) return found->second;
  unsigned at = append(text.c_str(), text.c_str() + text.size() + 1);
  m_strings.emplace(text, at);
  return at;
}

size_t Buffer::resize(size_t count) {
  m_bytes.resize(count, 0);
  return m_bytes.size();
}

uint64_t Buffer::write(File& file) {
  m_strings.clear();
  if (m_bytes.size() > 0xFFFFFFFFu) return 0;
  uint32_t n = static_cast<uint32_t>(m_bytes.size());
  unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  uint64_t done = file.Write(4, length);
  if (done != 4) return done;
  return n ? done + file.Write(n, m_bytes.data()) : done;
}

uint64_t Buffer::read(File& file) {
  m_strings.clear();
  m_bytes.clear();
  unsigned char length[4];
  uint64_t done = file.Read(4, length);
  if (done != 4) return done;
  // The top byte is widened before the shift because a value such as 0x80 << 24 does not fit a
  // signed int.
  uint32_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<uint32_t>(length[3]) << 24);
  uint64_t size = file.GetFileSize(), at = file.Peek();
  uint64_t rest = size > at ? size - at : 0;
  // This runs before the resize, so a bad length allocates nothing. With 100 bytes left, n may be
  // at most 65636.
  if (n > kMaxRecord || n > rest + kMaxShortfall) {
    debug::LogError("buffer", "%s: record of %u bytes with %llu left in the file; refused\n", file.GetPath().c_str(),
                    n, static_cast<unsigned long long>(rest));
    return 0;
  }
  m_bytes.resize(n, 0);
  uint64_t got = 0;
  while (got < n) {
    // Read may deliver less than asked, so the loop continues from got until a read yields
    // nothing.
    uint64_t part = file.Read(n - got, m_bytes.data() + got);
    if (part == 0) break;
    got += part;
  }
  return done + got;
}

BufferLite::~BufferLite() {
  if (data) mem::freev(data);
}

void BufferLite::resize(uint32_t newCount) {
  if (data) mem::freev(data);
  data = static_cast<unsigned char*>(mem::allocv(1, newCount));
  count = newCount;
}

}  // namespace core
