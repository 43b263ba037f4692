// The image label filters without the server: pictures decoded at once
// (BMP from a column or a path), pictures that do not decode (PNG bytes,
// damaged BMP, a missing path), the cache keys that share a texture per
// feature or per filter, atlas cells by index mode, the inherit flag and
// the photo filter's boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/test/image.fixtures.h"
#include "interfaces/framework/texture.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/test/fake.feature.h"

namespace {

using layertest::FakeFeature;
using VectorLayer::LabelStyle;

// The tests compare log lines, cache keys and GL errors, so each one starts with a bound device,
// log capture running and no GL error outstanding.
class ImageFilters : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    // Capture starts before a filter runs, or LoggedCount would miss its messages.
    filetest::CaptureLog();
    bmp = imagetest::ReadFixture("rgb24.bmp");  // 5 x 3
    ASSERT_FALSE(bmp.empty());
    // Errors left over from the set-up are thrown away here, so a later comparison with "" speaks
    // only for the test's own calls.
    gltest::DrainGlErrors();
  }
  // Shows which key a filter chose: a null entry means that nothing is held under this one.
  static bool Cached(const std::string& key) { return global::gl->m_label_textures->get(key).entry() != nullptr; }
  // Counts matching lines, not occurrences: each comparison adds 0 or 1, however often the text
  // stands in a line.
  static size_t LoggedCount(const std::string& text) {
    size_t n = 0;
    for (const auto& line : filetest::Logged()) n += line.msg.find(text) != std::string::npos;
    return n;
  }
  std::string bmp;
};

