/*
 * Fills and checks the fixed-size tile header, and packs its format and two flags into one byte
 * and back. Set writes the magic and version that Verify tests, so a header rebuilt by
 * ImageInfoToEif passes.
 */
#include "quillmoor/base/imagery/eif.header.h"

#include <cstring>

namespace base {
namespace Eif {

namespace {
const char kMagic[6] = {'Q', 'M', '_', 'I', 'M', 'G'};
const uint8_t kVersion = 3;
}  // namespace

Header::Header() { std::memset(m_bytes, 0xFF, sizeof m_bytes); }

void Header::Set(unsigned format, bool terminal, bool incomplete) {
  std::memset(m_bytes, 0, sizeof m_bytes);
  std::memcpy(m_bytes, kMagic, sizeof kMagic);
  m_bytes[6] = kVersion;
  m_bytes[7] = 5;
  m_bytes[24] = uint8_t(format);
  m_bytes[25] = uint8_t((terminal ? 0x02 : 0) | (incomplete ? 0x08 : 0));
}

bool Header::Verify() const { return std::memcmp(m_bytes, kMagic, sizeof kMagic) == 0 && m_bytes[6] == kVersion; }

}  // namespace Eif

void EifToImageInfo(uint8_t& info, const Eif::Header& header) {
  // Bits 6 and 7 of info survive: a terminal JPEG tile turns 0xC0 into 0xD3.
  info = uint8_t((info & 0xC0) | (header.GetFormat() & 15) | (header.IsTerminal() ? 0x10 : 0) |
                 (header.IsIncomplete() ? 0x20 : 0));
}

void ImageInfoToEif(Eif::Header& header, uint8_t info) {
  header.Set(info & 15, (info & 0x10) != 0, (info & 0x20) != 0);
}

}  // namespace base
