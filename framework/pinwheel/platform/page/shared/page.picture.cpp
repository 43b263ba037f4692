/*
 * Reads the size of a PNG, JPEG or GIF from its header and decodes it to RGBA, four bytes a pixel,
 * within bounds on file size, sides, pixels and time. The format is told from the first bytes
 * alone. DecodePicture checks the header's size and the page's budget before a decoder runs, then
 * gives the decoder a deadline to look at as it works. Time is charged to the budget whether or
 * not decoding succeeds, pixels only when it does. Decoding fills a local Picture, so a failure
 * leaves the caller's `out` as it was.
 */
#include "framework/pinwheel/platform/page/shared/page.picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/image/jpeg.decoder.h"
#include "framework/image/png.file.h"

namespace page {

namespace {

using Moment = std::chrono::steady_clock::time_point;

// When a picture's decoding ends, whether done or not: the page's time left.
struct Deadline {
  // Moment::max() when the picture has no budget, a time the clock does not reach, so Passed()
  // stays false.
  Moment at;
  bool Passed() const { return std::chrono::steady_clock::now() >= at; }
};

// "5", "0.25": as a person writes seconds.
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

std::string OutOfTime(double seconds) {
  return "the page's pictures took more than " + SecondsText(seconds) + " s to decode";
}

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum class Format { kNone, kPng, kJpeg, kGif };

// Each length is tested before the bytes are looked at, so empty or very short input is kNone.
// Only the signature is matched; a damaged file still gets its format here and fails in the
// readers below.
Format FormatOf(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 8 && std::memcmp(p, kPngSignature, 8) == 0) return Format::kPng;
  if (bytes.size() >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return Format::kJpeg;
  if (bytes.size() >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) return Format::kGif;
  return Format::kNone;
}

// Widened to unsigned 32 bits before the shift, so a high first byte cannot land in a sign bit
// when BigEndian32 shifts the result again.
uint32_t BigEndian16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t BigEndian32(const unsigned char* p) { return (BigEndian16(p) << 16) | BigEndian16(p + 2); }

std::string Found(const char* format, size_t offset, const std::string& expected, const std::string& found) {
  return std::string(format) + ": expected " + expected + " at offset " + std::to_string(offset) + ", found " + found;
}

bool PngSize(const std::string& bytes, int* width, int* height, std::string* reason) {
  // The signature, then the IHDR chunk: length (4), type (4), width, height.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // 24 bytes are the signature (8), the chunk's length and type (4 each), and the width and height
  // (4 each). The comma expression sets the reason and then returns false, a form used throughout
  // the size readers.
  if (bytes.size() < 24) return *reason = Found("PNG", 8, "an IHDR chunk", "the end of the file"), false;
  if (std::memcmp(p + 12, "IHDR", 4) != 0) return *reason = Found("PNG", 12, "IHDR", "another chunk"), false;
  const uint32_t w = BigEndian32(p + 16), h = BigEndian32(p + 20);
  // Past int is past every bound: kept at a value that fails them.
  *width = static_cast<int>(std::min<uint32_t>(w, 1u << 30));
  *height = static_cast<int>(std::min<uint32_t>(h, 1u << 30));
  return true;
}

// JPEG's markers up to the frame header (SOFn), whose lines and samples
// per line are the picture's size. Every segment's length is checked
// against the bytes there are.
bool JpegSize(const std::string& bytes, int* width, int* height, std::string* reason) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // Starts after the two bytes of the start-of-image marker, which FormatOf has already matched.
  size_t at = 2;
  while (true) {
    if (at >= n) return *reason = Found("JPEG", at, "a frame header", "the end of the file"), false;
    if (p[at] != 0xFF) return *reason = Found("JPEG", at, "a marker (0xFF)", "byte " + std::to_string(p[at])), false;
    while (at < n && p[at] == 0xFF) ++at;  // fill bytes
    // Going round again reaches the end-of-file test at the top of the loop, which reports it.
    if (at >= n) continue;
    const unsigned marker = p[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // The end of the image or the start of its scan data: a frame header would have had to come
    // earlier.
    if (marker == 0xD9 || marker == 0xDA)
      return *reason = Found("JPEG", at - 1, "a frame header before the image data", "none"), false;
    if (at + 2 > n) return *reason = Found("JPEG", at, "a segment length", "the end of the file"), false;
    const size_t length = BigEndian16(p + at);
    // The length counts its own two bytes, so a smaller one is invalid. The second test keeps the
    // next step, and the frame header's fields, inside the file.
    if (length < 2 || at + length > n)
      return *reason =
                 Found("JPEG", at, "a segment of 2.." + std::to_string(n - at) + " bytes", std::to_string(length)),
             false;
    // 0xC4, 0xC8 and 0xCC lie in the range of the frame markers but are not frame headers, so they
    // are stepped over like other segments.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The fields are the length (2), the sample precision (1), the height (2), the width (2) and
      // the component count (1). Bytes 00 11 08 01 E0 02 80 say a segment of 17 bytes, 480 rows
      // high and 640 samples wide.
      if (length < 8)
        return *reason = Found("JPEG", at, "a frame header of at least 8 bytes", std::to_string(length)), false;
      *height = static_cast<int>(BigEndian16(p + at + 3));
      *width = static_cast<int>(BigEndian16(p + at + 5));
      return true;
    }
    // `at` stands on the length field, so adding the length lands on the next marker.
    at += length;
  }
}

bool GifSize(const std::string& bytes, int* width, int* height, std::string* reason) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The sizes follow the six signature bytes, low byte first: 40 01 is 64 + 256 = 320.
  if (bytes.size() < 10) return *reason = Found("GIF", 6, "a logical screen size", "the end of the file"), false;
  *width = p[6] | (p[7] << 8);
  *height = p[8] | (p[9] << 8);
  return true;
}

