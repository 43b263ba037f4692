// Images to and from JPEG: decoding through JpegDecoder, its faults logged;
// encoding into memory blocks through libjpeg (API 62) here. The library
// reports fatal errors by calling error_exit, which must not return; here it
// jumps back (longjmp) to the call that started the work, which then fails.
// Nothing with a destructor lives in the frames between setjmp and the
// library calls: the jump would skip it.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/global.h"
#include "framework/core/string/string.util.h"
#include "framework/core/system/memory.h"
#include "framework/image/image.h"
#include "framework/image/jpeg.decoder.h"
#include "interfaces/resource.h"

namespace image {

namespace {

struct ErrorManager {
  jpeg_error_mgr library;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  longjmp(errors->jump, 1);
}

// Warnings (a stream that ends early, a damaged marker) go to the log, not
// to stderr.
void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  debug::LogWarning("image", "JPEG: %s\n", text);
}

jpeg_error_mgr* InstallErrors(ErrorManager* errors) {
  jpeg_std_error(&errors->library);
  errors->library.error_exit = ErrorExit;
  errors->library.output_message = OutputMessage;
  errors->message[0] = 0;
  return &errors->library;
}

}  // namespace

struct Destination {
  jpeg_destination_mgr library;
  unsigned capacity;
  JOCTET* buffer;
};

void my_init_destination(j_compress_ptr cinfo) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->library.next_output_byte = d->buffer;
  d->library.free_in_buffer = d->capacity;
  d->capacity = 0;
}

// The encoder does not suspend: a full buffer can only be an error (returning
// FALSE would make it call again forever).
boolean my_empty_output_buffer(j_compress_ptr cinfo) {
  cinfo->err->msg_code = JERR_BUFFER_SIZE;
  (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  return FALSE;
}

void my_term_destination(j_compress_ptr) {}

bool Image::LoadJPG(const void* data, unsigned size, uint32_t max_side) {
  // Warnings (a stream that ends early, a damaged marker) go to the log, not
  // to stderr.
  JpegDecoder decoder([](void*, const char* text) { debug::LogWarning("image", "JPEG: %s\n", text); });
  if (!decoder.ReadHeader(data, size, max_side)) {
    debug::LogError("image", "JPEG: %s\n", decoder.Error().c_str());
    return false;
  }
  // The library's SIMD colour conversion writes rows that start on a 16-byte
  // (SSE2) or 32-byte (AVX2) boundary with non-temporal stores, which go past
  // the cache to memory: meant for pictures larger than the cache, they made
  // a 256 x 256 tile's decode 20 to 50 % slower here, and its pixels are read
  // again at once (a texture upload, the compositor). Rows 8 bytes past a
  // 16-byte boundary take ordinary stores.
  if (!CreateOffBoundary(ImageInfo(decoder.Width(), decoder.Height(), 1, decoder.Components(), 1, ImageInfo::kU8,
                                   ImageInfo::kRgb)))
    return false;
  for (uint32_t y = 0; y < decoder.Height(); ++y) {
    if (!decoder.ReadRow(Map(y))) {
      debug::LogError("image", "JPEG: %s\n", decoder.Error().c_str());
      return false;
    }
  }
  return true;
}

unsigned compress_jpeg(void* out, const void* in, unsigned width, unsigned height, unsigned channels,
                       unsigned row_extra, bool bgr, unsigned quality, JpegChroma chroma) {
  if ((channels != 1 && channels != 3) || bgr || width == 0 || height == 0) return 0;
  const uint64_t capacity = uint64_t{channels} * width * height + row_extra;
  if (capacity > 0xFFFFFFFFu) return 0;
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  Destination destination;
  cinfo.err = InstallErrors(&errors);
  if (setjmp(errors.jump)) {
    debug::LogError("image", "JPEG: could not encode %ux%u pixels: %s\n", width, height, errors.message);
    jpeg_destroy_compress(&cinfo);
    return 0;
  }
  jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
  destination.capacity = static_cast<unsigned>(capacity);
  destination.buffer = static_cast<JOCTET*>(out);
  destination.library.init_destination = my_init_destination;
  destination.library.empty_output_buffer = my_empty_output_buffer;
  destination.library.term_destination = my_term_destination;
  cinfo.dest = &destination.library;
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = static_cast<int>(channels);
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, static_cast<int>(quality), TRUE);
  // The defaults sample brightness at twice the colour's resolution each way;
  // sampling it once like the colour keeps all three at full resolution.
  if (chroma == JpegChroma::kFull) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  const uint64_t stride = uint64_t{width} * channels + row_extra;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(static_cast<const JSAMPLE*>(in) + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  unsigned length = static_cast<unsigned>(destination.library.next_output_byte - destination.buffer);
  jpeg_destroy_compress(&cinfo);
  return length;
}

void* Image::SaveJPG(unsigned& size, JpegChroma chroma) const {
  size = 0;
  const uint64_t data_size = m_info.GetDataSize();
  if (data_size == 0 || !m_data || m_info.type != ImageInfo::kU8 || data_size > 0xFFFFFFFFu) return nullptr;
  void* block = mem::allocv(1, static_cast<uint32_t>(data_size));
  const uint64_t packed = uint64_t{m_info.width} * m_info.channels * m_info.GetBits() / 8;
  const unsigned row_extra = static_cast<unsigned>(m_info.GetRowSizeAligned() - packed);
  unsigned length = compress_jpeg(block, m_data, m_info.width, m_info.height, m_info.channels, row_extra,
                                  m_info.special == ImageInfo::kBgr, static_cast<unsigned>(GetJpegQuality()), chroma);
  if (length == 0) {
    mem::freev(block);
    return nullptr;
  }
  size = length;
  return block;
}

bool Image::SaveJPG(core::File& file) const {
  unsigned size = 0;
  void* block = SaveJPG(size);
  if (!block) return false;
  bool ok = file.Write(size, block) == size;
  mem::freev(block);
  return ok;
}

int GetJpegQuality() {
  // Thread-safe once-only initialisation; encoders also run on worker threads.
  static const int quality =
      core::StringUtil::ToInt(global::rscmgr->GetGlobal("jpeg_quality", core::StringUtil::FromInt(75)));
  return quality;
}

}  // namespace image
