// A DDS file as a texture takes it: decoded by the DDS codec and loaded into
// a texture object on the do-nothing device, which has no S3TC, so DXT blocks
// are decoded in software through libsquish before the upload. The first
// byte picks how the blocks arrive: odd, described as compressed data (as
// imagery tiles carry them), which the texture decodes; even, as the codec
// describes them. libsquish is not instrumented: the adapter's size checks
// are what keeps its reads inside the image.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/opengl/texture.object.h"
#include "framework/framework/test/null.gl.h"
#include "framework/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::NullGL gl;
  global::gl = &gl;
  if (size < 1 || size - 1 > 0xFFFFFFFFu) return 0;
  image::Image dds;
  if (!dds.LoadDDS(data + 1, static_cast<unsigned>(size - 1))) return 0;
  image::Image blocks;
  const image::Image* upload = &dds;
  if (data[0] & 1) {
    image::ImageInfo info = dds.GetImageInfo();
    info.type = image::ImageInfo::kCompressed;
    info.channels = 3;
    if (!blocks.Create(info) || blocks.Empty() || dds.Empty()) return 0;
    const uint64_t bytes = std::min(info.GetDataSize(), dds.GetImageInfo().GetDataSize());
    std::memcpy(blocks.GetData(), dds.GetData(), static_cast<size_t>(bytes));
    upload = &blocks;
  }
  opengl::TextureObject* texture = mem::make<opengl::TextureObject>();
  texture->Load(*upload, 0, 0);
  texture->Release();
  return 0;
}
