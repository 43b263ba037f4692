// Font descriptions, label keys, the hard shadow, the FreeType stand-in's bitmaps
// and the label cache on the offscreen device.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/font/font.mgr.h"
#include "framework/framework/font/font2d.h"
#include "framework/framework/font/freetype.adapter.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "framework/image/image.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"

namespace {

TEST(FontDescription, ParseTable) {
  struct Case {
    const char* description;
    const char* face;
    int size;
    unsigned flags;
    int shadow, antialias;
  };
  const Case cases[] = {
      {"Arial Bold:8.antialiased.hard_shadow", "Arial Bold", 8, 0, 1, 1},
      {"Arial Bold", "Arial Bold", 8, 0, 0, 0},
      {":10.cleartype.antialiased", "", 10, 0, 0, 2},
      {"X:8.hard_shadow.soft_shadow", "X", 8, 0, 1, 0},
      {"X:12.bold.italic.opaque", "X", 12, 19, 0, 0},
      {"", "Arial", 8, 0, 0, 0},
      {"X:1e300", "X", 4096, 0, 0, 0},  // clamped, never undefined
      {"X:-1e300", "X", -4096, 0, 0, 0},
      {"X:nan", "X", 0, 0, 0, 0},
      {"X:garbage.underline.strikeout", "X", 0, 12, 0, 0},
  };
  for (const Case& c : cases) {
    const font::FontDescription s = font::ParseFontDescription(c.description);
    EXPECT_EQ(s.face, c.face) << c.description;
    EXPECT_EQ(s.size, c.size) << c.description;
    EXPECT_EQ(s.flags, c.flags) << c.description;
    EXPECT_EQ(s.shadow, c.shadow) << c.description;
    EXPECT_EQ(s.antialias, c.antialias) << c.description;
  }
  // The rim is drawn whatever the shadow mode; only ".no_shadow" leaves it out.
  for (const char* with : {"Arial Bold", "X:8.hard_shadow", "X:8.soft_shadow", "X:8.antialiased"})
    EXPECT_TRUE(font::ParseFontDescription(with).rim) << with;
  const font::FontDescription plain = font::ParseFontDescription("Arial:20.antialiased.no_shadow");
  EXPECT_FALSE(plain.rim);
  EXPECT_EQ(plain.shadow, 0);
  EXPECT_EQ(plain.antialias, 1);
  EXPECT_EQ(font::LabelKey(5, "abc"), "5:\"abc\"");
}

TEST(HardShadow, OrsCoverageIntoTheNeighboursAlpha) {
  unsigned char one[4] = {0x80, 0, 0, 0};
  font::create_hard_shadow(one, 1, 1);
  EXPECT_EQ(one[3], 0);
  unsigned char four[16] = {0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0};
  font::create_hard_shadow(four, 2, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(four[i * 4 + 3], 0);
  unsigned char nine[36] = {};
  nine[4 * 4] = 0x80;      // centre R
  nine[0 * 4 + 3] = 0x01;  // a corner's own alpha stays in
  font::create_hard_shadow(nine, 3, 3);
  for (int i = 0; i < 9; ++i) EXPECT_GE(nine[i * 4 + 3], 0x80) << i;
  EXPECT_EQ(nine[3], 0x81);
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(font::DecodeUtf8("a\xC3\xA9"), (std::vector<uint32_t>{'a', 0xE9}));
  EXPECT_EQ(font::DecodeUtf8("\xF0\x9F\x98\x80"), (std::vector<uint32_t>{0x1F600}));
  EXPECT_EQ(font::DecodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD}));              // cut short
  EXPECT_EQ(font::DecodeUtf8("\xC0\x80"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));  // overlong
  EXPECT_EQ(font::DecodeUtf8("\xED\xA0\x80x").back(), uint32_t('x'));                // surrogate skipped
}

struct StandIn : testing::Test {
  void SetUp() override {
    font::FontMgr::Initialize();
    f = static_cast<font::Font2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:10.antialiased"));
    ASSERT_NE(f, nullptr);
  }
  font::Font2D* f = nullptr;
};

