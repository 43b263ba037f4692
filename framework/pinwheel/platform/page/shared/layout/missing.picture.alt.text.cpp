#include "framework/pinwheel/platform/page/shared/layout/missing.picture.alt.text.h"

#include <litehtml/el_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/shared/page.container.h"

namespace page {

namespace {

// The room browsers keep before the alt text of a picture that failed, for
// the sign they draw there, and the box they keep for one without alt
// text: as wide, and as high as the room it takes above the baseline.
constexpr int kSignWidth = 16;
constexpr int kSignHeight = 20;

// The alt text set in lines of at most `width` pixels, the first after the
// sign's room, broken between words (a word longer than a line stands
// alone): each line's text, left edge and width. Each word is measured
// once, so a long alt text costs no more than its length.
struct AltLine {
  std::string text;
  int x = 0;
  int width = 0;
};
std::vector<AltLine> SetAltText(const std::string& alt, int width, litehtml::uint_ptr font,
                                litehtml::document_container* container) {
  std::vector<AltLine> lines(1, AltLine{"", kSignWidth, 0});
  static const char kSpaces[] = " \t\n\r\f";
  const int space = container->text_width(" ", font);
  size_t at = 0;
  while (at < alt.size()) {
    at = alt.find_first_not_of(kSpaces, at);
    if (at == std::string::npos) break;
    size_t end = alt.find_first_of(kSpaces, at);
    if (end == std::string::npos) end = alt.size();
    const std::string word = alt.substr(at, end - at);
    const int word_width = container->text_width(word.c_str(), font);
    AltLine& line = lines.back();
    if (line.text.empty()) {
      line.text = word;
      line.width = word_width;
    } else if (line.x + line.width + space + word_width <= width) {
      line.text += " " + word;
      line.width += space + word_width;
    } else {
      lines.push_back(AltLine{word, 0, word_width});
    }
    at = end;
  }
  return lines;
}

class AltPicture : public litehtml::el_image {
 public:
  explicit AltPicture(const std::shared_ptr<litehtml::document>& document) : el_image(document) {}

  int render(int x, int y, int max_width, bool second_pass) override {
    const int width = el_image::render(x, y, max_width, second_pass);
    m_alt_shown = false;
    m_lines.clear();
    const char* alt = get_attr("alt");
    PageContainer* container = Container();
    // An alt="" says the picture is there for its looks: nothing is kept.
    if ((alt && !*alt) || !container || container->HasPicture(get_attr("src", ""), nullptr)) return width;
    m_alt_shown = alt != nullptr;
    litehtml::font_metrics metrics;
    const litehtml::uint_ptr font = get_font(&metrics);
    const bool sized_width = !m_css_width.is_predefined(), sized_height = !m_css_height.is_predefined();
    if (alt) {
      // Within the width the page gives, else within the line's, as wide
      // as its longest line.
      const int room = sized_width ? m_pos.width : max_width - content_margins_left() - content_margins_right();
      m_lines = SetAltText(alt, room, font, container);
    }
    // Sized by the page: the box stays as it is, the text drawn inside.
    if (sized_width && sized_height) return width;
    if (!alt) {
      m_pos.width = kSignWidth;
      m_pos.height = kSignHeight;
    } else {
      if (!sized_width) {
        m_pos.width = 0;
        for (const AltLine& line : m_lines) m_pos.width = std::max(m_pos.width, line.x + line.width);
      }
      if (!sized_height) m_pos.height = metrics.height * int(m_lines.size());
    }
    return m_pos.width + content_margins_left() + content_margins_right();
  }

  // The last line's baseline, as the words around it have theirs.
  int get_base_line() override {
    if (!m_alt_shown) return el_image::get_base_line();
    litehtml::font_metrics metrics;
    get_font(&metrics);
    return metrics.descent + content_margins_bottom();
  }

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    if (!m_alt_shown) return el_image::draw(hdc, x, y, clip);
    PageContainer* container = Container();
    if (!container) return;
    const litehtml::position box(m_pos.x + x, m_pos.y + y, m_pos.width, m_pos.height);
    litehtml::font_metrics metrics;
    const litehtml::uint_ptr font = get_font(&metrics);
    container->set_clip(box, litehtml::border_radiuses(), true, true);
    int top = box.y;
    for (const AltLine& line : m_lines) {
      const litehtml::position text(box.x + line.x, top, line.width, metrics.height);
      container->draw_text(hdc, line.text.c_str(), font, get_color("color", true), text);
      top += metrics.height;
    }
    container->del_clip();
  }

 private:
  PageContainer* Container() const {
    const std::shared_ptr<litehtml::document> document = get_document();
    return document ? dynamic_cast<PageContainer*>(document->container()) : nullptr;
  }

  bool m_alt_shown = false;
  std::vector<AltLine> m_lines;
};

}  // namespace

litehtml::element::ptr PictureElement(const std::shared_ptr<litehtml::document>& document) {
  return std::make_shared<AltPicture>(document);
}

}  // namespace page
