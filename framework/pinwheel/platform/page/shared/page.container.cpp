#include "framework/pinwheel/platform/page/shared/page.container.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/pinwheel/platform/page/shared/layout/element.corrections.h"
#include "framework/pinwheel/platform/page/shared/layout/presentational.attributes.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

namespace page {

namespace {

Color ColorOf(const litehtml::web_color& c) { return Color{c.red, c.green, c.blue, c.alpha}; }

// The colour browsers draw a side of an inset or outset border in: the
// sides in shadow (an inset border's top and left, an outset one's bottom
// and right) darkened, black to dark grey; the others in the colour.
Color BorderSideColor(const litehtml::border& border, bool top_or_left) {
  const Color c = ColorOf(border.color);
  const bool shadow = (border.style == litehtml::border_style_inset && top_or_left) ||
                      (border.style == litehtml::border_style_outset && !top_or_left);
  if (!shadow) return c;
  if (c.r == 0 && c.g == 0 && c.b == 0) return Color{0x54, 0x54, 0x54, c.a};
  const double v = std::max({c.r, c.g, c.b}) / 255.0;
  const double k = std::max(0.0, (v - 0.33) / v);
  const auto dark = [k](uint8_t v) { return uint8_t(std::lround(v * k)); };
  return Color{dark(c.r), dark(c.g), dark(c.b), c.a};
}

// A canvas coordinate from a real one; far off the canvas it stays an int.
int Pixel(double v) { return int(std::floor(std::clamp(v, -1e9, 1e9) + 0.5)); }

}  // namespace

PageContainer::PageContainer(PageFonts* fonts, int width, int view_height)
    : m_fonts(fonts), m_width(width), m_view_height(view_height) {}

void PageContainer::SetView(double scale, double x, double y) {
  m_scale = scale > 0 && std::isfinite(scale) ? scale : 1;
  m_origin_x = std::isfinite(x) ? x : 0;
  m_origin_y = std::isfinite(y) ? y : 0;
}

int PageContainer::CanvasX(double x) const { return Pixel((x - m_origin_x) * m_scale); }
int PageContainer::CanvasY(double y) const { return Pixel((y - m_origin_y) * m_scale); }

Rect PageContainer::ToCanvas(const Rect& r) const {
  const int x = CanvasX(r.x), y = CanvasY(r.y);
  return Rect{x, y, CanvasX(double(r.x) + r.width) - x, CanvasY(double(r.y) + r.height) - y};
}

int PageContainer::CanvasLength(int page_length) const {
  return page_length <= 0 ? page_length : std::max(1, Pixel(page_length * m_scale));
}

void PageContainer::AddPicture(const std::string& address, Picture picture) {
  m_pictures[address] = std::move(picture);
  m_found.clear();
}

std::string PageContainer::TakeClickedLink() {
  std::string link;
  link.swap(m_clicked);
  return link;
}

const PageContainer::Font* PageContainer::FontOf(litehtml::uint_ptr handle) const {
  return handle >= 1 && handle <= m_font_list.size() ? &m_font_list[handle - 1] : nullptr;
}

const Picture* PageContainer::PictureOf(const char* src, const char* baseurl) const {
  if (!src || !*src) return nullptr;
  const std::string base = baseurl && *baseurl ? baseurl : m_base_url;
  // Every draw asks again for every picture it shows: the address is
  // resolved once.
  std::pair<std::string, std::string> key(base, src);
  if (auto known = m_found.find(key); known != m_found.end()) return known->second;
  auto found = m_pictures.find(WithoutFragment(ResolveAddress(base, src)));
  const Picture* picture = found == m_pictures.end() ? nullptr : &found->second;
  m_found.emplace(std::move(key), picture);
  return picture;
}

litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
  font::FreeTypeFace* face = m_fonts->Face(faceName ? faceName : "", size, weight, italic == litehtml::fontStyleItalic);
  if (!face) return 0;
  Font f{face, decoration, PageFonts::Metrics(face),           faceName ? faceName : "",
         size, weight,     italic == litehtml::fontStyleItalic};
  if (fm) {
    fm->ascent = f.metrics.ascent;
    fm->descent = f.metrics.descent;
    fm->height = f.metrics.height;
    fm->x_height = f.metrics.x_height;
    fm->draw_spaces = decoration != litehtml::font_decoration_none;
  }
  m_font_list.push_back(f);
  return m_font_list.size();
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  const Font* f = FontOf(hFont);
  return f && text ? PageFonts::TextWidth(f->face, text) : 0;
}

void PageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position& pos) {
  Canvas* canvas = reinterpret_cast<Canvas*>(hdc);
  const Font* f = FontOf(hFont);
  if (!canvas || !f || !text) return;
  // Zoomed, the words are set again at the scaled size where the layout put
  // them, never enlarged from the layout's glyphs.
  font::FreeTypeFace* face = f->face;
  FontMetrics metrics = f->metrics;
  if (m_scale != 1) {
    face = m_fonts->Face(f->families, Pixel(f->size * m_scale), f->weight, f->italic);
    if (!face) return;
    metrics = PageFonts::Metrics(face);
  }
  const Color ink = ColorOf(color);
  const Rect box = ToCanvas(pos);
  const int baseline = box.bottom() - metrics.descent;
  // Words wholly outside the clip cost nothing but their measure.
  const Rect line{box.x, box.y, std::max(box.width, 1), std::max(box.height, metrics.height)};
  if (!line.Intersect(canvas->Clip()).Empty()) DrawWord(canvas, face, text, box.x, box.width, baseline, ink);
  const int thickness = std::max(1, metrics.height / 16);
  if (f->decoration & litehtml::font_decoration_underline)
    canvas->FillRect(Rect{box.x, baseline + 1 + thickness / 2, box.width, thickness}, ink);
  if (f->decoration & litehtml::font_decoration_linethrough)
    canvas->FillRect(Rect{box.x, baseline - metrics.x_height / 2, box.width, thickness}, ink);
  if (f->decoration & litehtml::font_decoration_overline)
    canvas->FillRect(Rect{box.x, box.y, box.width, thickness}, ink);
}

void PageContainer::DrawWord(Canvas* canvas, font::FreeTypeFace* face, const char* text, int x, int width, int baseline,
                             Color ink) {
  struct Placed {
    const font::GlyphBitmap* glyph;
    int pen;  // from the word's start, at the face's own advances
  };
  std::vector<Placed> run;
  int pen = 0;
  uint32_t previous = 0;
  for (uint32_t cp : font::DecodeUtf8(text)) {
    if (DrawnAsNothing(cp)) continue;
    if (previous) pen += face->Kerning(previous, cp);
    previous = cp;
    const font::GlyphBitmap* g = face->Glyph(cp);
    if (!g) continue;
    run.push_back(Placed{g, pen});
    pen += g->advance;
  }
  // The layout measured the word at its own size. Set again at another
  // size, the rounded pixel size and whole-pixel advances make it wider
  // than its box by up to a pixel a letter, which at a small scale is more
  // than the space after it: the letters are drawn closer, each at its own
  // size, so the last one ends where the box does and the word never runs
  // into the next.
  const int last = run.empty() ? 0 : run.back().pen;
  const double squeeze = pen > width && last > 0 ? std::clamp(double(width - (pen - last)) / last, 0.0, 1.0) : 1;
  for (const Placed& p : run)
    canvas->DrawCoverage(x + int(std::lround(p.pen * squeeze)) + p.glyph->left, baseline - p.glyph->top, p.glyph->width,
                         p.glyph->rows, p.glyph->coverage.data(), ink);
}

void PageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  Canvas* canvas = reinterpret_cast<Canvas*>(hdc);
  if (!canvas) return;
  const Color ink = ColorOf(marker.color);
  const Rect box = ToCanvas(marker.pos);
  switch (marker.marker_type) {
    case litehtml::list_style_type_disc:
      canvas->FillRoundedRect(box, box.width / 2.0, ink);
      break;
    case litehtml::list_style_type_circle: {
      // A ring: the disc, then the inside in the background's place.
      canvas->FillRoundedRect(box, box.width / 2.0, ink);
      const Rect inner{box.x + 1, box.y + 1, box.width - 2, box.height - 2};
      canvas->FillRoundedRect(inner, inner.width / 2.0, Color{255, 255, 255, 255});
      break;
    }
    case litehtml::list_style_type_square:
      canvas->FillRect(box, ink);
      break;
    default:
      break;  // numbered markers are drawn by the engine as text
  }
}

void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  if (!src || !*src) return;
  const std::string base = baseurl && *baseurl ? baseurl : m_base_url;
  const std::string address = WithoutFragment(ResolveAddress(base, src));
  // An address that does not parse is never fetched: its box stays empty.
  if (!address.empty() && m_wanted_set.insert(address).second) m_wanted.push_back(address);
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
  const Picture* p = PictureOf(src, baseurl);
  sz.width = p ? p->width : 0;
  sz.height = p ? p->height : 0;
}

void PageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  Canvas* canvas = reinterpret_cast<Canvas*>(hdc);
  if (!canvas) return;
  canvas->PushClip(ToCanvas(bg.clip_box));
  // The root's background colour is the canvas's, cleared to it before the
  // page is drawn (over white, when it is seen through): painted again, it
  // would be a pass over every pixel, darkening a colour seen through.
  if (bg.color.alpha && !bg.is_root)
    canvas->FillRoundedRect(ToCanvas(bg.border_box), bg.border_radius.top_left_x * m_scale, ColorOf(bg.color));
  const Picture* picture = bg.image.empty() ? nullptr : PictureOf(bg.image.c_str(), bg.baseurl.c_str());
  const int w = bg.image_size.width, h = bg.image_size.height;
  if (picture && w > 0 && h > 0) {
    // The engine gives the picture's place on the page, not within its box.
    const int x0 = bg.position_x, y0 = bg.position_y;
    const bool repeat_x =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    const bool repeat_y =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // Tiles are laid only over what the clip shows (in page pixels).
    const Rect seen = canvas->Clip();
    const Rect show{int(std::floor(m_origin_x + seen.x / m_scale)), int(std::floor(m_origin_y + seen.y / m_scale)),
                    int(std::ceil(seen.width / m_scale)) + 1, int(std::ceil(seen.height / m_scale)) + 1};
    auto first = [](int origin, int size, int from) {
      return from <= origin ? origin - ((origin - from + size - 1) / size) * size
                            : origin + ((from - origin) / size) * size;
    };
    const int xs = repeat_x ? first(x0, w, show.x) : x0, ys = repeat_y ? first(y0, h, show.y) : y0;
    for (int y = ys; y < show.bottom() && (repeat_y || y == ys); y += h)
      for (int x = xs; x < show.right() && (repeat_x || x == xs); x += w)
        canvas->DrawPicture(*picture, ToCanvas(Rect{x, y, w, h}));
  }
  canvas->PopClip();
}

void PageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                 const litehtml::position& draw_pos, bool) {
  Canvas* canvas = reinterpret_cast<Canvas*>(hdc);
  if (!canvas) return;
  auto visible = [](const litehtml::border& b) {
    return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
  };
  const Rect box = ToCanvas(draw_pos);
  const int top = CanvasLength(borders.top.width), bottom = CanvasLength(borders.bottom.width);
  const int left = CanvasLength(borders.left.width), right = CanvasLength(borders.right.width);
  if (visible(borders.top)) canvas->FillRect(Rect{box.x, box.y, box.width, top}, BorderSideColor(borders.top, true));
  if (visible(borders.bottom))
    canvas->FillRect(Rect{box.x, box.bottom() - bottom, box.width, bottom}, BorderSideColor(borders.bottom, false));
  if (visible(borders.left))
    canvas->FillRect(Rect{box.x, box.y, left, box.height}, BorderSideColor(borders.left, true));
  if (visible(borders.right))
    canvas->FillRect(Rect{box.right() - right, box.y, right, box.height}, BorderSideColor(borders.right, false));
}

void PageContainer::set_base_url(const litehtml::tchar_t* base_url) {
  if (!base_url || !*base_url) return;
  // A <base> that does not parse leaves the page's own address as the base.
  const std::string base = ResolveAddress(m_base_url, base_url);
  if (!base.empty()) m_base_url = base;
}

void PageContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
  // A link that does not parse goes nowhere, as in a browser.
  if (url && *url) m_clicked = ResolveAddress(m_base_url, url);
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  // ASCII letters only: the page's other scripts keep their case.
  if (tt == litehtml::text_transform_uppercase || tt == litehtml::text_transform_capitalize) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (tt == litehtml::text_transform_capitalize && i > 0) break;
      text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
  } else if (tt == litehtml::text_transform_lowercase) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
}

void PageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                             bool valid_y) {
  if (!m_canvas) return;
  Rect r = ToCanvas(pos);
  const Rect all = m_canvas->Clip();
  if (!valid_x) {
    r.x = all.x;
    r.width = all.width;
  }
  if (!valid_y) {
    r.y = all.y;
    r.height = all.height;
  }
  m_canvas->PushClip(r);
}

void PageContainer::del_clip() {
  if (m_canvas) m_canvas->PopClip();
}

std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag,
                                                                 const litehtml::string_map&,
                                                                 const std::shared_ptr<litehtml::document>& document) {
  if (litehtml::element::ptr presented = PresentedElement(tag, document)) return presented;
  return PlainPageElement(tag, document);
}

void PageContainer::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, m_width, m_view_height);
}

void PageContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = media.device_width = m_width;
  media.height = media.device_height = m_view_height;
  media.color = 8;
  media.color_index = 0;
  media.monochrome = 0;
  media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture.clear();
}

}  // namespace page
