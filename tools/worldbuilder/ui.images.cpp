/*
 * Draws the toolbar icons and the about screen as BGRA images and writes them as PNG files under
 * the bundle's media/images/UI. WriteUiImages drives it: icons are put together from painted
 * shapes, while the about screen takes its lines from the credits text, measures them with the
 * fonts and refuses what does not fit before it paints. Shapes use coordinates with y going up,
 * text uses top-down pixels, and Blend converts between the two. The first failure ends the run
 * and leaves the files already written in place.
 */
#include "tools/worldbuilder/ui.images.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "framework/framework/font/freetype.adapter.h"
#include "framework/image/png.file.h"
#include "tools/worldbuilder/overlay.painter.h"

namespace world {

namespace {

// The painters below hold literal coordinates made for 28 pixels, such as the centre 14, so a new
// size means reworking them too.
constexpr unsigned kIcon = 28;
// The line that opens the credits' summary block (one indented line a source).
constexpr char kSummaryStart[] = "In short";
constexpr Rgba kWhite = {255, 255, 255, 255};
// The image test expects exactly 255 and 130 as the brightest red value of enabled and disabled
// icons.
constexpr Rgba kGrey = {130, 130, 130, 255};

// A crosshair: a ring, four ticks through it and a dot.
void PaintLocate(image::Image& image, Rgba c) {
  const double m = kIcon / 2.0;
  PaintRing(image, c, m, m, 7, 9.5);
  PaintDisc(image, c, m, m, 2.5);
  // The ring covers 4.5 to 7 on this axis, so a tick from 2 to 8 crosses it and sticks out on both
  // sides.
  PaintBand(image, c, m - 1.25, 2, m + 1.25, 8);
  PaintBand(image, c, m - 1.25, kIcon - 8, m + 1.25, kIcon - 2);
  PaintBand(image, c, 2, m - 1.25, 8, m + 1.25);
  PaintBand(image, c, kIcon - 8, m - 1.25, kIcon - 2, m + 1.25);
}

// The ground as a flat ellipse under the camera's view: an arrow straight
// down onto it (looking down) or along it to the right (looking ahead).
void PaintView(image::Image& image, Rgba c, bool ahead) {
  PaintShape(image, c, [](double x, double y) {
    // An ellipse centred at (14, 6) with half-axes 12 and 3.5. Keeping r from 0.45 to 1 leaves an
    // outline, with a hole about 0.67 times the outer size.
    const double u = (x - 14) / 12, v = (y - 6) / 3.5;
    const double r = u * u + v * v;
    return r <= 1 && r >= 0.45;
  });
  if (ahead) {
    // The shaft runs to 17 and the head starts at 16; the overlap keeps a gap from showing between
    // them. The downward arrow overlaps in the same way.
    PaintBand(image, c, 3, 16.5, 17, 19.5);
    PaintTriangle(image, c, 26, 18, 16, 24, 16, 12);
  } else {
    PaintBand(image, c, 12.5, 15, 15.5, 26);
    PaintTriangle(image, c, 14, 9, 8, 17, 20, 17);
  }
}

// A ring with the letter i: a dot over a bar.
void PaintInfo(image::Image& image, Rgba c) {
  const double m = kIcon / 2.0;
  PaintRing(image, c, m, m, 10.5, 12.5);
  // y goes up, so the dot, from 17.5 to 21.5, sits above the bar that ends at 16.
  PaintDisc(image, c, m, 19.5, 2);
  PaintBand(image, c, m - 1.75, 6.5, m + 1.75, 16);
}

// Straight-alpha coverage of one colour over a BGRA image, row 0 the bottom;
// (x, y) is the glyph bitmap's top-left in top-down pixels.
void Blend(image::Image& image, const font::GlyphBitmap& glyph, int x, int y, Rgba colour) {
  const image::ImageInfo& info = image.GetImageInfo();
  for (int r = 0; r < glyph.rows; ++r) {
    const int top_row = y + r;
    if (top_row < 0 || top_row >= int(info.height)) continue;
    // Turns the top-down row into the image's bottom-up one: in a 416-pixel image, top row 0 is
    // row 415.
    unsigned char* line = image.Map(info.height - 1 - unsigned(top_row));
    for (int col = 0; col < glyph.width; ++col) {
      const int px = x + col;
      if (px < 0 || px >= int(info.width)) continue;
      const double a = glyph.coverage[size_t(r) * glyph.width + col] / 255.0 * colour.a / 255.0;
      // Also keeps the division by `out` below from being zero over a clear pixel.
      if (a <= 0) continue;
      unsigned char* t = line + px * 4;
      const double below = t[3] / 255.0, out = a + below * (1 - a);
      const int rgb[3] = {colour.b, colour.g, colour.r};
      // Dividing by the resulting alpha keeps the colour straight: over a clear pixel the text
      // colour is stored unchanged, with only its alpha reduced. Over an opaque pixel of 100, a
      // colour of 200 at a = 0.5 gives 150.
      for (int k = 0; k < 3; ++k) t[k] = (unsigned char)std::lround((rgb[k] * a + t[k] * below * (1 - a)) / out);
      t[3] = (unsigned char)std::lround(out * 255);
    }
  }
}

// Adds up the advances and kerning by which DrawLine moves its pen. The fit check, the centring
// and the start of the text after a bold label rely on the two agreeing, so change them together.
int TextWidth(font::FreeTypeFace& face, const std::string& text) {
  const std::vector<uint32_t> cps = font::DecodeUtf8(text);
  int w = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (const font::GlyphBitmap* g = face.Glyph(cps[i])) w += g->advance;
    if (i + 1 < cps.size()) w += face.Kerning(cps[i], cps[i + 1]);
  }
  return w;
}

// Draws a line with its baseline at `baseline` (top-down pixels).
void DrawLine(image::Image& image, font::FreeTypeFace& face, const std::string& text, int x, int baseline, Rgba c) {
  const std::vector<uint32_t> cps = font::DecodeUtf8(text);
  int pen = x;
  for (size_t i = 0; i < cps.size(); ++i) {
    const font::GlyphBitmap* g = face.Glyph(cps[i]);
    if (!g) continue;
    // `top` is the bitmap's height above the baseline, so it is subtracted in top-down pixels.
    Blend(image, *g, pen + g->left, baseline - g->top, c);
    pen += g->advance;
    if (i + 1 < cps.size()) pen += face.Kerning(cps[i], cps[i + 1]);
  }
}

}  // namespace

