// The two kinds of tile request: an EIF imagery or terrain tile of a node and
// an imagery stack, and a vector-layer file (a node tile or the header).
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/le.reader.h"
#include "framework/core/global.h"
#include "framework/core/string/formatted.string.h"
#include "framework/image/image.info.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/requests/tile.request.h"

namespace server {

namespace {

const char* const kImageryExt = ".eif";
const char* const kLayerFolder = "layers/";
const char* const kTileHead = "header";
const char* const kLayerExt = ".elt";
// Verify accepts this version alone; a layer file stating another number is refused.
const uint32_t kLayerVersion = 17;

qm::string ImageryName(const ImageInfo& info) {
  return core::FormattedString::Build("Imagery Tile: imagery='%s', depth='%u', uid='%llu'",
                                      StackString(info.stack).c_str(), unsigned(info.depth),
                                      static_cast<unsigned long long>(info.uid));
}

qm::string LayerName(const LayerInfo& info) {
  return core::FormattedString::Build("Layer Tile: layer='%s', depth='%u', uid='%llu'", info.name.c_str(),
                                      unsigned(info.depth), static_cast<unsigned long long>(info.uid));
}

// Raw and block-compressed payloads state their pixel count; the pixels must
// all be there, or a decoder would read past the tile.
bool PixelsComplete(const unsigned char* payload, size_t length) {
  core::LEReader in(payload, length);
  // The seven words are the constructor arguments of ImageInfo in order, 28 bytes in all; a
  // shorter payload fails in this loop.
  uint32_t f[7];
  for (uint32_t& v : f) {
    if (!in.U32(&v)) return false;
  }
  image::ImageInfo described(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  uint64_t need = described.GetDataSize();
  // A computed size of 0 is refused, as it would let a payload without pixels pass. Extra bytes
  // are allowed: for a need of 32768, 32768 or more remaining pass and 32767 fail.
  return need != 0 && in.remaining() >= need;
}

// A terrain payload states its sample count and width: flat tiles end with
// their ranges, the others after every packed sample word.
bool TerrainComplete(const unsigned char* payload, size_t length) {
  core::LEReader in(payload, length);
  uint32_t kind = 0;
  uint16_t bits = 0, side = 0;
  float a = 0, b = 0, c = 0, d = 0;
  // The bytes read below: 4 skipped, 4 for the kind, 2 each for bits and side, and four floats of
  // 4.
  const size_t kHead = 28;
  if (!in.Skip(4) || !in.U32(&kind) || !in.U16(&bits) || !in.U16(&side) || !in.F32(&a) || !in.F32(&b) || !in.F32(&c) ||
      !in.F32(&d)) {
    return false;
  }
  // Equal bounds mean a flat tile without samples. Written as a negation, the test also takes this
  // way out when either bound is NaN.
  if (!(c < d)) return true;
  // Samples are packed bit by bit and rounded up to whole 32-bit words. With side 33 and 10 bits
  // that is 10890 bits, so 341 words or 1364 bytes, and the payload needs at least 1392. Widening
  // side first keeps the product from overflowing 32 bits.
  const uint64_t words = (uint64_t(side) * side * bits + 31) / 32;
  return length >= kHead + words * 4;
}

}  // namespace

// Without a local server the text is empty, so a caller can't tell that case from a stack whose
// text is empty.
qm::string StackString(unsigned stack) {
  return global::local_server ? global::local_server->GetClientmap().GetStackString(stack) : qm::string();
}

LocalImageryRequest::LocalImageryRequest(base::Node* node, const ImageInfo& info, unsigned min_version, bool refresh,
                                         IPostProcessor* processor)
    : ILocalTileRequest(node, min_version, refresh, ImageryName(info), processor), m_info(info) {
  m_stack = StackString(m_info.stack);
}

// Takes the stack's text from the caller instead of looking it up by id. The request string is
// built from this text, while the request's name and the warning in Verify still look up
// m_info.stack, so the two can differ.
LocalImageryRequest::LocalImageryRequest(base::Node* node, const ImageInfo& info, const qm::string& stack,
                                         unsigned min_version, bool refresh, IPostProcessor* processor)
    : ILocalTileRequest(node, min_version, refresh, ImageryName(info), processor), m_info(info), m_stack(stack) {}

// A configured tile script gets a query, otherwise the tile is addressed by path. The stack text
// is escaped in both forms. The query writes the uid in upper-case hexadecimal, so 255 is sent as
// FF, though the request's name shows it in decimal.
qm::string LocalImageryRequest::GetRequestString() const {
  const qm::string& script = g_local_server->m_tile_script;
  if (!script.empty()) {
    return core::FormattedString::Build("%s?type=IMAGERY&elevation=%u&stack=%s&format=%s&depth=%u&uid=%llX",
                                        script.c_str(), m_info.format == base::Eif::kTerrain ? 1u : 0u,
                                        EscapeUrlText(m_stack).c_str(), base::Eif::GetFormatString(m_info.format),
                                        unsigned(m_info.depth), static_cast<unsigned long long>(m_info.uid));
  }
  return "/quillmoor/" +
         base::Node::compute_path(EscapeUrlText(m_stack).c_str(), m_info.format, m_info.uid, m_info.depth) +
         kImageryExt;
}

// Checks the tile from the outside in: the length first, since the header copy would otherwise
// read past the data, then the header, then the payload by the format the header states, not the
// one asked for. m_info takes over the header's values only when all checks have passed; a refused
// tile leaves them as they were.
bool LocalImageryRequest::Verify() {
  if (m_info.size < base::Eif::kHeaderSize || !m_info.data) {
    qm::string path =
        base::Node::compute_path(StackString(m_info.stack).c_str(), m_info.format, m_info.uid, m_info.depth) +
        kImageryExt;
    debug::LogWarning("localserver", "Imagery tile too small: \"%s\"!\n", path.c_str());
    return false;
  }
  base::Eif::Header header;
  std::memcpy(header.m_bytes, m_info.data, base::Eif::kHeaderSize);
  if (!header.Verify()) return false;
  const unsigned char* rest = m_info.data + base::Eif::kHeaderSize;
  size_t length = m_info.size - base::Eif::kHeaderSize;
  unsigned format = header.GetFormat();
  if (format == base::Eif::kTerrain) {
    if (!base::Eif::VerifyTerrain(rest, length)) return false;
  } else {
    if (!base::Eif::VerifyImagery(rest, length)) return false;
    // Only these four formats go on to the pixel count check; other imagery has passed with
    // VerifyImagery alone.
    bool described = format == base::Eif::kRaw || format == base::Eif::kDxt1 || format == base::Eif::kPvr2 ||
                     format == base::Eif::kPvr4;
    if (described && !PixelsComplete(rest, length)) return false;
  }
  // The low four bits are the format, bit 4 is terminal and bit 5 incomplete: 0x12 gives format 2,
  // terminal 1, incomplete 0.
  uint8_t bits = 0;
  base::EifToImageInfo(bits, header);
  m_info.format = bits & 15u;
  m_info.terminal = (bits >> 4) & 1u;
  m_info.incomplete = (bits >> 5) & 1u;
  return true;
}

// Looks for evidence that the end of the tile is present, by size for formats that state one and
// by closing bytes for JPEG and PNG. It goes by m_info.format and does not read the header, so
// that field must already match the data, as it does after Verify. False means not proven, which
// includes formats without a test here.
bool LocalImageryRequest::ProvesWhole() {
  if (m_info.size < base::Eif::kHeaderSize || !m_info.data) return false;
  const unsigned char* rest = m_info.data + base::Eif::kHeaderSize;
  const size_t length = m_info.size - base::Eif::kHeaderSize;
  switch (m_info.format) {
    case base::Eif::kRaw:
    case base::Eif::kDxt1:
    case base::Eif::kPvr2:
    case base::Eif::kPvr4:
      return PixelsComplete(rest, length);
    case base::Eif::kJpeg:
      // The end-of-image marker.
      return length >= 2 && rest[length - 2] == 0xFF && rest[length - 1] == 0xD9;
    case base::Eif::kPng: {
      // A PNG closes with an IEND chunk that is the same 12 bytes in every file, so comparing the
      // tail is enough. Anything appended after it makes the test fail.
      static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
      return length >= sizeof(kEnd) && std::memcmp(rest + length - sizeof(kEnd), kEnd, sizeof(kEnd)) == 0;
    }
    case base::Eif::kTerrain:
      return TerrainComplete(rest, length);
    default:
      return false;
  }
}

// A cancelled request says nothing about the tile and adds no preview; a failed one is still
// passed on, with false as its last argument.
void LocalImageryRequest::OnFinish() {
  if (m_result == TileResult::Cancelled) return;
  g_local_server->AddTilePreview(m_node, m_info, source(), m_result == TileResult::Loaded);
}

LocalLayerRequest::LocalLayerRequest(base::Node* node, const LayerInfo& info, unsigned min_version, bool refresh,
                                     IPostProcessor* processor)
    : ILocalTileRequest(node, min_version, refresh, LayerName(info), processor), m_info(info) {}

// The base gets a null node here, so code that handles layer requests can't assume there is one.
LocalLayerRequest::LocalLayerRequest(const LayerInfo& info, unsigned min_version, bool refresh,
                                     IPostProcessor* processor)
    : ILocalTileRequest(nullptr, min_version, refresh, LayerName(info), processor), m_info(info) {}

// With a script the uid is sent as it stands, even for the header. In the path form kHeaderUid
// selects a fixed file name, so a layer called "roads" gives "/quillmoor/layers/roads/header.elt".
qm::string LocalLayerRequest::GetRequestString() const {
  const qm::string& script = g_local_server->m_tile_script;
  if (!script.empty()) {
    return core::FormattedString::Build("%s?type=LAYER&name=%s&depth=%u&uid=%llX", script.c_str(),
                                        EscapeUrlText(m_info.name).c_str(), unsigned(m_info.depth),
                                        static_cast<unsigned long long>(m_info.uid));
  }
  qm::string file =
      m_info.uid == kHeaderUid ? qm::string(kTileHead) : base::Node::compute_path(m_info.uid, m_info.depth);
  return core::FormattedString::Build("/quillmoor/%s%s/%s%s", kLayerFolder, EscapeUrlText(m_info.name).c_str(),
                                      file.c_str(), kLayerExt);
}

// Reads just the two leading words, hence the minimum of 8 bytes. What follows them is not
// examined, and m_info stays unchanged, unlike in the imagery check.
bool LocalLayerRequest::Verify() {
  if (m_info.size < 8 || !m_info.data) return false;
  core::LEReader in(m_info.data, m_info.size);
  uint32_t magic = 0, version = 0;
  static const uint32_t fourcc_qmvl = 'Q' | ('M' << 8) | ('V' << 16) | (uint32_t('L') << 24);
  return in.U32(&magic) && in.U32(&version) && magic == fourcc_qmvl && version == kLayerVersion;
}

}  // namespace server
