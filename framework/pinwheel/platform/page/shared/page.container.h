#pragma once
// The page engine's side of litehtml: fonts from PageFonts, measuring and
// drawing text with FreeType, boxes, borders and backgrounds through the
// Canvas (AGG), pictures the loader has fetched, and the link a click
// lands on. The `hdc` litehtml passes back is the Canvas drawn into.
// Main thread; the container owns its fonts' handles and its pictures, and
// borrows PageFonts, which outlives it.
#include <litehtml/litehtml.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.canvas.h"
#include "framework/pinwheel/platform/page/shared/page.fonts.h"
#include "framework/pinwheel/platform/page/shared/page.siblings.h"

namespace page {

// What a page without a background of its own is drawn over.
constexpr Color kCanvasWhite{255, 255, 255, 255};

class PageContainer : public litehtml::document_container {
 public:
  // The page is laid out `width` pixels wide in a window `view_height` high.
  PageContainer(PageFonts* fonts, int width, int view_height);
  virtual ~PageContainer() = default;

  void SetBaseUrl(const std::string& url) { m_base_url = url; }
  // The page's width and window, once its viewport decided them (before
  // the document is made: its media queries read them).
  void SetSize(int width, int view_height) {
    m_width = width;
    m_view_height = view_height;
  }
  const std::string& BaseUrl() const { return m_base_url; }
  // The mode the page is laid out in, as HTML decides it from its doctype:
  // set before the document is made, read by the elements that lay out as
  // browsers do in that mode. Quirks: the page asked for none, or an old
  // one; the line height quirk holds in limited quirks mode too (a
  // Transitional doctype with its system identifier).
  void SetMode(bool quirks, bool line_height_quirk) {
    m_quirks = quirks;
    m_line_height_quirk = line_height_quirk;
    m_folded_blocks = false;
  }
  bool Quirks() const { return m_quirks; }
  bool LineHeightQuirk() const { return m_line_height_quirk; }
  // Whether the document holds a block laid out as none for holding
  // nothing (layout/margins.of.empty.blocks.h), whose neighbours take in its margin:
  // only then do blocks look beside them. Forgotten with the document.
  void NoteFoldedBlock() { m_folded_blocks = true; }
  const bool& FoldedBlocks() const { return m_folded_blocks; }
  // The absolute addresses of the pictures the page asked for, in order.
  const std::vector<std::string>& WantedPictures() const { return m_wanted; }
  // A fetched picture; an address never given leaves its box empty.
  void AddPicture(const std::string& address, Picture picture);
  // Whether the picture at `src` (from `baseurl`, or the page's address
  // when null or "") has been given.
  bool HasPicture(const char* src, const char* baseurl) const { return PictureOf(src, baseurl) != nullptr; }
  // The address of the last link clicked (absolute), emptied by the call.
  std::string TakeClickedLink();
  // The canvas the next draw goes into (its clip stack takes set_clip's
  // boxes), cleared to the root's background colour (WebPage::CanvasColor),
  // which is then not painted again.
  void SetCanvas(Canvas* canvas) { m_canvas = canvas; }
  // Where the next draw puts the page: `scale` canvas pixels a page pixel,
  // page point (x, y) at the canvas's top left. Text is set afresh at the
  // scaled size and boxes and pictures are drawn at their scaled place, so
  // a zoomed page is as sharp as one laid out at that size.
  void SetView(double scale, double x, double y);
  // Where the elements of the document being shown stand among their
  // siblings (page.siblings.h); emptied when the page makes a new document.
  ChildIndices& Siblings() { return m_siblings; }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  // External style sheets are not fetched: the page keeps its own styles.
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  // Elements that map the presentational attributes litehtml does not
  // (layout/presentational.attributes.h), the plain ones made as
  // layout/element.corrections.h makes them; nullptr, for litehtml's own, for
  // the tags it makes elements of its own kind for.
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>& document) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

 protected:
  struct Font {
    font::FreeTypeFace* face;
    unsigned decoration;
    FontMetrics metrics;
    // What the face was asked for, to open it again at a scaled size.
    std::string families;
    int size;
    int weight;
    bool italic;
  };
  const Font* FontOf(litehtml::uint_ptr handle) const;
  // Page pixels to canvas pixels under the view: edges are rounded each on
  // its own, so boxes that touch on the page touch on the canvas.
  int CanvasX(double x) const;
  int CanvasY(double y) const;
  Rect ToCanvas(const Rect& page_rect) const;
  Rect ToCanvas(const litehtml::position& p) const { return ToCanvas(Rect{p.x, p.y, p.width, p.height}); }
  // A length (a border, a radius) on the canvas; a visible one stays visible.
  int CanvasLength(int page_length) const;
  const Picture* PictureOf(const char* src, const char* baseurl) const;
  // One word of text in `face` from canvas column `x`, kept within `width`
  // columns (the word's box at the scale drawn), on the baseline's row.
  static void DrawWord(Canvas* canvas, font::FreeTypeFace* face, const char* text, int x, int width, int baseline,
                       Color ink);

  PageFonts* m_fonts;
  int m_width;
  int m_view_height;
  std::string m_base_url;
  std::vector<Font> m_font_list;  // handle = index + 1
  std::vector<std::string> m_wanted;
  std::set<std::string> m_wanted_set;
  std::map<std::string, Picture> m_pictures;
  // What PictureOf found for a base and a reference, until the next picture.
  mutable std::map<std::pair<std::string, std::string>, const Picture*> m_found;
  std::string m_clicked;
  Canvas* m_canvas = nullptr;  // the one being drawn into, for set_clip
  bool m_quirks = false, m_line_height_quirk = false;
  bool m_folded_blocks = false;
  double m_scale = 1;
  double m_origin_x = 0, m_origin_y = 0;
  ChildIndices m_siblings;
};

}  // namespace page