// WriteUiImages makes each name listed here, so a new one must also be accepted by
// MakeToolbarImage or the whole write fails.
const std::vector<std::string>& ToolbarImageNames() {
  static const std::vector<std::string> names = {
      "locate", "locate-disabled", "view-down", "view-down-disabled", "view-right", "info"};
  return names;
}

bool MakeToolbarImage(const std::string& name, image::Image& out) {
  // The suffix has 9 characters; asking for more than 9 keeps the subtraction from wrapping and
  // the base name from being empty.
  const bool disabled = name.size() > 9 && name.compare(name.size() - 9, 9, "-disabled") == 0;
  const std::string base = disabled ? name.substr(0, name.size() - 9) : name;
  const Rgba c = disabled ? kGrey : kWhite;
  // Only one suffix is removed, so a doubled one leaves a base that is refused here. Both refusals
  // come before `out` is touched.
  if (base != "locate" && base != "view-down" && base != "view-right" && base != "info") return false;
  if ((base == "view-right" || base == "info") && disabled) return false;
  if (!MakeClearImage(kIcon, kIcon, out)) return false;
  if (base == "locate") PaintLocate(out, c);
  if (base == "view-down" || base == "view-right") PaintView(out, c, base == "view-right");
  if (base == "info") PaintInfo(out, c);
  return true;
}

// Skips to the line that starts with the summary heading, then collects indented lines until an
// empty one. Without a heading the result is empty, which MakeAboutImage treats as an error.
std::vector<SourceLine> AboutSources(const std::string& credits) {
  std::vector<SourceLine> lines;
  std::istringstream in(credits);
  std::string line;
  bool block = false;
  while (std::getline(in, line)) {
    if (!block) {
      block = line.rfind(kSummaryStart, 0) == 0;
      continue;
    }
    if (line.empty()) break;
    // The block's heading may run over a second line; the sources are indented.
    if (line.rfind("  ", 0) != 0) continue;
    const size_t text = line.find_first_not_of(' ');
    const size_t colon = line.find(": ", text);
    if (colon == std::string::npos) {
      // Without a label the whole text goes into `rest`.
      lines.push_back({"", line.substr(text)});
    } else {
      // The label keeps its colon and the space after it is dropped: "  Imagery: NASA" has its
      // colon at 9, giving "Imagery:" and "NASA".
      lines.push_back({line.substr(text, colon + 1 - text), line.substr(colon + 2)});
    }
  }
  return lines;
}

