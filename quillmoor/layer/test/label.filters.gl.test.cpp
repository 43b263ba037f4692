// The text label filters on a bound device with the landed font: what text
// each makes of a feature, the cache keys that share textures, the style
// they write (and leave alone when there is nothing to draw), the city
// label's font, colour and two-line layout, and script formats that do not
// fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.filter.city.h"
#include "quillmoor/layer/filters/label.filter.default.h"
#include "quillmoor/layer/filters/label.filter.text.mobile.h"
#include "quillmoor/layer/filters/text.texture.h"
#include "quillmoor/layer/test/fake.feature.h"

namespace {

using layertest::FakeFeature;
using VectorLayer::LabelStyle;

class TextFilters : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gltest::StartFonts();
    filetest::CaptureLog();
    font = VectorLayer::FindLabelFont("Arial:12");
    ASSERT_NE(font, nullptr);
  }
  void TearDown() override { font->Release(); }

  // A style no filter would write, to see what a filter leaves alone.
  static LabelStyle Marked() {
    LabelStyle s;
    s.flags = 0x20 | 0x1;
    s.background = 0x01020304u;
    s.foreground = 0x05060708u;
    s.rect = AABR<float>(-1, -2, 3, 4);
    return s;
  }
  static void ExpectUnchanged(const LabelStyle& s, const std::string& what) {
    const LabelStyle m = Marked();
    EXPECT_EQ(s.flags, m.flags) << what;
    EXPECT_EQ(s.background, m.background) << what;
    EXPECT_EQ(s.foreground, m.foreground) << what;
    EXPECT_EQ(s.rect.min.x, m.rect.min.x) << what;
    EXPECT_EQ(s.rect.max.y, m.rect.max.y) << what;
  }
  static bool Cached(const std::string& key) { return global::gl->m_label_textures->get(key).entry() != nullptr; }
  Vector2<int> TextSize(const std::string& text) { return font->GetSize(text, 1); }

  IFont2D* font = nullptr;
};

