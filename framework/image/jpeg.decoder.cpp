#include "framework/image/jpeg.decoder.h"

// The library reports fatal errors by calling error_exit, which must not
// return; here it jumps back (longjmp) to the call that started the work,
// which then fails. Nothing with a destructor lives in the frames between
// setjmp and the library calls: the jump would skip it.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "framework/image/image.h"

namespace image {

namespace {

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

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kEndOfData;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  const size_t n = static_cast<unsigned long>(count) < cinfo->src->bytes_in_buffer ? static_cast<size_t>(count)
                                                                                   : cinfo->src->bytes_in_buffer;
  cinfo->src->next_input_byte += n;
  cinfo->src->bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  JpegDecoder* owner;
  bool created = false;

  static State* Of(j_common_ptr cinfo) { return static_cast<State*>(cinfo->client_data); }
  static void ErrorExit(j_common_ptr cinfo) {
    State* state = Of(cinfo);
    (*cinfo->err->format_message)(cinfo, state->message);
    longjmp(state->jump, 1);
  }
  static void OutputMessage(j_common_ptr cinfo) {
    State* state = Of(cinfo);
    if (!state->owner->m_warn) return;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    state->owner->m_warn(state->owner->m_context, text);
  }
  // Called by the library as it reads; aborting here ends a stream with too
  // many scans before their cost is paid.
  static void CountScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const int scans = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scans <= kMaxScans) return;
    State* state = Of(cinfo);
    std::snprintf(state->message, sizeof state->message, "expected at most %d scans, found scan %d", kMaxScans,
                  scans);
    longjmp(state->jump, 1);
  }
};

JpegDecoder::JpegDecoder(Warn warn, void* context) : m_state(new State), m_warn(warn), m_context(context) {
  m_state->owner = this;
  m_state->message[0] = 0;
  // The library keeps client_data through jpeg_CreateDecompress.
  m_state->cinfo.client_data = m_state;
  m_state->cinfo.err = jpeg_std_error(&m_state->errors);
  m_state->errors.error_exit = State::ErrorExit;
  m_state->errors.output_message = State::OutputMessage;
}

JpegDecoder::~JpegDecoder() {
  Release();
  delete m_state;
}

void JpegDecoder::Release() {
  if (m_state->created) jpeg_destroy_decompress(&m_state->cinfo);
  m_state->created = false;
}

void JpegDecoder::Fail(const char* why) {
  m_error = why;
  Release();
}

bool JpegDecoder::ReadHeader(const void* data, size_t size, uint32_t max_side) {
  Release();
  m_error.clear();
  m_width = m_height = m_components = m_rows = 0;
  m_started = false;
  State* s = m_state;
  if (setjmp(s->jump)) {
    m_error = std::string("expected a decodable stream, found an error: ") + s->message;
    Release();
    return false;
  }
  jpeg_CreateDecompress(&s->cinfo, JPEG_LIB_VERSION, sizeof(s->cinfo));
  s->created = true;
  s->source.next_input_byte = static_cast<const JOCTET*>(data);
  s->source.bytes_in_buffer = size;
  s->source.init_source = InitSource;
  s->source.fill_input_buffer = FillInputBuffer;
  s->source.skip_input_data = SkipInputData;
  s->source.resync_to_restart = jpeg_resync_to_restart;
  s->source.term_source = TermSource;
  s->cinfo.src = &s->source;
  s->progress.progress_monitor = State::CountScans;
  s->cinfo.progress = &s->progress;
  jpeg_read_header(&s->cinfo, TRUE);
  const uint32_t width = s->cinfo.image_width, height = s->cinfo.image_height;
  const int components = s->cinfo.num_components;
  const uint64_t pixels = uint64_t{width} * height;
  char why[160];
  why[0] = 0;
  if (components != 1 && components != 3) {
    std::snprintf(why, sizeof why, "expected 1 or 3 components, found %d", components);
  } else if (width < 1 || width > kMaxDimension) {
    std::snprintf(why, sizeof why, "expected a width from 1 to %u, found %u", kMaxDimension, width);
  } else if (height < 1 || height > kMaxDimension) {
    std::snprintf(why, sizeof why, "expected a height from 1 to %u, found %u", kMaxDimension, height);
  } else if (width > max_side || height > max_side) {
    std::snprintf(why, sizeof why, "expected at most %ux%u pixels, found %ux%u", max_side, max_side, width, height);
  } else if (pixels > (uint64_t{size} + kStreamSlack) * kMaxPixelsPerByte) {
    std::snprintf(why, sizeof why, "expected at least %llu bytes of stream for %ux%u pixels, found %zu",
                  static_cast<unsigned long long>(pixels / kMaxPixelsPerByte - kStreamSlack), width, height, size);
  }
  if (why[0]) {
    Fail(why);
    return false;
  }
  m_width = width;
  m_height = height;
  m_components = uint32_t(components);
  return true;
}

bool JpegDecoder::ReadRow(unsigned char* row) {
  State* s = m_state;
  if (!s->created || m_rows >= m_height) {
    if (m_error.empty()) m_error = "no row left to read";
    return false;
  }
  if (setjmp(s->jump)) {
    m_error = std::string("expected a decodable stream, found an error: ") + s->message;
    Release();
    return false;
  }
  // The default output colour space gives R, G, B for 3 components, grey for 1.
  if (!m_started) {
    jpeg_start_decompress(&s->cinfo);
    m_started = true;
  }
  JSAMPROW rows[1] = {row};
  // Never short for a source that does not suspend.
  if (jpeg_read_scanlines(&s->cinfo, rows, 1) != 1) {
    Fail("expected a row, found none");
    return false;
  }
  if (++m_rows == m_height) {
    jpeg_finish_decompress(&s->cinfo);
    Release();
  }
  return true;
}

}  // namespace image
