/*
 * Words the refusal messages and does the range check that callers of ByteReader's unchecked reads
 * make first.
 */
#include "quillmoor/layer/format/layer.format.h"

#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the layer files are read by copying little-endian words");

namespace VectorLayer {

qm::string FormatError::Text() const {
  return "offset " + std::to_string(offset) + ": expected " + expected + ", found " + found;
}

bool ByteReader::Has(uint64_t offset, uint64_t count, const char* what, FormatError& error) const {
  // Subtracting avoids the wrap that offset + count could have: of 100 bytes, 8 at offset 96 fail
  // because 8 > 4.
  if (offset <= m_size && count <= m_size - offset) return true;
  error.Set(offset, std::to_string(count) + " bytes of " + what,
            offset >= m_size ? "the end of the " + std::to_string(m_size) + " bytes"
                             : std::to_string(m_size - offset) + " bytes");
  return false;
}

}  // namespace VectorLayer
