#pragma once
// The 28-byte EIF header in front of imagery and terrain payloads:
//   0  "QM_IMG"   6  version 3   7  5   8-23  zero
//   24 data format   25 flags (bit 1 terminal, bit 3 incomplete)   26-27 zero
#include <cstddef>
#include <cstdint>

#include "quillmoor/base/imagery/eif.format.h"

namespace base {
namespace Eif {

constexpr size_t kHeaderSize = 28;

struct Header {
  uint8_t m_bytes[kHeaderSize];

  // All 0xFF: fails Verify until Set or a read fills it.
  Header();
  void Set(unsigned format, bool terminal, bool incomplete);
  // The magic matches and the version is 3.
  bool Verify() const;

  unsigned GetFormat() const { return m_bytes[24]; }
  bool IsTerminal() const { return (m_bytes[25] & 0x02) != 0; }
  bool IsIncomplete() const { return (m_bytes[25] & 0x08) != 0; }
};
static_assert(sizeof(Header) == kHeaderSize, "the header is 28 bytes on the wire");

}  // namespace Eif

// The tile server keeps format, terminal and incomplete flags of a tile in
// one byte of its tile description: bits 0-3 format, bit 4 terminal, bit 5
// incomplete. These copy them to and from an EIF header.
void EifToImageInfo(uint8_t& info, const Eif::Header& header);
void ImageInfoToEif(Eif::Header& header, uint8_t info);

}  // namespace base
