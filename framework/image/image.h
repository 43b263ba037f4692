#pragma once
// The pixel container shared by textures, fonts, tiles and the tile
// compositor: a description, a block of pixel bytes and whether the image
// owns that block. Rows are stored row 0 first, each GetRowSizeAligned()
// bytes; image files keep their top row first. Images carry no locks: one
// thread uses an image at a time (decoders also run on worker threads).
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/image/image.info.h"

namespace core {
class File;
}

namespace image {

// The largest width or height a decoder accepts: the largest texture the GL
// takes. A constant, since decoders run on threads without a GL context.
constexpr uint32_t kMaxDimension = 16384;

// How the JPEG encoder stores colour. kHalf keeps it at half the resolution
// both ways (the smaller stream, and what every encoding here uses unless
// asked): each 2x2 block of pixels shares one colour. kFull keeps every
// pixel's own colour, for pictures whose edge pixels must not take on their
// neighbours' colour. The decoder reads either.
enum class JpegChroma { kHalf, kFull };

class Image {
 public:
  enum FileFmt { kUnknown = 0, kBMP = 1, kDDS = 2, kPNG = 3, kJPEG = 4, kTIFF = 5 };

  Image() = default;
  explicit Image(const ImageInfo& info);
  Image(const ImageInfo& info, void* data);  // the caller's bytes, not owned
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  void Reset();
  bool Create(const ImageInfo& info);  // false when the allocation failed (logged)
  void Create(const ImageInfo& info, void* data, bool owns);
  void Clear();
  unsigned char* Map(unsigned row);
  const unsigned char* Map(unsigned row) const;
  bool Empty() const { return m_data == nullptr; }
  const ImageInfo& GetImageInfo() const { return m_info; }
  void* GetData() { return m_data; }
  const void* GetData() const { return m_data; }
  bool OwnsData() const { return m_owns_data; }

  bool Load(qm::string path);
  bool Load(const void* data, unsigned size, FileFmt format);
  bool LoadBMP(const void* data, unsigned size);
  bool LoadDDS(const void* data, unsigned size);
  bool LoadPNG(const void* data, unsigned size);
  // Streams wider or higher than max_side are refused before decoding.
  bool LoadJPG(const void* data, unsigned size, uint32_t max_side = kMaxDimension);

  // Writes by the name's extension through a temporary file that replaces the
  // target only when complete; a failed save leaves the target as it was.
  bool Save(const qm::string& path, bool top_down = false) const;
  bool SaveBMP(core::File& file, bool top_down = false) const;
  bool SaveDDS(core::File& file) const;
  bool SaveJPG(core::File& file) const;
  // A new mem::allocv block holding the image as JPEG (free with mem::freev),
  // or null with size 0.
  void* SaveJPG(unsigned& size, JpegChroma chroma = JpegChroma::kHalf) const;

  bool Compress(ImageInfo::Special special, ImageInfo::CompressionQuality quality);
  bool CompressTile();
  bool Decompress();

  static FileFmt GetImageFmt(qm::string name);
  static FileFmt FindImageFile(qm::string& path);

 private:
  // As Create, with the pixels 8 bytes past a 16-byte boundary (see
  // LoadJPG, the one user).
  bool CreateOffBoundary(const ImageInfo& info);
  bool Allocate(const ImageInfo& info, size_t lead);

  ImageInfo m_info;
  unsigned char* m_data = nullptr;
  unsigned char* m_block = nullptr;  // the owned block holding m_data, which Reset frees
  bool m_owns_data = true;
};

// The extensions of each format, in format order 1 to 5.
extern const char* const fmt_exts[5][2];

// Pixel functions. Sources are rows of `row_size` bytes (0: packed,
// width x channels) with R first unless `bgr`.
bool compress_r5g6b5(void* out, void* in, unsigned width, unsigned height, unsigned channels, uint64_t row_size = 0);
// DXT blocks through libsquish: whole 4 x 4 blocks only. `in_size` and
// `out_size` are the bytes the buffers hold; one shorter than width x height
// need in that format (packed pixels of `channels` bytes, or the blocks; RGBA
// rows out of decompress_dxt) is refused, logged, before libsquish reads it.
bool compress_nvtt(void* out, uint64_t out_size, const void* in, uint64_t in_size, unsigned width, unsigned height,
                   bool bgr, unsigned channels, unsigned special, unsigned quality);
bool compress_pvr(void* out, void* in, unsigned width, unsigned height, unsigned channels, unsigned special, bool bgr,
                  uint64_t row_size = 0);
bool decompress_dxt(void* out, uint64_t out_size, const void* in, uint64_t in_size, unsigned width, unsigned height,
                    unsigned special);
bool decompress_pvr(void* out, void* in, unsigned width, unsigned height, unsigned special);
void flip4(void* out, void* in, unsigned width, unsigned height);
void RgbToBgr(const unsigned char* source, unsigned char* destination);
void RgbaToBgra(const unsigned char* source, unsigned char* destination);
void BgrToBgr(const unsigned char* source, unsigned char* destination);
void BgraToBgra(const unsigned char* source, unsigned char* destination);

// JPEG encoding of 8-bit grey or RGB rows into `out`, which holds
// channels x width x height + row_extra bytes. The stream's length, or 0.
unsigned compress_jpeg(void* out, const void* in, unsigned width, unsigned height, unsigned channels,
                       unsigned row_extra, bool bgr, unsigned quality, JpegChroma chroma = JpegChroma::kHalf);
// The configuration's "jpeg_quality" (default 75), read once per process.
int GetJpegQuality();

namespace PVRTC {
bool compress(void* out, void* in, unsigned width, unsigned height, unsigned mode);
bool decompress(void* out, void* in, unsigned width, unsigned height, unsigned mode);
}  // namespace PVRTC

}  // namespace image
