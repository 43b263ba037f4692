// The one adapter over libjpeg (API 62): decoding from and encoding into
// memory blocks. The library reports fatal errors by calling error_exit, which
// must not return; here it jumps back (longjmp) to the call that started the
// work, which then fails. Nothing with a destructor lives in the frames
// between setjmp and the library calls: the jump would skip it.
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
#include "framework/image/image.limits.h"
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

// The JPEG end-of-image marker, handed out whenever the data runs out.
const JOCTET kEndOfData[2] = {0xFF, 0xD9};

// Pixels per byte of stream above which a header's dimensions are not
// believed: a flat image needs several bits per 8x8 block, so even an
// unusually smooth picture stays far below this.
constexpr uint64_t kMaxPixelsPerByte = 256;
constexpr uint64_t kStreamSlack = 16384;

// Scans a progressive stream may hold. Encoders write about ten (one DC and a
// few AC bands per component, then refinements) and scan optimisers not many
// more; each scan costs a pass over every coefficient, so a stream that
// repeats scans could otherwise take seconds per kilobyte.
constexpr int kMaxScans = 64;

struct ScanLimit {
  jpeg_progress_mgr library;
  ErrorManager* errors;
};

// Called by the library as it reads; aborting here ends a stream with too
// many scans before their cost is paid.
void CountScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const int scans = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (scans <= kMaxScans) return;
  ErrorManager* errors = reinterpret_cast<ScanLimit*>(cinfo->progress)->errors;
  std::snprintf(errors->message, sizeof errors->message, "expected at most %d scans, found scan %d", kMaxScans,
                scans);
  longjmp(errors->jump, 1);
}

}  // namespace

void my_init_source(j_decompress_ptr) {}

boolean my_fill_input_buffer(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kEndOfData;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void my_skip_input_data(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  size_t n = static_cast<unsigned long>(count) < cinfo->src->bytes_in_buffer ? static_cast<size_t>(count)
                                                                             : cinfo->src->bytes_in_buffer;
  cinfo->src->next_input_byte += n;
  cinfo->src->bytes_in_buffer -= n;
}

boolean my_resync_to_restart(j_decompress_ptr cinfo, int desired) { return jpeg_resync_to_restart(cinfo, desired); }

void my_term_source(j_decompress_ptr) {}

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
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  jpeg_source_mgr source;
  ScanLimit scans;
  cinfo.err = InstallErrors(&errors);
  if (setjmp(errors.jump)) {
    debug::LogError("image", "JPEG: expected a decodable stream, found an error: %s\n", errors.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
  source.next_input_byte = static_cast<const JOCTET*>(data);
  source.bytes_in_buffer = size;
  source.init_source = my_init_source;
  source.fill_input_buffer = my_fill_input_buffer;
  source.skip_input_data = my_skip_input_data;
  source.resync_to_restart = my_resync_to_restart;
  source.term_source = my_term_source;
  cinfo.src = &source;
  scans.library.progress_monitor = CountScans;
  scans.errors = &errors;
  cinfo.progress = &scans.library;
  jpeg_read_header(&cinfo, TRUE);
  const int components = cinfo.num_components;
  const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
  bool accepted = components == 1 || components == 3;
  if (!accepted) {
    debug::LogError("image", "JPEG: expected 1 or 3 components, found %d\n", components);
  } else if (!CheckDimension("JPEG", "width", cinfo.image_width) ||
             !CheckDimension("JPEG", "height", cinfo.image_height)) {
    accepted = false;
  } else if (cinfo.image_width > max_side || cinfo.image_height > max_side) {
    debug::LogError("image", "JPEG: expected at most %ux%u pixels, found %ux%u\n", max_side, max_side,
                    cinfo.image_width, cinfo.image_height);
    accepted = false;
  } else if (pixels > (uint64_t{size} + kStreamSlack) * kMaxPixelsPerByte) {
    debug::LogError("image", "JPEG: expected at least %llu bytes of stream for %ux%u pixels, found %u\n",
                    static_cast<unsigned long long>(pixels / kMaxPixelsPerByte - kStreamSlack), cinfo.image_width,
                    cinfo.image_height, size);
    accepted = false;
  }
  if (!accepted || !Create(ImageInfo(cinfo.image_width, cinfo.image_height, 1, static_cast<uint32_t>(components), 1,
                                     ImageInfo::kU8, ImageInfo::kRgb))) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The default output colour space gives R, G, B for 3 components, grey for 1.
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = Map(cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;  // never for a source that does not suspend
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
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