TEST_F(ImageFilters, BmpFromTheFeatureOrTheColumnSharedPerFilter) {
  LabelFilter::Image filter;
  filter.setFormat(nullptr, 2);  // BMP
  filter.setColumn(nullptr, 0);
  // unsigned(-16) wraps around, and the filter has to read it back as -16: with a size of 32 the
  // box then ends at -16 + 32 = 16.
  filter.setRect(nullptr, 7, 0, 0, unsigned(-16), unsigned(-16), 32, 32);  // the shell's icon box
  FakeFeature own(42), shared_a(43), shared_b(44), none(45);
  // The last argument of SetBytes decides the key: 0 marks the feature's own value, kept under
  // "fr" and its id, 1 a value shared through the column, kept under "frg" and the filter's
  // address.
  own.SetBytes(0, bmp, 0);
  shared_a.SetBytes(0, bmp, 1);  // the layer column's value
  shared_b.SetBytes(0, bmp, 1);
  LabelStyle style;
  managed_object_accessor<TextureX> t = filter.GenerateTexture(&own, &style);
  ASSERT_NE(t.get(), nullptr);
  EXPECT_TRUE(Cached("fr42"));
  EXPECT_EQ(t.get()->GetInternalSize().x, 5);
  EXPECT_EQ(t.get()->GetInternalSize().y, 3);
  EXPECT_EQ(style.flags & LabelStyle::kPending, 0u);
  EXPECT_FLOAT_EQ(style.rect.min.x, -16.0f);  // (-16, -16)-(16, 16): centred on the point
  EXPECT_FLOAT_EQ(style.rect.min.y, -16.0f);
  EXPECT_FLOAT_EQ(style.rect.max.x, 16.0f);
  EXPECT_FLOAT_EQ(style.rect.max.y, 16.0f);
  // The column's value: one texture per filter, keyed by its whole address.
  LabelStyle sa, sb;
  // The ids 43 and 44 differ, yet both calls must come back with one entry, since the id has no
  // part in the key of a shared value.
  managed_object_accessor<TextureX> ta = filter.GenerateTexture(&shared_a, &sa);
  managed_object_accessor<TextureX> tb = filter.GenerateTexture(&shared_b, &sb);
  ASSERT_NE(ta.entry(), nullptr);
  EXPECT_EQ(ta.entry(), tb.entry());
  // "frg", at most 16 hex digits and the terminator take 20 bytes, so 32 are enough.
  char key[32];
  snprintf(key, sizeof key, "frg%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&filter)));
  EXPECT_TRUE(Cached(key)) << key;
  LabelFilter::Image other;
  other.setFormat(nullptr, 2);
  LabelStyle so;
  EXPECT_NE(other.GenerateTexture(&shared_a, &so).entry(), ta.entry());
  // No value: pending for good, no texture.
  LabelStyle sn;
  EXPECT_EQ(filter.GenerateTexture(&none, &sn).entry(), nullptr);
  EXPECT_NE(sn.flags & LabelStyle::kPending, 0u);
  EXPECT_EQ(gltest::DrainGlErrors(), "");
}

// A failed decode is a finished one: the entry exists with a texture of width 0 and kPending is
// clear. A feature without a value differs, with no entry and kPending set.
TEST_F(ImageFilters, PicturesThatDoNotDecodeGiveEmptyTexturesWithoutGlErrorsLoggedOncePerKey) {
  // A PNG signature and header: recognised, not decoded here.
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0";
  // The explicit length keeps the zeros inside the header; built from the bare pointer, the string
  // would end after the 8 signature bytes. The -1 drops the literal's own terminator.
  const std::string png(kPng, sizeof kPng - 1);
  std::string damaged = bmp;
  damaged.resize(30);
  struct Case {
    const char* what;
    unsigned format;
    std::string bytes;
    const char* key;
  } cases[] = {{"PNG bytes", 0, png, "fr1"}, {"damaged BMP", 2, damaged, "fr2"}};
  // Counts up in step with the table, whose keys "fr1" and "fr2" hold these ids; reordering the
  // cases means changing their keys.
  unsigned id = 0;
  for (const Case& c : cases) {
    LabelFilter::Image filter;
    filter.setFormat(nullptr, c.format);
    FakeFeature f(++id);
    f.SetBytes(0, c.bytes);
    LabelStyle style;
    managed_object_accessor<TextureX> t = filter.GenerateTexture(&f, &style);
    ASSERT_NE(t.get(), nullptr) << c.what;
    EXPECT_EQ(t.get()->GetInternalSize().x, 0) << c.what;
    EXPECT_EQ(style.flags & LabelStyle::kPending, 0u) << c.what;
    EXPECT_EQ(gltest::DrainGlErrors(), "") << c.what;
    // Both quotes belong to the text searched for, so "fr1" cannot match a longer key such as
    // "fr10".
    EXPECT_EQ(LoggedCount(std::string("\"") + c.key + "\" did not decode"), 1u) << c.what;
  }
  // A missing path: the same, and asked again (cache cleared) it is not
  // logged again.
  LabelFilter::Image path;
  path.setURL(nullptr, "/nonexistent/icon.bmp");
  LabelStyle style;
  ASSERT_NE(path.GenerateTexture(nullptr, &style).get(), nullptr);
  EXPECT_TRUE(Cached("/nonexistent/icon.bmp"));
  // Forty new keys push the path out of the cache. Without that the second call would be a cache
  // hit and would say nothing about repeated logging.
  for (int i = 0; i < 40; ++i) global::gl->m_label_textures->create("other" + std::to_string(i));
  ASSERT_FALSE(Cached("/nonexistent/icon.bmp"));
  ASSERT_NE(path.GenerateTexture(nullptr, &style).get(), nullptr);
  EXPECT_EQ(gltest::DrainGlErrors(), "");
  EXPECT_EQ(LoggedCount("\"/nonexistent/icon.bmp\" did not decode"), 1u);
}

TEST_F(ImageFilters, PathPicturesCellsByIndexModeAndTheInheritFlag) {
  LabelFilter::Image filter;
  filter.setURL(nullptr, imagetest::FixturePath("rgb24.bmp").c_str());
  filter.setTC(nullptr, 4, 2, 8, 0, 5);
  FakeFeature f(6, 3);
  f.SetNumber(2, std::nan(""));
  f.SetNumber(3, 13.7);
  LabelStyle style;
  ASSERT_NE(filter.GenerateTexture(&f, &style).get(), nullptr);
  EXPECT_EQ(style.flags & LabelStyle::kOwnTransform, 0u);
  // For 4 columns and 2 rows, cell i lies in column i % 4 and row i / 4. v0 is the larger v: row 1
  // runs from 1.0 to 0.5.
  auto cell = [&](unsigned mode, unsigned index, float u0, float v0, float u1, float v1, const char* what) {
    filter.setTC(nullptr, 4, 2, 8, mode, index);
    filter.GenerateTexture(&f, &style);
    EXPECT_FLOAT_EQ(style.texture_rect.min.x, u0) << what;
    EXPECT_FLOAT_EQ(style.texture_rect.min.y, v0) << what;
    EXPECT_FLOAT_EQ(style.texture_rect.max.x, u1) << what;
    EXPECT_FLOAT_EQ(style.texture_rect.max.y, v1) << what;
  };
  cell(0, 5, 0.25f, 1.0f, 0.5f, 0.5f, "fixed index 5");
  // Id 6 is column 2 of row 1, so u runs from 2/4 to 3/4.
  cell(1, 0, 0.5f, 1.0f, 0.75f, 0.5f, "by id 6");
  cell(1, 1, 0.75f, 0.5f, 1.0f, 0.0f, "by rank 3");
  // 13.7 is cut to 13 and wrapped by the 8 cells: 13 % 8 = 5.
  cell(2, 3, 0.25f, 1.0f, 0.5f, 0.5f, "by column: 13.7 is cell 5");
  // Index 8 falls in row 2, below the two real rows, hence v from 1.5 to 1.0.
  cell(2, 2, 0.0f, 1.5f, 0.25f, 1.0f, "NaN: the cell after the counted ones");
  // Inherit 0: parts made afterwards keep their own transform; 1 again
  // clears it.
  filter.setInherit(nullptr, 0);
  filter.GenerateTexture(&f, &style);
  EXPECT_NE(style.flags & LabelStyle::kOwnTransform, 0u);
  filter.setInherit(nullptr, 1);
  // The style still carries the bit from the call before, so the filter must clear it, not merely
  // leave it unset.
  filter.GenerateTexture(&f, &style);
  EXPECT_EQ(style.flags & LabelStyle::kOwnTransform, 0u);
}

TEST_F(ImageFilters, PhotoBoxesByAspectCachedOrNot) {
  const double nan = std::nan("");
  // Two fixed boxes, not scaled by the aspect: 1.5 gets 128 x 96, while 0.75, 1.0 and NaN get the
  // upright 96 x 128.
  struct Case {
    double aspect;
    float x0, x1, y1;
  } cases[] = {{1.5, -64, 64, 96}, {0.75, -48, 48, 128}, {nan, -48, 48, 128}, {1.0, -48, 48, 128}};
  unsigned id = 100;
  for (const Case& c : cases) {
    for (bool cached : {false, true}) {
      LabelFilter::ImageMobile filter;
      // A new id for each run, 101 to 108: the cache outlives the loop body, so a reused id could
      // make an uncached case find an earlier entry.
      FakeFeature f(++id);
      f.SetBytes(0, "\xff\xd8\xff", 0);
      f.SetNumber(1, c.aspect);
      // An entry under the feature's key is enough to count as ready, even though no picture was
      // loaded into it.
      if (cached) global::gl->m_label_textures->create("fr" + std::to_string(id));
      LabelStyle style;
      filter.GenerateTexture(&f, &style);
      const std::string what = std::to_string(c.aspect) + (cached ? " cached" : " not cached");
      EXPECT_FLOAT_EQ(style.rect.min.x, c.x0) << what;
      EXPECT_FLOAT_EQ(style.rect.max.x, c.x1) << what;
      EXPECT_FLOAT_EQ(style.rect.min.y, 0.0f) << what;
      EXPECT_FLOAT_EQ(style.rect.max.y, c.y1) << what;
      // NaN is unequal even to itself, so the float comparison below would fail for it.
      if (std::isnan(c.aspect))
        EXPECT_TRUE(std::isnan(style.aspect));
      else
        EXPECT_FLOAT_EQ(style.aspect, float(c.aspect)) << what;
      EXPECT_FLOAT_EQ(style.texture_rect.min.y, 1.0f) << what;  // v runs downwards
      EXPECT_FLOAT_EQ(style.texture_rect.max.y, 0.0f) << what;
      // Masked, because kPending differs between the cached and uncached runs.
      const uint32_t bits = LabelStyle::kNoDepthTest | LabelStyle::kOverlap;
      EXPECT_EQ(style.flags & bits, bits) << what;
      // Cached: ready; not cached and no server to decode: pending.
      EXPECT_EQ((style.flags & LabelStyle::kPending) != 0, !cached) << what;
    }
  }
  // Only the feature's own photo counts.
  LabelFilter::ImageMobile filter;
  FakeFeature shared(7);
  // Marked as the column's value. Image would share a texture for it; this filter returns no entry
  // and leaves the part pending.
  shared.SetBytes(0, "\xff\xd8\xff", 1);
  LabelStyle style;
  EXPECT_EQ(filter.GenerateTexture(&shared, &style).entry(), nullptr);
  EXPECT_NE(style.flags & LabelStyle::kPending, 0u);
}

}  // namespace
