#pragma once
// The page's faces: DejaVu Sans, Serif and Sans Mono in their upright, bold
// and slanted cuts, opened through FreeType at the pixel sizes a page asks
// for and kept for the page's life. The font files are mapped once and the
// faces opened from memory, so after LoadFaces no file is opened again (the
// page worker maps them before it gives up opening files); the kernel reads
// a file's pages only as FreeType touches them, so a start costs no copy of
// the faces a page never uses. One thread
// (one page engine at a time); the faces stay owned by PageFonts and live as
// long as it does.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/framework/font/freetype.adapter.h"

namespace page {

struct FontMetrics {
  int ascent = 0;   // baseline to the line's top
  int descent = 0;  // baseline to the line's bottom, >= 0
  int height = 0;   // one line
  int x_height = 0;
};

// Whether a character is drawn as nothing and takes no room: the zero
// width space, non-joiner and joiner, the word joiner, the byte order mark
// and the soft hyphen (which shows a hyphen only where a line breaks at
// it: layout/lines.at.invisible.breaks.h). The faces draw most of them as a
// box.
inline bool DrawnAsNothing(uint32_t cp) {
  return cp == 0x200B || cp == 0x200C || cp == 0x200D || cp == 0x2060 || cp == 0xFEFF || cp == 0x00AD;
}

class PageFonts {
 public:
  // `folder` holds the DejaVu files (fonts-dejavu-core and -extra).
  explicit PageFonts(std::string folder) : m_folder(std::move(folder)) {}

  // Reads every face file the folder holds now; afterwards a cut the folder
  // lacked falls back as if the file were missing, and no file is opened.
  // The number of faces read.
  int LoadFaces();
  const std::string& Folder() const { return m_folder; }

  // The face closest to the CSS family list, weight (100..900) and slant at
  // `pixels` (clamped to 4..160); null when not even DejaVu Sans opens.
  font::FreeTypeFace* Face(const std::string& families, int pixels, int weight, bool italic);
  static FontMetrics Metrics(font::FreeTypeFace* face);
  // The pen advance of UTF-8 text, kerning included.
  static int TextWidth(font::FreeTypeFace* face, const std::string& text);

 private:
  // The name of the file (without folder and ".ttf") that serves the cut.
  std::string FileFor(const std::string& families, bool bold, bool italic);
  // A face file mapped read-only, unmapped with PageFonts.
  struct FaceFile {
    FaceFile(void* bytes, size_t size) : bytes(bytes), size(size) {}
    ~FaceFile();
    FaceFile(const FaceFile&) = delete;
    FaceFile& operator=(const FaceFile&) = delete;
    void* bytes;
    size_t size;
  };
  // A face file, mapped on first use until LoadFaces; null when missing.
  const FaceFile* File(const std::string& name);

  std::string m_folder;
  bool m_loaded = false;                                     // LoadFaces ran: m_files holds every face there is
  std::map<std::string, std::unique_ptr<FaceFile>> m_files;  // null: missing
  std::map<std::pair<std::string, int>, std::unique_ptr<font::FreeTypeFace>> m_faces;
};

}  // namespace page
