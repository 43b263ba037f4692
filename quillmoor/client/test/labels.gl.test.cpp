// Labels in pixels on the offscreen device (64 x 64): where a point label
// and a line label land, and the depth test a style can turn off.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/rendering/quad.renderer.h"
#include "framework/generic/math/polar.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/labeler/hinged.labeler.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/test/labels.fixture.h"

namespace {

using VectorLayer::Feature;
using VectorLayer::LabelStyle;

const Vector2<int> kSize(gltest::kWidth, gltest::kHeight);

// The box of the pixels whose red is above half.
struct Box {
  int min_x = 1 << 20, min_y = 1 << 20, max_x = -1, max_y = -1;
  bool empty() const { return max_x < 0; }
  double cx() const { return (min_x + max_x + 1) / 2.0; }
  double cy() const { return (min_y + max_y + 1) / 2.0; }
  int width() const { return max_x - min_x + 1; }
  int height() const { return max_y - min_y + 1; }
};

class LabelPixels : public labeltest::Labels {
 protected:
  void SetUp() override {
    Labels::SetUp();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 1));
    gl->m_viewport->Clear(true, true, false);
    label = Make(1, "Pixel");
  }
  // The label drawn as an opaque red rectangle of these label pixels.
  void Red(const AABR<float>& rect, uint32_t extra_flags) {
    Shape(label, rect, LabelStyle::kOpaque | extra_flags);
    label->GetFeatureLabel().get()->parts[0].style.background = 0xff0000ffu;
    label->GetFeatureLabel().get()->parts[0].style.foreground = 0xff0000ffu;
  }
  static Box RedBox() {
    std::vector<unsigned char> rgba(kSize.x * kSize.y * 4);
    glReadPixels(0, 0, kSize.x, kSize.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Box b;
    for (int y = 0; y < kSize.y; ++y)
      for (int x = 0; x < kSize.x; ++x) {
        const unsigned char* p = &rgba[(y * kSize.x + x) * 4];
        if (p[0] > 128 && p[1] < 128) {
          b.min_x = std::min(b.min_x, x), b.max_x = std::max(b.max_x, x);
          b.min_y = std::min(b.min_y, y), b.max_y = std::max(b.max_y, y);
        }
      }
    return b;
  }
  // A green quad across the view at normalised depth z, writing depth.
  void NearerQuad(float z) {
    ITextureObject* white = label->GetFeatureLabel().get()->parts[0].texture.get();
    ILabelRenderer q;
    q.CreateDefault();
    for (Vector4<float>& c : q.corners) c.z = z;
    q.texture = white;
    q.flags = ILabelRenderer::kDepthTest | ILabelRenderer::kOpaque;
    q.background = q.foreground = Vector4<float>(0, 1, 0, 1);
    gl->m_rasterizer->SetDepthMask(true);
    core::QuadRenderer::Render(&q);
  }
  void DrawPointAt(double x, double y) {
    client::PointLabeler labeler;
    labeler.SetCamera(camera);
    labeler.SetWidgetSize(kSize);
    BasePointLabel l;
    l.feature = label;
    l.position = AtPixel(x, y, kSize);
    // The layers' fader grows a label as it appears: it is measured once
    // fully present (offered again, a second later).
    for (double dt : {0.1, 1.0}) {
      labeler.AddLabel(l, true);
      labeler.Render(dt);
    }
  }
  Feature* label = nullptr;
};

TEST_F(LabelPixels, APointLabelIsCentredOnItsAnchor) {
  Red(AABR<float>(-8, -4, 8, 4), 0);
  DrawPointAt(40, 24);
  const Box b = RedBox();
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.cx(), 40, 0.5);
  EXPECT_NEAR(b.cy(), 24, 0.5);
  EXPECT_EQ(b.width(), 16);
  EXPECT_EQ(b.height(), 8);
}

TEST_F(LabelPixels, ALineLabelIsCentredOnItsSegmentAndRunsAlongIt) {
  Red(AABR<float>(-10, -3, 10, 3), 0);
  client::HingedLabeler labeler;
  labeler.SetCamera(camera);
  labeler.SetWidgetSize(kSize);
  const double k = 0.017453292519943295;
  polar_to_carthesian<double> ground;
  // Across the view's centre, from south-west to north-east.
  const Vector3<double> a = ground(-3 * k, -3 * k, 1.0), b = ground(3 * k, 3 * k, 1.0);
  for (double dt : {0.1, 1.0}) {  // measured fully present, as the point label
    labeler.AddLabel(a, b, label);
    labeler.Render(dt);
  }
  const Box box = RedBox();
  ASSERT_FALSE(box.empty());
  EXPECT_NEAR(box.cx(), 32, 1.0);
  EXPECT_NEAR(box.cy(), 32, 1.0);
  // Lit 7 pixels from the centre along the segment's direction on screen,
  // dark as far across it.
  const Vector3<double> pa = camera.Project(Vector4<double>(a, 1)), pb = camera.Project(Vector4<double>(b, 1));
  const Vector2<double> along = Vector2<double>(pb.x - pa.x, pb.y - pa.y).normalized();
  const auto red_at = [&](double u, double v) {
    unsigned char p[4] = {};
    glReadPixels(int(std::lround(box.cx() - 0.5 + u)), int(std::lround(box.cy() - 0.5 + v)), 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p);
    return p[0] > 128;
  };
  EXPECT_TRUE(red_at(7 * along.x, 7 * along.y)) << "along the segment";
  EXPECT_TRUE(red_at(-7 * along.x, -7 * along.y)) << "along the segment, backwards";
  EXPECT_FALSE(red_at(-7 * along.y, 7 * along.x)) << "across it";
  EXPECT_FALSE(red_at(7 * along.y, -7 * along.x)) << "across it, the other side";
}

TEST_F(LabelPixels, StyleBitOneTurnsTheDepthTestOff) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool shown;
  };
  const Case cases[] = {{"depth-tested: hidden behind the nearer quad", 0, false},
                        {"bit 1: drawn over it", LabelStyle::kNoDepthTest, true}};
  for (const Case& c : cases) {
    gl->m_viewport->Clear(true, true, false);
    Red(AABR<float>(-8, -4, 8, 4), c.flags);
    NearerQuad(-0.5f);
    DrawPointAt(32, 32);
    EXPECT_EQ(!RedBox().empty(), c.shown) << c.what;
  }
}

TEST_F(LabelPixels, LabelsFollowTheCameraTheyWereHanded) {
  // The planet pushes its camera's near plane out while labels draw; the
  // labeler keeps the camera's address, so its labels come nearer.
  client::PointLabeler labeler;
  labeler.SetCamera(camera);
  labeler.SetWidgetSize(kSize);
  BasePointLabel l;
  l.feature = label;
  l.position = AtPixel(32, 32, kSize);
  labeler.AddLabel(l, true);
  labeler.Render(0.1);
  float plain = 0;
  labeler.ForEachCurrent([&](const PointLabel& p) { plain = p.depth; });
  camera.ChangeNearMultiplier(1.1);
  labeler.AddLabel(l, true);
  labeler.Render(0.1);
  float pushed = 0;
  labeler.ForEachCurrent([&](const PointLabel& p) { pushed = p.depth; });
  EXPECT_LT(pushed, plain);
}

}  // namespace
