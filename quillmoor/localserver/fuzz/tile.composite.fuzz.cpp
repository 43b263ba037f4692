// A downloaded imagery or terrain tile as the tile request judges it (its
// verify function and the check that a body of unknown length is whole), and
// then, as compositing takes it, decoded, its DXT blocks decompressed and
// sampled by the AGG renderer into a 256 x 256 tile along a triangle strip.
// The first byte picks the tile's format, the next four the strip's texture
// coordinates (the corners of the tile's part in the source, a little beyond
// [0, 1] as clipping can leave them); the rest is the tile (EIF header and
// payload).
#include <cstdint>
#include <vector>

#include "framework/core/agg/agg_custom_util.h"
#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/localserver/requests/tile.request.h"

namespace {

void Composite(const uint8_t* tile, size_t size, const uint8_t corners[4]) {
  image::Image src;
  base::Eif::Header header;
  if (!base::Eif::LoadImagery(src, header, tile, size)) return;
  src.Decompress();
  const image::ImageInfo& i = src.GetImageInfo();
  if (src.Empty() || i.type != image::ImageInfo::kU8 || i.depth != 1 || i.special != image::ImageInfo::kRgb) return;
  if ((i.channels != 3 && i.channels != 4) || i.GetDataSize() != uint64_t{i.width} * i.height * i.channels) return;
  auto t = [&](int k) { return -0.25 + 1.5 * corners[k] / 255.0; };
  const Vector2<double> positions[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const Vector2<double> texcoords[4] = {{t(0), t(1)}, {t(2), t(1)}, {t(0), t(3)}, {t(2), t(3)}};
  std::vector<unsigned char> pixels(256 * 256 * 3);
  unsigned char* texels = static_cast<unsigned char*>(src.GetData());
  if (i.channels == 3) {
    aggc::RendererRgb8FromRgb8 out(256, 256, pixels.data(), 0);
    aggc::TextureRgb8 texture(i.width, i.height, texels, 0);
    out.RenderTriangleStrip(4, positions, texcoords, &texture);
  } else {
    aggc::RendererRgb8FromRgba8 out(256, 256, pixels.data(), 0);
    aggc::TextureRgba8 texture(i.width, i.height, texels, 0);
    out.RenderTriangleStrip(4, positions, texcoords, &texture);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  ImageInfo info;
  info.uid = 5;
  info.depth = 1;
  info.format = data[0] & 15u;
  const uint8_t* corners = data + 1;
  server::LocalImageryRequest request(nullptr, info, "fuzz", 0, false, nullptr);
  request.m_info.data = data + 5;
  request.m_info.size = static_cast<unsigned>(size - 5);
  request.ProvesWhole();
  if (request.Verify()) Composite(data + 5, size - 5, corners);
  request.m_info.data = nullptr;
  return 0;
}