bool DecodePng(const std::string& bytes, Picture* out, std::string* reason, const Deadline& deadline,
               const std::string& late) {
  int w = 0, h = 0;
  unsigned char* rgba = nullptr;
  char error[256] = "";
  // libpng refuses a file cut short (no row is left unset). The deadline is
  // looked at before each piece of the file it reads as it decodes.
  const auto go_on = [](void* context) { return static_cast<const Deadline*>(context)->Passed() ? 0 : 1; };
  // The context parameter is a plain void pointer, hence the const_cast; the callback only reads
  // the deadline. A stop asked for by the callback and a real decoding error both come back as
  // failure, so the deadline is asked again to choose the reason.
  if (!qmReadPngMemoryWhile(bytes.data(), bytes.size(), go_on, const_cast<Deadline*>(&deadline), &w, &h, &rgba, error,
                            sizeof error)) {
    *reason = deadline.Passed() ? late : std::string("PNG: ") + error;
    return false;
  }
  out->width = w;
  out->height = h;
  out->rgba.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
  // The decoder's buffer belongs to this function once the call succeeds, and is released with
  // free() after the copy.
  std::free(rgba);
  return true;
}

bool DecodeJpeg(const std::string& bytes, Picture* out, std::string* reason, const Deadline& deadline,
                const std::string& late) {
  // The decoder refuses a stream far too short for its size and one of more
  // than a bounded number of progressive scans; a stream cut short keeps
  // the rows it holds, the rest grey.
  image::JpegDecoder decoder;
  if (!decoder.ReadHeader(bytes.data(), bytes.size(), kMaxPictureSide)) {
    *reason = "JPEG: " + decoder.Error();
    return false;
  }
  const uint32_t width = decoder.Width(), height = decoder.Height(), channels = decoder.Components();
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->rgba.resize(static_cast<size_t>(width) * height * 4);
  std::vector<unsigned char> row(static_cast<size_t>(width) * channels);
  for (uint32_t y = 0; y < height; ++y) {
    // Looked at once a row, so the time can be overrun by the decoder call in progress. The rows
    // already written stay in `out` on failure, and DecodePicture discards them.
    if (deadline.Passed()) {
      *reason = late;
      return false;
    }
    if (!decoder.ReadRow(row.data())) {
      *reason = "JPEG: " + decoder.Error();
      return false;
    }
    uint8_t* dest = out->rgba.data() + static_cast<size_t>(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, dest += 4) {
      const unsigned char* s = row.data() + static_cast<size_t>(x) * channels;
      dest[0] = s[0];
      // With three channels the samples are taken as red, green and blue; otherwise the first
      // sample is repeated as grey. JPEG carries no transparency, so alpha is 255 throughout.
      dest[1] = channels == 3 ? s[1] : s[0];
      dest[2] = channels == 3 ? s[2] : s[0];
      dest[3] = 255;
    }
  }
  return true;
}

