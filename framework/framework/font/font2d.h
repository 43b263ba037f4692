#pragma once
// One font description: its id, parsed size and flags, and the label textures of
// its texts. The text itself is measured and drawn by the platform part
// (font.freetype.cpp).
#include <cstdint>

#include "interfaces/framework/font.h"

namespace font {

class FreeTypeFace;

// What a font description "face[:size.flags]" says.
struct FontDescription {
  enum Style { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeout = 8, kOpaque = 16 };
  qm::string face = "Arial";
  int size = 8;
  unsigned flags = 0;
  int shadow = 0;     // 0 none, 1 hard, 2 soft
  int antialias = 0;  // 0 none, 1 antialiased, 2 cleartype
  // Every text gets the hard shadow's dark rim, whatever the shadow mode
  // says, so that labels read over imagery; ".no_shadow" leaves it out for
  // dark text on light ground, where the rim smears the letters.
  bool rim = true;
};
FontDescription ParseFontDescription(const qm::string& description);

// "%llu:\"%s\"" of the font id and the text.
qm::string LabelKey(uint64_t font_id, const qm::string& text);

// ORs the R byte of every interior pixel into the A byte of itself and its
// eight neighbours: white text gains a one-pixel rim.
void create_hard_shadow(unsigned char* pixels, int width, int height);

class Font2D : public IFont2D {
 public:
  Font2D() = default;
  ~Font2D() override;

  void Setup(const qm::string& description) override;
  managed_object_accessor<TextureX> GetLabel(const qm::string& text) override;
  int GetHeight() override { return m_line_height; }
  Vector2<int> GetSize(const qm::string& text, CodePage code_page) const override;
  Vector2<int> BeginRenderText(const qm::string& text) override { return GetSize(text, 2); }
  void RenderText(Vector2<int> size, const qm::string& text, image::Image& out) override;
  void EndRenderText() override;

  uint64_t GetId() const { return m_id; }
  // RenderText calls of every font since the process started: a frame
  // whose labels all come from the label cache adds none. Main thread.
  static uint64_t TextRenders() { return s_text_renders; }
  const FontDescription& GetDescription() const { return m_description; }

 private:
  uint64_t m_id = 0;
  int m_line_height = 0;
  FontDescription m_description;
  unsigned char* m_pixels = nullptr;  // of the last RenderText (mem::allocv)
  static uint64_t s_text_renders;
};

// The shared rasteriser of every font (bold 20 px), opened on first use
// from the configured file; null when it cannot be opened (logged once).
FreeTypeFace* LabelFace();

}  // namespace font