TEST_F(StandIn, TextIsWhitePremultipliedAndUpright) {
  EXPECT_GT(f->GetHeight(), 15);  // bold 20 px: a line of about 23 px
  const Vector2<int> size = f->BeginRenderText("T");
  EXPECT_GT(size.x, 5);
  EXPECT_EQ(size.y, f->GetHeight());
  image::Image bitmap;
  f->RenderText(size, "T", bitmap);
  ASSERT_FALSE(bitmap.Empty());
  const image::ImageInfo& info = bitmap.GetImageInfo();
  EXPECT_EQ(static_cast<int>(info.width), size.x);
  EXPECT_EQ(static_cast<int>(info.height), size.y);
  // The crossbar is the widest row of a "T": it must be in the upper half
  // (row 0 is the bottom of the text).
  int widest_row = -1, widest = 0;
  for (int r = 0; r < size.y; ++r) {
    int covered = 0;
    const unsigned char* row = bitmap.Map(r);
    for (int c = 0; c < size.x; ++c) {
      EXPECT_EQ(row[c * 4], row[c * 4 + 1]);
      EXPECT_LE(row[c * 4], row[c * 4 + 3]);  // white, premultiplied; the rim adds alpha only
      if (row[c * 4] > 128) ++covered;
    }
    if (covered > widest) widest = covered, widest_row = r;
  }
  EXPECT_GT(widest_row, size.y / 2);
  f->EndRenderText();
  image::Image empty;
  f->RenderText(f->BeginRenderText(""), "", empty);
  EXPECT_TRUE(empty.Empty());
}

// Dark text on light cells: the same coverage, without the rim's alpha
// around the letters.
TEST_F(StandIn, NoShadowDrawsTheLettersWithoutTheRim) {
  auto* plain = static_cast<font::Font2D*>(global::rscmgr->Get("framework/font.font2d://Arial:20.no_shadow"));
  ASSERT_NE(plain, nullptr);
  const Vector2<int> size = f->BeginRenderText("Ag");
  ASSERT_EQ(plain->BeginRenderText("Ag"), size);
  image::Image with, without;
  f->RenderText(size, "Ag", with);
  plain->RenderText(size, "Ag", without);
  ASSERT_FALSE(with.Empty());
  ASSERT_FALSE(without.Empty());
  int rim = 0, covered = 0;
  for (int r = 0; r < size.y; ++r) {
    const unsigned char* a = with.Map(r);
    const unsigned char* b = without.Map(r);
    for (int c = 0; c < size.x; ++c) {
      EXPECT_EQ(a[c * 4], b[c * 4]) << c << "," << r;      // the same letters
      EXPECT_EQ(b[c * 4 + 3], b[c * 4]) << c << "," << r;  // alpha is the coverage
      rim += a[c * 4 + 3] > a[c * 4];
      covered += b[c * 4] > 0;
    }
  }
  EXPECT_GT(covered, 50);
  EXPECT_GT(rim, 50) << "the default font lost its rim";
  f->EndRenderText();
  plain->EndRenderText();
}

TEST_F(StandIn, OneSpecIsOneFontAndTwoSpecsHaveTwoIds) {
  auto* same = static_cast<font::Font2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:10.antialiased"));
  auto* other = static_cast<font::Font2D*>(global::rscmgr->Get("framework/font.font2d://Arial:12"));
  EXPECT_EQ(same, f);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->GetId(), f->GetId());
  EXPECT_NE(global::rscmgr->GetExisting("component://framework/font"), nullptr);
}

TEST(MissingFont, LogsOnceAndLabelsStayEmpty) {
  filetest::CaptureLog();
  global::rscmgr->AddGlobal("font_file", "/no/such/font.ttf");
  font::FontMgr::Initialize();
  auto* f = static_cast<font::Font2D*>(global::rscmgr->Get("framework/font.font2d://Arial"));
  ASSERT_NE(f, nullptr);
  EXPECT_GT(f->GetHeight(), 0);  // callers divide by it
  image::Image bitmap;
  f->RenderText(f->BeginRenderText("abc"), "abc", bitmap);
  EXPECT_TRUE(bitmap.Empty());
  f->RenderText(Vector2<int>(1 << 30, 1 << 30), "abc", bitmap);  // absurd sizes: nothing
  EXPECT_TRUE(bitmap.Empty());
  int errors = 0;
  for (const auto& line : filetest::Logged())
    if (line.msg.find("/no/such/font.ttf") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1);
}

