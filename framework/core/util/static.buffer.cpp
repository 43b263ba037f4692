/*
 * A static_buffer is filled by load(), either as a reference or as an owned copy, and the owned
 * flag decides whether release() frees the bytes. Ordering looks at length before content.
 */
#include "framework/core/util/static.buffer.h"

#include <cstring>

#include "framework/core/system/memory.h"

namespace core {

void static_buffer::load(static_buffer& target, const void* source, uint32_t length, bool copy, bool terminate) {
  if (!copy) {
    target.release();
    target.data = static_cast<unsigned char*>(const_cast<void*>(source));
    target.length = length;
    return;
  }
  if (!source || length == 0) return;
  const unsigned char* bytes = static_cast<const unsigned char*>(source);
  // The UINT32_MAX test keeps length + 1 from wrapping to zero.
  const bool addZero = terminate && bytes[length - 1] != 0 && length < UINT32_MAX;
  unsigned char* block = static_cast<unsigned char*>(mem::allocv(1, length + (addZero ? 1 : 0)));
  std::memcpy(block, bytes, length);
  if (addZero) block[length] = 0;
  // The old bytes go only after the copy is made, so source may lie inside the block that target
  // already owns.
  target.release();
  target.data = block;
  target.length = length + (addZero ? 1 : 0);
  target.owned = true;
}

void static_buffer::release() {
  if (owned) mem::freev(data);
  data = nullptr;
  length = 0;
  owned = false;
}

bool static_buffer::operator<(const static_buffer& other) const {
  if (length != other.length) return length < other.length;
  for (uint32_t i = 0; i < length; ++i) {
    const signed char a = static_cast<signed char>(data[i]), b = static_cast<signed char>(other.data[i]);
    if (a != b) return a < b;
  }
  return false;
}

}  // namespace core