bool MakeAboutImage(const std::string& credits, const AboutFonts& fonts, const std::string& version,
                    image::Image& out) {
  // Every text at least 11 pixels, on a screen the size of the phone's view
  // under its navigation bar.
  font::FreeTypeFace title, heading, bold, body;
  if (!title.Open(fonts.bold, 30) || !heading.Open(fonts.bold, 13) || !bold.Open(fonts.bold, 11) ||
      !body.Open(fonts.regular, 11)) {
    std::fprintf(stderr, "world: the about screen's fonts %s, %s cannot be opened\n", fonts.bold.c_str(),
                 fonts.regular.c_str());
    return false;
  }
  const int margin = 12, room = kAboutWidth - 2 * margin;
  const std::vector<SourceLine> sources = AboutSources(credits);
  if (sources.empty()) {
    std::fprintf(stderr, "world: the credits hold no \"%s\" block of sources for the about screen\n", kSummaryStart);
    return false;
  }
  // One line a source: a longer one is refused, never cut or wrapped.
  for (const SourceLine& s : sources) {
    // Measured just as it is drawn below: a bold label, then a space and the rest in the body
    // face. With a width of 320 the room is 296 pixels.
    if (TextWidth(bold, s.what) + TextWidth(body, " " + s.rest) > room) {
      std::fprintf(stderr, "world: the about screen's line \"%s %s\" is wider than its %d pixels\n", s.what.c_str(),
                   s.rest.c_str(), room);
      return false;
    }
  }
  const std::vector<std::string> pointer = {"Every source's full credit and licence is in",
                                            "the file CREDITS shipped in the bundle",
                                            "(data/CREDITS in the sources)."};

  const int kLine = 18, kGap = 30;  // baseline to baseline; before a heading
  const int sources_top = 142;      // the heading's baseline
  const int pointer_top = sources_top + int(sources.size()) * kLine + kGap;
  // Seven sources put the pointer heading at 142 + 126 + 30 = 298 and the bottom at 298 + 16 + 54
  // = 368, within 416. Nine sources still fit; ten would need 422.
  const int bottom = pointer_top + 16 + int(pointer.size()) * kLine;
  if (bottom > kAboutHeight) {
    std::fprintf(stderr, "world: the %zu sources do not fit the %dx%d about screen\n", sources.size(), kAboutWidth,
                 kAboutHeight);
    return false;
  }
  // The checks on fonts, sources and size come first, so a refusal by them leaves the caller's
  // image as it was.
  if (!MakeClearImage(kAboutWidth, kAboutHeight, out)) return false;
  // An opaque background under everything, so the text edges blend into it and the screen has no
  // clear pixels.
  PaintBand(out, {24, 32, 48, 255}, 0, 0, kAboutWidth, kAboutHeight);
  const Rgba white = {255, 255, 255, 255}, soft = {200, 210, 225, 255}, amber = {240, 190, 90, 255};
  auto centred = [&](font::FreeTypeFace& face, const std::string& text, int baseline, Rgba c) {
    DrawLine(out, face, text, (kAboutWidth - TextWidth(face, text)) / 2, baseline, c);
  };
  centred(title, "Quillmoor", 46, white);
  centred(body, "An interactive 3D globe", 70, soft);
  centred(body, "Version " + version, 88, soft);
  centred(body, "Touch anywhere to return", 106, soft);
  DrawLine(out, heading, "Data sources", margin, sources_top, amber);
  // The first line stands 2 pixels lower than the line spacing alone would put it, at 162.
  int y = sources_top + kLine + 2;
  for (const SourceLine& s : sources) {
    DrawLine(out, bold, s.what, margin, y, white);
    DrawLine(out, body, " " + s.rest, margin + TextWidth(bold, s.what), y, soft);
    y += kLine;
  }
  DrawLine(out, heading, "Full credits", margin, pointer_top, amber);
  y = pointer_top + kLine + 2;
  for (const std::string& l : pointer) {
    DrawLine(out, body, l, margin, y, soft);
    y += kLine;
  }
  return true;
}

// Swaps blue and red for the RGBA writer; rows keep their order, row 0 first.
bool WritePngImage(const image::Image& picture, const std::string& path) {
  const image::ImageInfo& info = picture.GetImageInfo();
  std::vector<unsigned char> rgba(size_t(info.width) * info.height * 4);
  for (unsigned row = 0; row < info.height; ++row) {
    const unsigned char* in = picture.Map(row);
    unsigned char* o = &rgba[size_t(row) * info.width * 4];
    for (unsigned i = 0; i < info.width; ++i) {
      o[i * 4 + 0] = in[i * 4 + 2];
      o[i * 4 + 1] = in[i * 4 + 1];
      o[i * 4 + 2] = in[i * 4 + 0];
      o[i * 4 + 3] = in[i * 4 + 3];
    }
  }
  return qmWritePng(path.c_str(), int(info.width), int(info.height), rgba.data()) != 0;
}

bool WriteUiImages(const std::string& bundle, const std::string& credits, const AboutFonts& fonts,
                   const std::string& version) {
  const std::string folder = bundle + "/media/images/UI";
  std::error_code ec;
  // With an error code the call reports instead of throwing, and a folder that already exists is
  // no error. The loop below tests `ec`, so a failure is reported with the first icon.
  std::filesystem::create_directories(folder, ec);
  for (const std::string& name : ToolbarImageNames()) {
    image::Image picture;
    if (ec || !MakeToolbarImage(name, picture) || !WritePngImage(picture, folder + "/" + name + ".png")) {
      std::fprintf(stderr, "world: %s/%s.png cannot be written\n", folder.c_str(), name.c_str());
      return false;
    }
  }
  image::Image about;
  // The refusals inside print their own reason, so no message is added here.
  if (!MakeAboutImage(credits, fonts, version, about)) return false;
  if (!WritePngImage(about, folder + "/About.png")) {
    std::fprintf(stderr, "world: %s/About.png cannot be written\n", folder.c_str());
    return false;
  }
  return true;
}

}  // namespace world