// Labels on the real device.
class Labels : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    font::FontMgr::Initialize();
    f = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:10"));
    ASSERT_NE(f, nullptr);
  }
  IFont2D* f = nullptr;
};

TEST_F(Labels, CacheSharesAndRecyclesTheLeastRecentlyUsed) {
  ASSERT_NE(gl->m_label_textures, nullptr);
  EXPECT_EQ(gl->m_label_textures->capacity(), 32u);
  managed_object_accessor<TextureX> first = f->GetLabel("label 0");
  ITextureObject* texture = first.get();
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture->GetName(), 0u);
  EXPECT_EQ(texture->GetInternalSize(), f->GetSize("label 0", 0));
  managed_object_accessor<TextureX> again = f->GetLabel("label 0");
  EXPECT_EQ(again.get(), texture);  // a hit: the same entry
  managed_object_accessor<TextureX> one;
  for (int i = 1; i < 32; ++i) {
    managed_object_accessor<TextureX> made = f->GetLabel("label " + std::to_string(i));
    if (i == 1) one = made;
  }
  EXPECT_EQ(gl->m_label_textures->size(), 32u);
  first.get();  // touch label 0: label 1 is now the least recently used
  f->GetLabel("label 32");
  EXPECT_EQ(one.get(), nullptr);
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(first.get(), texture);
  EXPECT_EQ(gl->m_label_textures->size(), 32u);
  managed_object_accessor<TextureX> back = f->GetLabel("label 1");
  ASSERT_NE(back.get(), nullptr);
  EXPECT_NE(back.get()->GetName(), 0u);
  // Another description caches the same text apart.
  auto* other = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:12"));
  managed_object_accessor<TextureX> mine = other->GetLabel("label 0");
  EXPECT_NE(mine.get(), f->GetLabel("label 0").get());
}

TEST_F(Labels, LabelTextIsUpright) {
  // "T" drawn through the generic renderer over the whole 64 x 64 view: its
  // crossbar (upper part) covers a probe near the top middle, not the
  // corners beside the stem at the bottom.
  managed_object_accessor<TextureX> label = f->GetLabel("T");
  ITextureObject* texture = label.get();
  ASSERT_NE(texture, nullptr);
  gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
  gl->m_viewport->Clear(true, true, false);
  IRendererGeneric* generic = gl->m_renderer_generic;
  static const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  static const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  generic->PassBegin();
  generic->BindTexture(texture, 0, 0, 1.0, Vector4<float>());
  generic->BindVertexPosition(static_cast<const void*>(quad), 3, IOpenGL::kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(uv), 2, IOpenGL::kFloat, 0);
  generic->BindMVPIdentity();
  generic->BindColor(Vector4<float>(1, 1, 1, 1), Vector4<float>(0, 0, 0, 1));
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  generic->PassEnd();
  // Find the crossbar's rows: among the top and bottom quarter, white across
  // the middle is found only at the top.
  auto white_across = [&](int y) {
    int count = 0;
    for (int x = 8; x < 56; ++x) count += PixelAt(x, y)[0] > 200;
    return count;
  };
  int top = 0, bottom = 0;
  for (int y = 40; y < 64; ++y) top = std::max(top, white_across(y));
  for (int y = 0; y < 24; ++y) bottom = std::max(bottom, white_across(y));
  EXPECT_GT(top, 20) << "the crossbar is at the top";
  EXPECT_LT(bottom, 16) << "only the stem at the bottom";
  EXPECT_GT(PixelAt(32, 30)[0], 200) << "inside the stem";
  EXPECT_LT(PixelAt(4, 4)[0], 50) << "outside the glyph";
}

}  // namespace
