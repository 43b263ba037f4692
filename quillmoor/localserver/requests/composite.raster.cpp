// The compositor's post-processing: the single source passed through, or
// the coverage each source adds, its triangle strip, the drawing of every
// source into one raster, the result flags, the hand-over and the cache copy.
#include <cstring>

#include "framework/core/agg/agg_custom_util.h"
#include "framework/core/debug/log.h"
#include "framework/core/gpc/gpc.core.h"
#include "framework/core/system/memory.h"
#include "framework/image/image.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/coverage/img.processor.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/requests/composite.request.h"

namespace server {

namespace {

// Scratch of the post-processing thread, reused by every composite.
// Grown to the tile's length, never shrunk.
qm::vector<unsigned char>& RenderBuffer() {
  static qm::vector<unsigned char> render_buffer;
  return render_buffer;
}
image::Image& SourceBuffer() {
  static image::Image src_buffer;
  return src_buffer;
}
qm::vector<Vector2<double> >& StripScratch() {
  static qm::vector<Vector2<double> > tstrip;
  return tstrip;
}

const size_t kPixelsAt = 2 * base::Eif::kHeaderSize;  // EIF header, then the image description

uint8_t FlagBits(const ImageInfo& info) {
  return static_cast<uint8_t>(info.format | (info.terminal << 4) | (info.incomplete << 5));
}

// A decoded source the raster can take: 8-bit RGB or RGBA rows packed
// exactly as the description says, so the texture never reads past them.
bool Drawable(const image::Image& img) {
  const image::ImageInfo& i = img.GetImageInfo();
  if (img.Empty() || i.type != image::ImageInfo::kU8 || i.depth != 1 || i.special != image::ImageInfo::kRgb) {
    return false;
  }
  if (i.channels != 3 && i.channels != 4) return false;
  return i.GetDataSize() == uint64_t{i.width} * i.height * i.channels;
}

}  // namespace

void LocalCompositeRequest::ChildRequest::BuildTriStrip(gpc_polygon& polygon, const AABR<double>& region) {
  if (polygon.num_contours == 0) return;
  qm::vector<Vector2<double> >& strip = StripScratch();
  strip.clear();
  core::GPC::create_tristrip(polygon, strip, false);
  positions.reserve(positions.size() + strip.size());
  texcoords.reserve(texcoords.size() + strip.size());
  for (const Vector2<double>& v : strip) {
    positions.push_back(region.normalize2(v));
    texcoords.push_back(bounds.normalize(v));
  }
}

void LocalCompositeRequest::PostProcess() {
  if (m_single) {
    PassThrough();
  } else {
    Composite();
  }
}

void LocalCompositeRequest::PassThrough() {
  LocalImageryRequest* s = m_sources[0]->request;
  const uint32_t stack = m_info.stack;
  m_info = s->m_info;
  m_info.stack = stack;
  set_source(s->source());
  // The block is the composite's from now on.
  s->m_info.data = nullptr;
  s->m_info.size = 0;
  s->m_result = TileResult::Cancelled;
  if (m_processor) m_processor->PostProcess(m_info.header, m_info.data, m_info.size);
}

// Each source takes the coverage its own maps add below the sources above it.
// Footprints are paired with maps by map index: a map that does not touch the
// node has none, and a source whose stack names a map the composite's stack
// lacks marks the tile as not to be stored.
void LocalCompositeRequest::CoverSources(double& covered, double& minimum) {
  base::ImageMap& map = g_local_server->GetClientmap();
  const AABR<double> region = base::Node::compute_region(m_info.uid, false);
  base::ImgProcessor cover(m_info.uid, 1.0 / 65536.0);
  const base::ImgStack composite = map.GetStack(m_info.stack);
  base::ImageMap::Node* node = map.GetNode(m_info.uid);
  for (ChildRequest* c : m_sources) {
    const base::ImgStack own = map.GetStack(c->request->m_info.stack);
    bool added = false;
    for (const base::ImgStackEntry& e : own) {
      bool listed = false;
      for (const base::ImgStackEntry& k : composite) listed = listed || k.map == e.map;
      if (!listed) m_no_cache = true;
      if (!node) continue;
      for (size_t k = 0; k < node->entries.size() && k < node->footprints.size(); ++k) {
        if (node->entries[k].map != e.map || !node->footprints[k]) continue;
        // The first piece a source adds replaces the previous source's; later ones join it.
        if (cover.Process(node->footprints[k], added) > 0.0) added = true;
        break;
      }
    }
    if (added) c->BuildTriStrip(*cover.accepted(), region);
  }
  covered = cover.total();
  minimum = cover.minimum_area();
}

void LocalCompositeRequest::Composite() {
  m_info.format = base::Eif::kRaw;
  m_info.terminal = 1;
  m_info.header.SetChildMask(0);
  set_source(Source::Compositor);
  double covered = 0.0, minimum = 0.0;
  CoverSources(covered, minimum);
  const AABR<double> region = base::Node::compute_region(m_info.uid, false);
  const double area = (region.max.x - region.min.x) * (region.max.y - region.min.y);
  // Sums of clipped pieces may miss the region's area by rounding; what is
  // left uncovered counts only when a piece of it could have been accepted.
  m_info.incomplete = area - covered > minimum ? 1 : 0;
  Draw();

  qm::vector<unsigned char>& raster = RenderBuffer();
  base::Eif::Header header;
  base::ImageInfoToEif(header, FlagBits(m_info));
  std::memcpy(raster.data(), header.m_bytes, base::Eif::kHeaderSize);
  if (m_processor) m_processor->PostProcess(m_info.header, raster.data(), static_cast<unsigned>(raster.size()));
  if (!m_no_cache && g_local_server->IsCacheWritable())
    MakeCacheCopy(raster.data(), static_cast<unsigned>(raster.size()));
}

void LocalCompositeRequest::Draw() {
  const image::ImageInfo& tile = base::ImageryImage;
  qm::vector<unsigned char>& raster = RenderBuffer();
  const unsigned length = static_cast<unsigned>(tile.GetDataSize() + kPixelsAt);
  raster.resize(length);
  std::memcpy(raster.data() + base::Eif::kHeaderSize, &tile, sizeof tile);
  unsigned char* pixels = raster.data() + kPixelsAt;
  // Pixels no source draws are black, never the previous tile's.
  std::memset(pixels, 0, length - kPixelsAt);
  aggc::RendererRgb8FromRgb8 rgb(tile.width, tile.height, pixels, 0);
  aggc::RendererRgb8FromRgba8 rgba(tile.width, tile.height, pixels, 0);

  image::Image& src = SourceBuffer();
  unsigned mask = 0;
  for (size_t n = m_sources.size(); n-- > 0;) {
    ChildRequest* c = m_sources[n];
    if (c->positions.empty()) continue;
    LocalImageryRequest* r = c->request;
    base::Eif::Header h;
    // A raw source is drawn from the request's own bytes, not a copy.
    if (!r->m_info.data || !base::Eif::LoadImageryInPlace(src, h, r->m_info.data, r->m_info.size)) {
      debug::LogWarning("localserver", "Attempted to composite bad imagery! \"%s\"\n", r->Identify().c_str());
      m_no_cache = true;
      continue;
    }
    src.Decompress();
    const image::ImageInfo& i = src.GetImageInfo();
    if (!Drawable(src)) {
      debug::LogWarning("localserver", "Cannot composite imagery with %u channels of type %u (%ux%u): \"%s\"\n",
                        i.channels, i.type, i.width, i.height, r->Identify().c_str());
      m_no_cache = true;
      continue;
    }
    m_info.terminal = m_info.terminal & (h.IsTerminal() ? 1u : 0u);
    mask |= r->m_info.header.GetChildMask();
    unsigned char* texels = static_cast<unsigned char*>(src.GetData());
    const uint32_t count = static_cast<uint32_t>(c->positions.size());
    if (i.channels == 3) {
      aggc::TextureRgb8 texture(i.width, i.height, texels, 0);
      rgb.RenderTriangleStrip(count, c->positions.data(), c->texcoords.data(), &texture);
    } else {
      aggc::TextureRgba8 texture(i.width, i.height, texels, 0);
      rgba.RenderTriangleStrip(count, c->positions.data(), c->texcoords.data(), &texture);
    }
  }
  m_info.header.SetChildMask(mask);
  // Nothing is left pointing into the sources' bytes, which go with them.
  if (!src.OwnsData()) src.Reset();
}

void LocalCompositeRequest::MakeCacheCopy(const unsigned char* raster, unsigned length) {
  const image::ImageInfo& tile = base::ImageryImage;
  const unsigned char* pixels = raster + kPixelsAt;
  const unsigned format = g_local_server->GetImageryFormat();
  ImageInfo described = m_info;
  described.format = format;
  base::Eif::Header header;
  base::ImageInfoToEif(header, FlagBits(described));
  unsigned char* data = nullptr;
  unsigned size = 0;
  if (format == base::Eif::kDxt1) {
    image::ImageInfo blocks = tile;
    blocks.type = image::ImageInfo::kCompressed;
    blocks.special = image::ImageInfo::kDxt1;
    size = static_cast<unsigned>(kPixelsAt + blocks.GetDataSize());
    data = static_cast<unsigned char*>(mem::allocv(1, size));
    std::memcpy(data + base::Eif::kHeaderSize, &blocks, sizeof blocks);
    if (!image::compress_nvtt(data + kPixelsAt, size - kPixelsAt, pixels, length - kPixelsAt, tile.width, tile.height,
                              false, tile.channels, image::ImageInfo::kDxt1, 0)) {
      size = 0;
    }
  } else if (format == base::Eif::kJpeg) {
    const uint64_t packed = uint64_t{tile.width} * tile.channels * tile.GetBits() / 8;
    const unsigned slack = static_cast<unsigned>(tile.GetRowSizeAligned() - packed);
    data =
        static_cast<unsigned char*>(mem::allocv(1, static_cast<size_t>(base::Eif::kHeaderSize + tile.GetDataSize())));
    const unsigned n =
        image::compress_jpeg(data + base::Eif::kHeaderSize, pixels, tile.width, tile.height, tile.channels, slack,
                             false, static_cast<unsigned>(image::GetJpegQuality()));
    // A failed encoder would leave a header-only tile.
    size = n ? static_cast<unsigned>(base::Eif::kHeaderSize) + n : 0;
  } else if (format == base::Eif::kRaw) {
    // The raster as it stands is a complete raw tile.
    size = length;
    data = static_cast<unsigned char*>(mem::allocv(1, size));
    std::memcpy(data, raster, size);
  }
  // png and pvr tiles have no encoder here: they are not stored.
  if (size == 0) {
    if (data) mem::freev(data);
    return;
  }
  std::memcpy(data, header.m_bytes, base::Eif::kHeaderSize);
  m_info.format = format;
  m_info.data = data;
  m_info.size = size;
}

}  // namespace server
