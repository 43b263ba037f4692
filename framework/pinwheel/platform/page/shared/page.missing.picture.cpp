#include "framework/pinwheel/platform/page/shared/page.missing.picture.h"

#include <litehtml/el_image.h>

#include <string>

#include "framework/pinwheel/platform/page/shared/page.container.h"

namespace page {

namespace {

// The room browsers keep before the alt text of a picture that failed, for
// the sign they draw there, and the box they keep for one without alt
// text: as wide, and as high as the room it takes above the baseline.
constexpr int kSignWidth = 16;
constexpr int kSignHeight = 20;

class AltPicture : public litehtml::el_image {
 public:
  explicit AltPicture(const std::shared_ptr<litehtml::document>& document) : el_image(document) {}

  int render(int x, int y, int max_width, bool second_pass) override {
    const int width = el_image::render(x, y, max_width, second_pass);
    m_alt_shown = false;
    const char* alt = get_attr("alt");
    PageContainer* container = Container();
    // An alt="" says the picture is there for its looks: nothing is kept.
    if ((alt && !*alt) || !container || container->HasPicture(get_attr("src", ""), nullptr)) return width;
    // Sized by the page: the box stays as it is, the text drawn inside.
    m_alt_shown = alt != nullptr;
    if (!m_css_width.is_predefined() || !m_css_height.is_predefined()) return width;
    if (!alt) {
      m_pos.width = kSignWidth;
      m_pos.height = kSignHeight;
    } else {
      litehtml::font_metrics metrics;
      const litehtml::uint_ptr font = get_font(&metrics);
      m_pos.width = kSignWidth + container->text_width(alt, font);
      m_pos.height = metrics.height;
    }
    return m_pos.width + content_margins_left() + content_margins_right();
  }

  // The text's baseline, as the words around it have theirs.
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
    const char* alt = get_attr("alt", "");
    const litehtml::position text(box.x + kSignWidth, box.y, container->text_width(alt, font), metrics.height);
    container->set_clip(box, litehtml::border_radiuses(), true, true);
    container->draw_text(hdc, alt, font, get_color("color", true), text);
    container->del_clip();
  }

 private:
  PageContainer* Container() const {
    const std::shared_ptr<litehtml::document> document = get_document();
    return document ? dynamic_cast<PageContainer*>(document->container()) : nullptr;
  }

  bool m_alt_shown = false;
};

}  // namespace

litehtml::element::ptr PictureElement(const std::shared_ptr<litehtml::document>& document) {
  return std::make_shared<AltPicture>(document);
}

}  // namespace page
