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

constexpr unsigned kIcon = 28;
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kGrey = {130, 130, 130, 255};

// A crosshair: a ring, four ticks through it and a dot.
void PaintLocate(image::Image& image, Rgba c) {
  const double m = kIcon / 2.0;
  PaintRing(image, c, m, m, 7, 9.5);
  PaintDisc(image, c, m, m, 2.5);
  PaintBand(image, c, m - 1.25, 2, m + 1.25, 8);
  PaintBand(image, c, m - 1.25, kIcon - 8, m + 1.25, kIcon - 2);
  PaintBand(image, c, 2, m - 1.25, 8, m + 1.25);
  PaintBand(image, c, kIcon - 8, m - 1.25, kIcon - 2, m + 1.25);
}

// The ground as a flat ellipse under the camera's view: an arrow straight
// down onto it (looking down) or along it to the right (looking ahead).
void PaintView(image::Image& image, Rgba c, bool ahead) {
  PaintShape(image, c, [](double x, double y) {
    const double u = (x - 14) / 12, v = (y - 6) / 3.5;
    const double r = u * u + v * v;
    return r <= 1 && r >= 0.45;
  });
  if (ahead) {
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
    unsigned char* line = image.Map(info.height - 1 - unsigned(top_row));
    for (int col = 0; col < glyph.width; ++col) {
      const int px = x + col;
      if (px < 0 || px >= int(info.width)) continue;
      const double a = glyph.coverage[size_t(r) * glyph.width + col] / 255.0 * colour.a / 255.0;
      if (a <= 0) continue;
      unsigned char* t = line + px * 4;
      const double below = t[3] / 255.0, out = a + below * (1 - a);
      const int rgb[3] = {colour.b, colour.g, colour.r};
      for (int k = 0; k < 3; ++k) t[k] = (unsigned char)std::lround((rgb[k] * a + t[k] * below * (1 - a)) / out);
      t[3] = (unsigned char)std::lround(out * 255);
    }
  }
}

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
    Blend(image, *g, pen + g->left, baseline - g->top, c);
    pen += g->advance;
    if (i + 1 < cps.size()) pen += face.Kerning(cps[i], cps[i + 1]);
  }
}