// The reading position over the file's bytes, handed to giflib as its user data. The final failure
// message also uses `at` as its offset.
struct GifSource {
  const std::string* bytes;
  size_t at;
};

// Copies at most what is left, so `at` does not pass the end and the subtraction cannot wrap. A
// count short of `wanted` is how giflib learns that the data has ended. A negative request is
// taken as 0 before it becomes a size_t.
int ReadGif(GifFileType* gif, GifByteType* into, int wanted) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), source->bytes->size() - source->at);
  std::memcpy(into, source->bytes->data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

// The first frame over the logical screen (transparent around it), its
// transparent colour from the graphic control extension before it. The
// frame is bounded like a picture, and cut to the screen: rows after the
// last one the screen shows are never decoded.
bool DecodeGif(const std::string& bytes, Picture* out, std::string* reason, const Deadline& deadline,
               const std::string& late) {
  GifSource source{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &error);
  if (!gif) {
    *reason = std::string("GIF: ") + GifErrorString(error);
    return false;
  }
  const int width = gif->SWidth, height = gif->SHeight;
  // -1 equals no colour index, so without a graphic control extension no pixel is skipped as
  // transparent.
  int transparent = -1;
  bool done = false;
  std::string fault;
  // Walks the records until the first image is drawn or `fault` names what was expected and not
  // found; frames after the first are not read.
  while (!done && fault.empty()) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      fault = "a record";
      break;
    }
    if (record == TERMINATE_RECORD_TYPE) {
      fault = "an image before the trailer";
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fault = "an extension";
      // block[0] is the count of data bytes after it, block[1] the flags, block[4] the transparent
      // index. For 04 01 00 00 07 the flag's lowest bit is set, so index 7 is transparent; with
      // the bit clear, an earlier extension's index is dropped.
      if (fault.empty() && code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent = (block[1] & 1) ? block[4] : -1;
      // The remaining sub-blocks are read until giflib gives a null block; otherwise the next
      // record would be looked for in the middle of this extension.
      while (fault.empty() && block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fault = "an extension block";
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        fault = "an image descriptor";
        break;
      }
      const GifImageDesc& frame = gif->Image;
      // The frame's own colour map goes before the one shared by the whole file.
      const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
      // The frame has a size of its own, which may differ from the screen's that DecodePicture
      // checked, and the line buffer below is sized by it.
      if (!map || frame.Width <= 0 || frame.Height <= 0 || frame.Width > kMaxPictureSide ||
          frame.Height > kMaxPictureSide || int64_t{frame.Width} * frame.Height > kMaxPicturePixels) {
        fault = "a colour map and a frame of 1.." + std::to_string(kMaxPictureSide) + " pixels a side and at most " +
                std::to_string(kMaxPicturePixels) + " pixels";
        break;
      }
      out->width = width;
      out->height = height;
      // All zero is transparent, so whatever the frame does not cover or draw stays so.
      out->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
      std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
      // Interlaced frames arrive in four passes of rows.
      std::vector<int> rows;
      if (frame.Interlace) {
        // Each pair is a first row and a step. A frame five rows high arrives as 0, then 4, then
        // 2, then 1 and 3.
        for (const auto& pass : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
          for (int y = pass.first; y < frame.Height; y += pass.second) rows.push_back(y);
      } else {
        for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
      }
      size_t shown = 0;  // rows up to the last the screen shows
      for (size_t i = 0; i < rows.size(); ++i)
        if (frame.Top + rows[i] < height) shown = i + 1;
      // Cuts only the tail, because the rows are one compressed stream and an unseen row before a
      // visible one must still be decoded. With that five-row frame at the top of a screen three
      // rows high, rows 0, 4, 2 and 1 are read, row 4 is not drawn, and row 3 is never decoded.
      rows.resize(shown);
      for (int y : rows) {
        if (deadline.Passed()) {
          out->rgba.clear();
          // This return leaves the function from within the loop, so it must close the file
          // itself.
          DGifCloseFile(gif, &error);
          *reason = late;
          return false;
        }
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
          fault = "the frame's rows";
          break;
        }
        const int sy = frame.Top + y;
        if (sy < 0 || sy >= height) continue;  // a frame past the screen is cut to it
        uint8_t* dest = out->rgba.data() + static_cast<size_t>(sy) * width * 4;
        for (int x = 0; x < frame.Width; ++x) {
          const int sx = frame.Left + x;
          const int index = line[static_cast<size_t>(x)];
          // Pixels beside the screen, transparent ones and those whose index lies past the colour
          // map are left as they are, so the map is not read out of its range.
          if (sx < 0 || sx >= width || index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          uint8_t* p = dest + static_cast<size_t>(sx) * 4;
          p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
      }
      // Reached after a failed row too; `fault` is then set, and it decides the result below.
      done = true;
    } else {
      fault = "a known record";
    }
  }
  // Taken before the file is closed, since closing frees the structure that holds it.
  const int gif_error = gif->Error;
  DGifCloseFile(gif, &error);
  if (!fault.empty()) {
    *reason = "GIF: expected " + fault + " at offset " + std::to_string(source.at) + ", found " +
              (gif_error ? GifErrorString(gif_error) : "something else");
    out->rgba.clear();
    return false;
  }
  return true;
}

}  // namespace

// Looks only at headers and decodes no pixels, so it is cheap enough to run before any limit on
// size is applied.
bool PictureSize(const std::string& bytes, int* width, int* height, std::string* reason) {
  switch (FormatOf(bytes)) {
    case Format::kPng:
      return PngSize(bytes, width, height, reason);
    case Format::kJpeg:
      return JpegSize(bytes, width, height, reason);
    case Format::kGif:
      return GifSize(bytes, width, height, reason);
    case Format::kNone:
      break;
  }
  *reason = "neither PNG, JPEG nor GIF";
  return false;
}

bool DecodePicture(const std::string& bytes, Picture* out, std::string* reason, PictureBudget* budget) {
  if (bytes.size() > kMaxPictureBytes) {
    *reason = "the picture is larger than " + std::to_string(kMaxPictureBytes >> 20) + " MiB";
    return false;
  }
  int width = 0, height = 0;
  if (!PictureSize(bytes, &width, &height, reason)) return false;
  // Widened before multiplying, as two large sides can pass what an int holds.
  const int64_t pixels = int64_t{width} * height;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    *reason = "the picture's size " + size + " is outside 1.." + std::to_string(kMaxPictureSide) + " a side";
    return false;
  }
  if (pixels > kMaxPicturePixels) {
    *reason = "the picture's " + size + " pixels are more than " + std::to_string(kMaxPicturePixels);
    return false;
  }
  // Only asks whether the pixels fit; they are taken from the budget at the end, once the picture
  // has decoded.
  if (budget && !budget->Fits(pixels)) {
    *reason = "the page's pictures would pass " + std::to_string(kMaxPagePicturePixels) + " pixels";
    return false;
  }
  const std::string late = budget ? OutOfTime(budget->SecondsTotal()) : "";
  if (budget && budget->SecondsLeft() <= 0) {
    *reason = late;
    return false;
  }
  // A day stands for any longer time (the clock's count would overflow).
  const Moment start = std::chrono::steady_clock::now();
  // With 0.5 s left the deadline is half a second from now.
  const Deadline deadline{budget ? start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::min(budget->SecondsLeft(), 86400.0)))
                                 : Moment::max()};
  Picture picture;
  bool decoded = false;
  switch (FormatOf(bytes)) {
    case Format::kPng:
      decoded = DecodePng(bytes, &picture, reason, deadline, late);
      break;
    case Format::kJpeg:
      decoded = DecodeJpeg(bytes, &picture, reason, deadline, late);
      break;
    case Format::kGif:
      decoded = DecodeGif(bytes, &picture, reason, deadline, late);
      break;
    case Format::kNone:
      break;
  }
  // Charged before the result is looked at, so pictures that fail to decode use up the page's time
  // as well.
  if (budget) budget->Spend(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (!decoded) return false;
  // Found once here, so no draw of it looks again.
  picture.opaque = true;
  // Walks the alpha bytes, at 3, 7, 11 and so on, and stops at the first that is not 255.
  for (size_t i = 3; i < picture.rgba.size() && picture.opaque; i += 4) picture.opaque = picture.rgba[i] == 255;
  // The decoders' sizes are the header's, which were checked above.
  if (budget) budget->Take(int64_t{picture.width} * picture.height);
  *out = std::move(picture);
  return true;
}

}  // namespace page