TEST_F(TextFilters, DefaultTextFromLabelColumnOrNumber) {
  LabelFilter::Default filter;
  filter.setFont(nullptr, "Arial:12");
  filter.setFgColor(nullptr, 1, 0, 0, 1);
  FakeFeature city(3);
  city.SetLabel(std::string("Oslo\0", 5));
  city.SetBytes(2, "Norway");
  city.SetNumber(6, 2.5);
  // The label: its texture, centred, in the filter's colours; flags kept.
  LabelStyle style = Marked();
  managed_object_accessor<TextureX> label = filter.GenerateTexture(&city, &style);
  ASSERT_NE(label.get(), nullptr);
  EXPECT_TRUE(Cached("dlOslo"));
  const Vector2<int> size = label.get()->GetInternalSize();
  EXPECT_EQ(size.x, TextSize("Oslo").x);
  EXPECT_FLOAT_EQ(style.rect.min.x, -size.x / 2.0f);
  EXPECT_FLOAT_EQ(style.rect.max.y, size.y / 2.0f);
  EXPECT_EQ(style.foreground, 0xff0000ffu);
  EXPECT_EQ(style.background, 0xff000000u);
  EXPECT_EQ(style.flags, Marked().flags);
  // A column's bytes through a format.
  filter.setColumn(nullptr, 2);
  filter.setFormatString(nullptr, "in %s");
  style = Marked();
  ASSERT_NE(filter.GenerateTexture(&city, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dlin Norway"));
  // An empty column: nothing, the style as it was.
  filter.setColumn(nullptr, 9);
  style = Marked();
  EXPECT_EQ(filter.GenerateTexture(&city, &style).entry(), nullptr);
  ExpectUnchanged(style, "empty column");
  // Numbers: formatted; without a number the default string; the format
  // accepted while the kind was text no longer fits and the number shows
  // as "%g".
  filter.setFormat(nullptr, 1);
  filter.setColumn(nullptr, 6);
  style = Marked();
  ASSERT_NE(filter.GenerateTexture(&city, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dl2.5"));
  filter.setFormatString(nullptr, "%.2f km");
  ASSERT_NE(filter.GenerateTexture(&city, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dl2.50 km"));
  filter.setDefaultString(nullptr, "unknown");
  filter.setColumn(nullptr, 7);
  ASSERT_NE(filter.GenerateTexture(&city, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dlunknown"));
  // The kind changes after the format was set: the text goes without it.
  filter.setFormat(nullptr, 0);
  filter.setColumn(nullptr, 0xffffffffu);
  FakeFeature other(4);
  other.SetLabel("Bergen");
  ASSERT_NE(filter.GenerateTexture(&other, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dlBergen"));
}

TEST_F(TextFilters, FormatsThatDoNotFitAreRefusedAndLogged) {
  LabelFilter::Default filter;
  filter.setFont(nullptr, "Arial:12");
  FakeFeature city(3);
  city.SetLabel("Oslo");
  city.SetNumber(1, 7);
  const char* refused_for_text[] = {"%s%s", "%n", "%*d", "%d", "%99999s"};
  for (const char* format : refused_for_text) {
    filter.setFormatString(nullptr, format);
    EXPECT_TRUE(filetest::LoggedContaining(std::string("format \"") + format + "\"")) << format;
  }
  LabelStyle style;
  ASSERT_NE(filter.GenerateTexture(&city, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dlOslo"));  // no format took
  filter.setFormat(nullptr, 1);
  filter.setColumn(nullptr, 1);
  filter.setFormatString(nullptr, "%s");
  EXPECT_TRUE(filetest::LoggedContaining("format \"%s\""));
  ASSERT_NE(filter.GenerateTexture(&city, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dl7"));
}

TEST_F(TextFilters, EqualTextsShareTheFirstTextureWhateverTheFontAndNoFontDrawsNothingNew) {
  LabelFilter::Default small, large;
  small.setFont(nullptr, "Arial:12");
  large.setFont(nullptr, "Arial Bold:18.antialiased");
  large.setFont(nullptr, "");  // an empty text keeps the font
  ASSERT_NE(large.m_font, nullptr);
  FakeFeature a(1), b(2);
  a.SetLabel("Lima");
  b.SetLabel("Lima");
  LabelStyle sa, sb;
  managed_object_accessor<TextureX> ta = small.GenerateTexture(&a, &sa);
  managed_object_accessor<TextureX> tb = large.GenerateTexture(&b, &sb);
  ASSERT_NE(ta.entry(), nullptr);
  EXPECT_EQ(ta.entry(), tb.entry());
  EXPECT_EQ(ta.get(), tb.get());
  // TextMobile keys the same way.
  LabelFilter::TextMobile mobile;
  mobile.setFont(nullptr, "Arial:12");
  LabelStyle sm;
  EXPECT_EQ(mobile.GenerateTexture(&a, &sm).entry(), ta.entry());
  // A filter without a font reuses a cached text but renders none.
  LabelFilter::Default fontless;
  LabelStyle sf = Marked();
  EXPECT_EQ(fontless.GenerateTexture(&a, &sf).entry(), ta.entry());
  FakeFeature c(3);
  c.SetLabel("Quito");
  sf = Marked();
  EXPECT_EQ(fontless.GenerateTexture(&c, &sf).entry(), nullptr);
  ExpectUnchanged(sf, "no font");
  EXPECT_FALSE(Cached("dlQuito"));
}

TEST_F(TextFilters, TextMobileModesColourTheTextAndJoinTheOverlapTest) {
  FakeFeature city(5);
  city.SetLabel("Accra");
  struct Case {
    unsigned mode;
    uint32_t foreground, background;
  } cases[] = {{0, 0xffaaffaau, 0}, {1, 0xffffffffu, 0}, {2, 0x05060708u, 0x01020304u}};
  for (const Case& c : cases) {
    LabelFilter::TextMobile filter;
    filter.setFont(nullptr, "Arial:12.antialiased.bold.soft_shadow");
    filter.setMode(nullptr, c.mode);
    filter.setRect(nullptr, 7, 2, 2, 0, 0, 256, 32);  // the shell's: above the anchor
    LabelStyle style = Marked();
    managed_object_accessor<TextureX> t = filter.GenerateTexture(&city, &style);
    ASSERT_NE(t.get(), nullptr);
    EXPECT_EQ(style.foreground, c.foreground) << c.mode;
    EXPECT_EQ(style.background, c.background) << c.mode;
    EXPECT_EQ(style.flags, Marked().flags | LabelStyle::kOverlap) << c.mode;
    const Vector2<int> size = t.get()->GetInternalSize();
    EXPECT_FLOAT_EQ(style.rect.min.x, -size.x / 2.0f) << c.mode;
    EXPECT_FLOAT_EQ(style.rect.min.y, 0.0f) << c.mode;
    EXPECT_FLOAT_EQ(style.rect.max.y, float(std::min(size.y, 32))) << c.mode;
  }
  LabelFilter::TextMobile fontless;
  LabelStyle style = Marked();
  FakeFeature other(6);
  other.SetLabel("Dakar");
  EXPECT_EQ(fontless.GenerateTexture(&other, &style).entry(), nullptr);
  ExpectUnchanged(style, "TextMobile without a font");
}

TEST_F(TextFilters, LongTextsAreCutBeforeTheyAreDrawn) {
  LabelFilter::Default filter;
  filter.setFont(nullptr, "Arial:12");
  filter.setFormatString(nullptr, "%s");
  FakeFeature f(1);
  f.SetLabel(std::string(2000, 'i'));
  EXPECT_EQ(filter.MakeText(&f).size(), 1022u);
  LabelStyle style;
  ASSERT_NE(filter.GenerateTexture(&f, &style).get(), nullptr);
  EXPECT_TRUE(Cached("dl" + std::string(1020, 'i')));
}

class CityFilter : public TextFilters {
 protected:
  // Only the fonts in `keep` stay, so a label drawn shows which was used.
  static void KeepOnlyFonts(LabelFilter::City& city, std::initializer_list<unsigned> keep) {
    for (unsigned i = 0; i < 10; ++i) {
      bool kept = false;
      for (unsigned k : keep) kept = kept || k == i;
      if (!kept && city.m_fonts[i]) {
        city.m_fonts[i]->Release();
        city.m_fonts[i] = nullptr;
      }
    }
  }
};

TEST_F(CityFilter, ClassChoosesFontAndColourModeOneUsesFontThree) {
  const double nan = std::nan("");
  struct Case {
    double city_class;
    unsigned mode, font;
    uint32_t foreground;
  } cases[] = {
      {2, 0, 2, 0xff73b3e6u},   {2, 1, 3, 0xff73b3e6u},  {0, 0, 0, 0xffffffffu},    {4, 0, 4, 0xffe6d7cfu},
      {7, 0, 4, 0xffe6d7cfu},  // beyond the tables: the last class
      {nan, 0, 0, 0xffffffffu}, {-3, 0, 0, 0xffffffffu}, {1e30, 0, 4, 0xffe6d7cfu}, {3.9, 1, 3, 0xff6ad377u},
  };
  unsigned id = 100;
  for (const Case& c : cases) {
    LabelFilter::City city;
    for (unsigned i = 0; i < 10; ++i) ASSERT_NE(city.m_fonts[i], nullptr) << i;
    city.setRect(nullptr, unsigned(-200), 0, 400, 100);
    city.setMode(nullptr, c.mode);
    KeepOnlyFonts(city, {c.font});
    FakeFeature f(++id);
    f.SetBytes(4, "Lagos");
    f.SetNumber(14, c.city_class);
    LabelStyle style = Marked();
    managed_object_accessor<TextureX> t = city.GenerateTexture(&f, &style);
    ASSERT_NE(t.get(), nullptr) << "class " << c.city_class << " mode " << c.mode;
    EXPECT_EQ(style.foreground, c.foreground) << c.city_class;
    EXPECT_EQ(style.background, 0u) << c.city_class;
    EXPECT_EQ(style.flags, Marked().flags | LabelStyle::kOverlap);
    EXPECT_TRUE(Cached("city:" + std::to_string(id)));
    // Without that font nothing is drawn and the style stays.
    LabelFilter::City other;
    other.setMode(nullptr, c.mode);
    for (unsigned i = 0; i < 10; ++i) {
      if (i == c.font) {
        other.m_fonts[i]->Release();
        other.m_fonts[i] = nullptr;
      }
    }
    FakeFeature g(++id);
    g.SetBytes(4, "Lagos");
    g.SetNumber(14, c.city_class);
    style = Marked();
    EXPECT_EQ(other.GenerateTexture(&g, &style).entry(), nullptr) << c.city_class;
    ExpectUnchanged(style, "City without its font");
  }
}

TEST_F(CityFilter, NamesFallBackAndTheRectangleBoundsTheLabel) {
  LabelFilter::City city;
  FakeFeature nameless(1);
  LabelStyle style;
  managed_object_accessor<TextureX> t = city.GenerateTexture(&nameless, &style);
  ASSERT_NE(t.get(), nullptr);
  EXPECT_EQ(t.get()->GetInternalSize().x, TextSize("<unlabelled>").x);
  // A rectangle never set: at most 1 x 1 pixel.
  EXPECT_FLOAT_EQ(style.rect.max.x - style.rect.min.x, 1.0f);
  EXPECT_FLOAT_EQ(style.rect.max.y - style.rect.min.y, 1.0f);
  // The label when column 4 is empty; a box narrower than the text cuts
  // its width and it sits from the box's bottom, centred.
  city.setRect(nullptr, unsigned(-10), unsigned(5), 30, 200);
  FakeFeature labelled(2);
  labelled.SetLabel(std::string("Mombasa\0", 8));
  t = city.GenerateTexture(&labelled, &style);
  ASSERT_NE(t.get(), nullptr);
  EXPECT_EQ(t.get()->GetInternalSize().x, TextSize("Mombasa").x);
  const float h = float(t.get()->GetInternalSize().y);
  EXPECT_FLOAT_EQ(style.rect.min.x, -15.0f);
  EXPECT_FLOAT_EQ(style.rect.max.x, 15.0f);
  EXPECT_FLOAT_EQ(style.rect.min.y, 5.0f);
  EXPECT_FLOAT_EQ(style.rect.max.y, 5.0f + h);
}

TEST_F(CityFilter, SecondLineInParenthesesBelowTheNameBothCentred) {
  LabelFilter::City city;
  city.setRect(nullptr, unsigned(-500), 0, 1000, 1000);
  FakeFeature f(9);
  f.SetBytes(4, "Oslo");
  f.SetBytes(5, "Akershus fylke");
  f.SetNumber(14, 1);
  LabelStyle style;
  managed_object_accessor<TextureX> t = city.GenerateTexture(&f, &style);
  ASSERT_NE(t.get(), nullptr);
  EXPECT_TRUE(Cached("city2:9"));
  const Vector2<int> s1 = TextSize("Oslo"), s2 = TextSize("(Akershus fylke)");
  ASSERT_GT(s2.x, s1.x);
  EXPECT_EQ(t.get()->GetInternalSize().x, s2.x);
  EXPECT_EQ(t.get()->GetInternalSize().y, s1.y + s2.y);
  EXPECT_FLOAT_EQ(style.rect.max.y, float(s1.y + s2.y));
  // In mode 1 the same city is one line.
  LabelFilter::City one_line;
  one_line.setRect(nullptr, unsigned(-500), 0, 1000, 1000);
  one_line.setMode(nullptr, 1);
  FakeFeature g(10);
  g.SetBytes(4, "Oslo");
  g.SetBytes(5, "Akershus fylke");
  ASSERT_NE(one_line.GenerateTexture(&g, &style).get(), nullptr);
  EXPECT_TRUE(Cached("city:10"));

  // The bitmap: line 2 in rows 0 .. h2 - 1 from column 0, the name above
  // it moved right by half the width difference rounded down.
  IFont2D* f1 = city.m_fonts[1];
  IFont2D* f2 = city.m_fonts[6];
  image::Image both;
  ASSERT_TRUE(VectorLayer::RenderTwoLines("Oslo", f1, "(Akershus fylke)", f2, both));
  auto alone = [](IFont2D* font, const std::string& text, image::Image& out) {
    font->RenderText(font->BeginRenderText(text), text, out);
  };
  image::Image name, second;
  alone(f1, "Oslo", name);
  const std::vector<unsigned char> name_pixels(static_cast<const unsigned char*>(name.GetData()),
                                               static_cast<const unsigned char*>(name.GetData()) + s1.x * s1.y * 4);
  f1->EndRenderText();
  alone(f2, "(Akershus fylke)", second);
  const int offset = (s2.x - s1.x) / 2;
  for (int r = 0; r < s2.y; ++r)
    ASSERT_EQ(std::memcmp(both.Map(r), second.Map(r), size_t(s2.x) * 4), 0) << "line 2 row " << r;
  f2->EndRenderText();
  for (int r = 0; r < s1.y; ++r) {
    ASSERT_EQ(std::memcmp(both.Map(s2.y + r) + offset * 4, &name_pixels[size_t(r) * s1.x * 4], size_t(s1.x) * 4), 0)
        << "line 1 row " << r;
    for (int x = 0; x < offset; ++x) ASSERT_EQ(both.Map(s2.y + r)[x * 4 + 3], 0) << "left of line 1, row " << r;
  }
}

}  // namespace