// Words laid into lines no wider than `width`.
std::vector<std::string> Wrap(font::FreeTypeFace& face, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && TextWidth(face, longer) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

const std::vector<std::string>& ToolbarImageNames() {
  static const std::vector<std::string> names = {
      "locate", "locate-disabled", "view-down", "view-down-disabled", "view-right", "info"};
  return names;
}

bool MakeToolbarImage(const std::string& name, image::Image& out) {
  const bool disabled = name.size() > 9 && name.compare(name.size() - 9, 9, "-disabled") == 0;
  const std::string base = disabled ? name.substr(0, name.size() - 9) : name;
  const Rgba c = disabled ? kGrey : kWhite;
  if (base != "locate" && base != "view-down" && base != "view-right" && base != "info") return false;
  if ((base == "view-right" || base == "info") && disabled) return false;
  if (!MakeClearImage(kIcon, kIcon, out)) return false;
  if (base == "locate") PaintLocate(out, c);
  if (base == "view-down" || base == "view-right") PaintView(out, c, base == "view-right");
  if (base == "info") PaintInfo(out, c);
  return true;
}

std::vector<CreditEntry> ScreenCredits(const std::string& credits) {
  std::vector<CreditEntry> entries;
  std::istringstream in(credits);
  std::string line;
  int block = 0;  // the title and the introduction are the first two blocks
  bool blank = false, titled = false;
  while (std::getline(in, line)) {
    if (line.empty()) {
      blank = true;
      continue;
    }
    if (blank) ++block, blank = false;
    if (block < 2) continue;
    // An entry's title runs from its first line up to the colon, which may
    // come on a following line.
    if (line[0] != ' ') entries.push_back({"", ""}), titled = false;
    if (entries.empty()) continue;
    CreditEntry& e = entries.back();
    const size_t colon = titled ? std::string::npos : line.find(':');
    if (titled) {
      e.text += " " + line;
    } else if (colon == std::string::npos) {
      e.title += line;
    } else {
      e.title += line.substr(0, colon);
      e.text = line.substr(colon + 1);
      titled = true;
    }
  }
  std::vector<CreditEntry> shown;
  for (CreditEntry& e : entries) {
    // What only the tests or the run command use is not part of the world
    // the program shows.
    if (e.title.find("(tests") != std::string::npos || e.title.find("(run command") != std::string::npos ||
        e.title.find("Models") == 0)
      continue;
    // Folders inside the packages say nothing to a reader of the screen.
    for (size_t open = e.text.find('('); open != std::string::npos; open = e.text.find('(', open + 1)) {
      const size_t close = e.text.find(')', open);
      if (close == std::string::npos) break;
      const std::string inside = e.text.substr(open, close - open);
      if (inside.find('/') != std::string::npos || inside.find("kept") != std::string::npos ||
          inside.find('"') != std::string::npos)
        e.text.erase(open, close - open + 1);
    }
    // Nor do the sentences on where the licence files are kept.
    std::string kept;
    for (size_t start = 0; start < e.text.size();) {
      size_t end = e.text.find(". ", start);
      end = end == std::string::npos ? e.text.size() : end + 2;
      const std::string sentence = e.text.substr(start, end - start);
      if (sentence.find("copyright file") == std::string::npos || sentence.find("The package") == std::string::npos)
        kept += sentence;
      start = end;
    }
    e.text = kept;
    // A title's own remark in brackets is left out too.
    const size_t remark = e.title.find(" (");
    if (remark != std::string::npos) e.title.erase(remark);
    // Entries of one title (the two font families) read as one.
    if (!shown.empty() && shown.back().title == e.title) {
      shown.back().text += ";" + e.text;
    } else {
      shown.push_back(e);
    }
  }
  return shown;
}

namespace {

// Lays the credits out from `y`, drawing them when `out` is given; returns
// the lowest row a line reaches (its baseline plus the descent).
int LayOutCredits(image::Image* out, const std::vector<CreditEntry>& entries, font::FreeTypeFace& heading,
                  font::FreeTypeFace& body, int body_line, int y, int width, int margin) {
  const Rgba white = {255, 255, 255, 255}, soft = {200, 210, 225, 255};
  int bottom = y;
  for (const CreditEntry& e : entries) {
    if (out) DrawLine(*out, heading, e.title, margin, y, white);
    bottom = y + 3;
    y += 12;
    for (const std::string& l : Wrap(body, e.text, width - 2 * margin)) {
      if (out) DrawLine(*out, body, l, margin, y, soft);
      bottom = y + 3;
      y += body_line;
    }
    y += 2;
  }
  return bottom;
}

}  // namespace

bool MakeAboutImage(const std::string& credits, const AboutFonts& fonts, const std::string& version,
                    image::Image& out) {
  font::FreeTypeFace title, heading, small, smaller;
  if (!title.Open(fonts.bold, 30) || !heading.Open(fonts.bold, 11) || !small.Open(fonts.regular, 9) ||
      !smaller.Open(fonts.regular, 8)) {
    std::fprintf(stderr, "world: the about screen's fonts %s, %s cannot be opened\n", fonts.bold.c_str(),
                 fonts.regular.c_str());
    return false;
  }
  const int width = 320, height = 460, margin = 12, credits_top = 112;
  // Every credit is shown: the text takes the larger size at which all of it
  // fits, and a world whose credits fit at neither is not made.
  const std::vector<CreditEntry> entries = ScreenCredits(credits);
  font::FreeTypeFace* body = nullptr;
  int body_line = 0;
  for (auto [face, line] : {std::pair{&small, 10}, std::pair{&smaller, 9}}) {
    if (LayOutCredits(nullptr, entries, heading, *face, line, credits_top, width, margin) <= height) {
      body = face, body_line = line;
      break;
    }
  }
  if (!body) {
    std::fprintf(stderr, "world: the credits of %zu entries do not fit the %dx%d about screen\n", entries.size(), width,
                 height);
    return false;
  }
  if (!MakeClearImage(width, height, out)) return false;
  PaintBand(out, {24, 32, 48, 255}, 0, 0, width, height);
  PaintBand(out, {52, 72, 104, 255}, 0, height - 78, width, height);
  const Rgba white = {255, 255, 255, 255}, soft = {200, 210, 225, 255}, amber = {240, 190, 90, 255};
  DrawLine(out, title, "Quillmoor", (width - TextWidth(title, "Quillmoor")) / 2, 38, white);
  const std::string line2 = "Version " + version + " \xC2\xB7 an interactive 3D globe";
  DrawLine(out, small, line2, (width - TextWidth(small, line2)) / 2, 56, soft);
  const std::string line3 = "Touch anywhere to return";
  DrawLine(out, small, line3, (width - TextWidth(small, line3)) / 2, 70, soft);
  DrawLine(out, heading, "Data credits", margin, credits_top - 16, amber);
  LayOutCredits(&out, entries, heading, *body, body_line, credits_top, width, margin);
  return true;
}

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
  std::filesystem::create_directories(folder, ec);
  for (const std::string& name : ToolbarImageNames()) {
    image::Image picture;
    if (ec || !MakeToolbarImage(name, picture) || !WritePngImage(picture, folder + "/" + name + ".png")) {
      std::fprintf(stderr, "world: %s/%s.png cannot be written\n", folder.c_str(), name.c_str());
      return false;
    }
  }
  image::Image about;
  if (!MakeAboutImage(credits, fonts, version, about)) return false;
  if (!WritePngImage(about, folder + "/About.png")) {
    std::fprintf(stderr, "world: %s/About.png cannot be written\n", folder.c_str());
    return false;
  }
  return true;
}

}  // namespace world
