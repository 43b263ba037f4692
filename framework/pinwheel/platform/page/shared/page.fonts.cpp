/*
 * Turns a CSS family list, weight and slant into an opened face at a pixel size, and measures text
 * with it. Face asks FileFor for a file name, FileFor tries candidates through File, and File maps
 * each on first request. Two caches carry the state: mappings by name, missing files included, and
 * faces by file and size. Once LoadFaces has run, File answers from its cache alone.
 */
#include "framework/pinwheel/platform/page/shared/page.fonts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace page {

namespace {

// The cast matters: tolower on a negative char is undefined, and UTF-8 bytes from 0x80 up may be
// negative.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every file FileFor may name.
constexpr const char* kFaceFiles[] = {
    "DejaVuSans",     "DejaVuSans-Bold",     "DejaVuSans-Oblique",     "DejaVuSans-BoldOblique",
    "DejaVuSerif",    "DejaVuSerif-Bold",    "DejaVuSerif-Italic",     "DejaVuSerif-BoldItalic",
    "DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique", "DejaVuSansMono-BoldOblique",
};

// The generic family the list asks for first: a named monospace or serif
// face counts as its generic family, anything else is sans.
enum class Generic { kSans, kSerif, kMono };
Generic GenericOf(const std::string& families) {
  const std::string list = Lower(families);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\'' || c == ' '; }),
               name.end());
    // Tested before sans, so "DejaVu Sans Mono", stripped to "dejavusansmono", counts as
    // monospace.
    if (name == "monospace" || name.find("mono") != std::string::npos || name.find("courier") != std::string::npos)
      return Generic::kMono;
    // "serif" must match whole, or "sans-serif" would land here.
    if (name == "serif" || name.find("times") != std::string::npos || name.find("georgia") != std::string::npos)
      return Generic::kSerif;
    if (name == "sans-serif" || name.find("sans") != std::string::npos || name.find("arial") != std::string::npos ||
        name.find("helvetica") != std::string::npos || name.find("verdana") != std::string::npos)
      return Generic::kSans;
    // An unrecognised name is skipped, not taken as sans: "Foo, Georgia" gives serif.
    start = end + 1;
  }
  return Generic::kSans;
}

}  // namespace

int PageFonts::LoadFaces() {
  int read = 0;
  for (const char* name : kFaceFiles) read += File(name) != nullptr;
  m_loaded = true;
  return read;
}

// Members are destroyed in reverse order, so m_faces goes before the m_files mappings its faces
// were opened from. Keep that declaration order.
PageFonts::FaceFile::~FaceFile() { munmap(bytes, size); }

const PageFonts::FaceFile* PageFonts::File(const std::string& name) {
  auto found = m_files.find(name);
  // A null entry is returned too, so a missing file is tried once.
  if (found != m_files.end()) return found->second.get();
  if (m_loaded) return nullptr;
  std::unique_ptr<FaceFile> file;
  const int fd = open((m_folder + "/" + name + ".ttf").c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // The mapping outlives the descriptor. Packages replace a font by a new
    // file, never by rewriting this one, so its pages stay what was mapped.
    void* bytes = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes != MAP_FAILED) file = std::make_unique<FaceFile>(bytes, size_t(st.st_size));
  }
  if (fd >= 0) close(fd);
  return m_files.emplace(name, std::move(file)).first->second.get();
}

std::string PageFonts::FileFor(const std::string& families, bool bold, bool italic) {
  std::string base;
  const char* slant = "Oblique";
  switch (GenericOf(families)) {
    case Generic::kSans:
      base = "DejaVuSans";
      break;
    case Generic::kMono:
      base = "DejaVuSansMono";
      break;
    case Generic::kSerif:
      base = "DejaVuSerif";
      slant = "Italic";
      break;
  }
  // Cuts the machine lacks fall back to the upright one, then to Sans.
  const std::string style = bold && italic ? std::string("Bold") + slant : bold ? "Bold" : italic ? slant : "";
  // Bold italic serif tries DejaVuSerif-BoldItalic, DejaVuSerif-Bold, DejaVuSerif, then
  // DejaVuSans: slant is given up before weight.
  for (const std::string& candidate :
       {base + (style.empty() ? "" : "-" + style), base + (bold ? "-Bold" : ""), base, std::string("DejaVuSans")}) {
    if (File(candidate)) return candidate;
  }
  return "";
}

font::FreeTypeFace* PageFonts::Face(const std::string& families, int pixels, int weight, bool italic) {
  // Clamped before the key is built, so requests for 200 and 160 pixels share one face.
  pixels = std::clamp(pixels, 4, 160);
  const std::string file = FileFor(families, weight >= 600, italic);
  if (file.empty()) return nullptr;
  // Keyed by file, not family list, so "Arial" and "Helvetica" share a face. A face that fails to
  // open is not remembered, and the next call tries again.
  auto key = std::make_pair(file, pixels);
  auto found = m_faces.find(key);
  if (found != m_faces.end()) return found->second.get();
  auto face = std::make_unique<font::FreeTypeFace>();
  const FaceFile* bytes = File(file);
  if (!bytes || !face->OpenMemory(bytes->bytes, bytes->size, pixels)) return nullptr;
  return m_faces.emplace(key, std::move(face)).first->second.get();
}

FontMetrics PageFonts::Metrics(font::FreeTypeFace* face) {
  FontMetrics m;
  m.height = face->LineHeight();
  m.descent = face->Descent();
  // Taken from height and descent so the two add up to the line: height 19 and descent 4 give 15.
  m.ascent = std::max(1, m.height - m.descent);
  const font::GlyphBitmap* x = face->Glyph('x');
  m.x_height = x && x->top > 0 ? x->top : m.ascent / 2;
  return m;
}

int PageFonts::TextWidth(font::FreeTypeFace* face, const std::string& text) {
  int width = 0;
  uint32_t previous = 0;
  for (uint32_t cp : font::DecodeUtf8(text)) {
    // Skipped before `previous` is set, so letters on either side of a zero width space are still
    // kerned as a pair.
    if (DrawnAsNothing(cp)) continue;
    if (previous) width += face->Kerning(previous, cp);
    if (const font::GlyphBitmap* g = face->Glyph(cp)) width += g->advance;
    previous = cp;
  }
  return width;
}

}  // namespace page
