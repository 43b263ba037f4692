// The hinged labeler over real features, and the routine that draws every
// label: offers per frame, the horizon and view tests, the fade timeline,
// the label's frame along its segment, degenerate segments, and how the
// parts of one label follow the first.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/generic/math/polar.h"
#include "quillmoor/client/labeler/colour.h"
#include "quillmoor/client/labeler/hinged.labeler.h"
#include "quillmoor/client/labeler/render.label.h"
#include "quillmoor/client/test/labels.fixture.h"

namespace {

using client::HingedLabeler;
using VectorLayer::Feature;
using VectorLayer::LabelStyle;

// Every labeler here gets this size before it is expected to take a label.
// NoOffersBeforeTheWidgetSizeIsKnown shows what happens without it.
const Vector2<int> kSize(640, 640);

// The radius is 1.0, so these points lie on the globe's surface in units of earth radii. The
// angles come in degrees and are turned into radians for the conversion.
Vector3<double> Ground(double lon_degrees, double lat_degrees) {
  const double k = 0.017453292519943295;
  return polar_to_carthesian<double>()(lon_degrees * k, lat_degrees * k, 1.0);
}

// A labeler ready to take offers, and one feature whose retain count shows how many labels hold
// it. The base SetUp runs first, because the camera and Make come from there.
class HingedLabels : public labeltest::Labels {
 protected:
  void SetUp() override {
    Labels::SetUp();
    labeler.SetCamera(camera);
    labeler.SetWidgetSize(kSize);
    border = Make(1, "Border");
  }
  HingedLabeler labeler;
  Feature* border = nullptr;
};

TEST_F(HingedLabels, AtMostTheMaximumOfOffersPerFrame) {
  // The fixture holds references of its own, so the counts are compared with this starting value
  // and not with zero.
  const int held = border->retainCount();
  // The latitudes run from 0 to 2 degrees in steps of 0.02, so all 101 segments differ and none
  // can merge with another. The last one meets a full list and must not retain the feature.
  for (int i = 0; i < 101; ++i) labeler.AddLabel(Ground(-2, i * 0.02), Ground(2, i * 0.02), border);
  EXPECT_EQ(labeler.Offered().size(), 100u);
  EXPECT_EQ(border->retainCount(), held + 100);
  labeler.Render(0.1);
  // The next frame offers other segments: the 100 carried labels do not count.
  for (int i = 0; i < 101; ++i) labeler.AddLabel(Ground(-2, -i * 0.02 - 0.01), Ground(2, -i * 0.02 - 0.01), border);
  EXPECT_EQ(labeler.Offered().size(), 100u);
  labeler.Render(0.1);
  // The first hundred were not offered again but are still fading, so they stay beside the new
  // hundred, and each label holds one reference.
  EXPECT_EQ(labeler.Current().size(), 200u);
  EXPECT_EQ(border->retainCount(), held + 200);
}

TEST_F(HingedLabels, SegmentsTheCameraCannotSeeTakeNoReference) {
  struct Case {
    const char* what;
    Vector3<double> a, b;
  };
  // From 1.5 radii the horizon lies 48 degrees away; the view spans about 17.
  const Case cases[] = {
      {"one end behind the horizon (the segment is in view)", Ground(0, 0), Ground(80, 0)},
      {"both ends behind the horizon", Ground(100, 0), Ground(120, 0)},
      {"wholly outside the view", Ground(40, 0), Ground(42, 0)},
      {"no length", Ground(1, 1), Ground(1, 1)},
      {"on one line with the eye", Vector3<double>(0, 0, 1.0), Vector3<double>(0, 0, 1.1)},
  };
  const int held = border->retainCount();
  // With the eye at 1.5 radii the horizon angle is acos(1 / 1.5), about 48.2 degrees. The ends at
  // 80, 100 and 120 degrees are behind it, while 40 and 42 are in front, so that case can only be
  // refused by the view test. A refused offer leaves the list empty, so the cases need no reset
  // between them.
  for (const Case& c : cases) {
    labeler.AddLabel(c.a, c.b, border);
    EXPECT_EQ(labeler.Offered().size(), 0u) << c.what;
    EXPECT_EQ(border->retainCount(), held) << c.what;
  }
  // This segment is in view, so the missing feature is the only reason to refuse it.
  labeler.AddLabel(Ground(-1, 0), Ground(1, 0), nullptr);
  EXPECT_EQ(labeler.Offered().size(), 0u);
}

TEST_F(HingedLabels, NoOffersBeforeTheWidgetSizeIsKnown) {
  HingedLabeler fresh;
  fresh.SetCamera(camera);
  const int held = border->retainCount();
  fresh.AddLabel(Ground(-1, 0), Ground(1, 0), border);
  EXPECT_EQ(fresh.Offered().size(), 0u);
  EXPECT_EQ(border->retainCount(), held);
  fresh.SetWidgetSize(kSize);
  fresh.AddLabel(Ground(-1, 0), Ground(1, 0), border);
  ASSERT_EQ(fresh.Offered().size(), 1u);
  // An offer made once the size is set must carry a usable scale, neither infinite nor NaN.
  EXPECT_TRUE(std::isfinite(fresh.Offered()[0].scale));
}

// The fade moves by 3 per second. The frames give 0, then 0 + 3 * 0.1 = 0.3, then 0.3 - 3 * 0.05 =
// 0.15, then 0, where the label is dropped without being drawn and its reference is released. The
// turn to fading out shows one frame late, since the second frame still advances at the rate set
// by the first.
TEST_F(HingedLabels, FadeTimelineOfALabelOfferedOnce) {
  const int held = border->retainCount();
  labeler.AddLabel(Ground(-1, 0), Ground(1, 0), border);
  labeler.Render(0.1);
  ASSERT_EQ(animator->calls.size(), 1u);
  EXPECT_EQ(animator->calls[0].presence, 0.0f);  // drawn with fade 0 in its first frame
  labeler.Render(0.1);
  ASSERT_EQ(animator->calls.size(), 2u);
  EXPECT_FLOAT_EQ(animator->calls[1].presence, 0.3f);  // the old rate still applies
  EXPECT_TRUE(labeler.IsFading());
  labeler.Render(0.05);
  ASSERT_EQ(animator->calls.size(), 3u);
  EXPECT_FLOAT_EQ(animator->calls[2].presence, 0.15f);  // then -3 per second
  labeler.Render(0.05);
  EXPECT_EQ(animator->calls.size(), 3u);  // removed at 0
  EXPECT_EQ(labeler.Current().size(), 0u);
  EXPECT_EQ(border->retainCount(), held);
}

// An offer that matches a current label keeps that label alive and does not add another. The count
// therefore stays at one extra reference, and the fade climbs on through 0, 0.3 and 0.6 instead of
// starting again.
TEST_F(HingedLabels, OneSegmentOfferedInConsecutiveFramesIsOneLabel) {
  const int held = border->retainCount();
  for (int frame = 0; frame < 3; ++frame) {
    labeler.AddLabel(Ground(-1, 0), Ground(1, 0), border);
    labeler.Render(0.1);
  }
  ASSERT_EQ(labeler.Current().size(), 1u);
  EXPECT_EQ(border->retainCount(), held + 1);
  ASSERT_EQ(animator->calls.size(), 3u);
  EXPECT_FLOAT_EQ(animator->calls[1].presence, 0.3f);
  EXPECT_FLOAT_EQ(animator->calls[2].presence, 0.6f);
}

TEST_F(HingedLabels, ItsEndReleasesEveryLabel) {
  const int held = border->retainCount();
  // Made on the heap so that its destructor runs before the last check. It has to release both
  // lists: the label Render made current and the one still waiting as an offer.
  auto* owned = new HingedLabeler();
  owned->SetCamera(camera);
  owned->SetWidgetSize(kSize);
  owned->AddLabel(Ground(-1, 0), Ground(1, 0), border);
  owned->Render(0.1);  // one current
  owned->AddLabel(Ground(-1, 1), Ground(1, 1), border);  // one offered
  EXPECT_EQ(border->retainCount(), held + 2);
  delete owned;
  EXPECT_EQ(border->retainCount(), held);
}

// Where a label point lands in normalised device coordinates.
Vector3<double> Device(const Matrix44<float>& m, double u, double v) {
  // The label lies in its own plane z = 0, with u along the text and v up. Dividing by w turns the
  // clip coordinates into device coordinates.
  const Vector4<double> p = Matrix44<double>(m) * Vector4<double>(u, v, 0, 1);
  return Vector3<double>(p.x / p.w, p.y / p.w, p.z / p.w);
}

TEST_F(HingedLabels, TextRunsLeftToRightAndLeansAwayFromTheCentre) {
  const Vector3<double> west = Ground(-2, 1), east = Ground(2, -1);
  Matrix44<double> v = camera.m_projection * camera.m_view;
  // The inversion works in place, so it is done on a copy; v itself is still needed to project the
  // midpoint.
  Matrix44<double> v_inverse = v;
  v_inverse.inverse_general();
  for (bool west_first : {true, false}) {
    animator->calls.clear();
    // A new labeler for each order of the ends, so that no label is carried over and exactly one
    // draw is recorded.
    HingedLabeler one;
    one.SetCamera(camera);
    one.SetWidgetSize(kSize);
    if (west_first) {
      one.AddLabel(west, east, border);
    } else {
      one.AddLabel(east, west, border);
    }
    one.Render(0.1);
    ASSERT_EQ(animator->calls.size(), 1u);
    const Matrix44<float>& m = animator->calls[0].quad.transform;
    EXPECT_GT(Device(m, 10, 0).x, Device(m, 0, 0).x) << west_first;
    // Centred on the segment's midpoint.
    const Vector4<double> mid = v * Vector4<double>((west + east) * 0.5, 1);
    EXPECT_NEAR(Device(m, 0, 0).x, mid.x / mid.w, 1e-5);
    EXPECT_NEAR(Device(m, 0, 0).y, mid.y / mid.w, 1e-5);
    // The label's up axis in the globe frame leans away from the centre.
    const Matrix44<double> frame = v_inverse * Matrix44<double>(m);
    const Vector3<double> up(frame(0, 1), frame(1, 1), frame(2, 1));
    EXPECT_GT(up.dot(west.normalized()), 0) << west_first;
  }
}

// Red is in the lowest byte and alpha in the highest: 0x80402010 gives red 0x10 = 16, green 32,
// blue 64 and alpha 128, each times 0.003921569. Those four are powers of two, so the expected
// products add no rounding and can be compared exactly.
TEST(Colour, ConvertV4f) {
  struct Case {
    uint32_t packed;
    float r, g, b, a;
  };
  const Case cases[] = {
      {0xff0000ffu, 1, 0, 0, 1},
      {0xffffffffu, 1, 1, 1, 1},
      {0x00000000u, 0, 0, 0, 0},
      {0x80402010u, 16 * 0.003921569f, 32 * 0.003921569f, 64 * 0.003921569f, 128 * 0.003921569f},
  };
  for (const Case& c : cases) {
    const Vector4<float> v = colour::convert_v4f(c.packed);
    EXPECT_EQ(v.x, c.r) << std::hex << c.packed;
    EXPECT_EQ(v.y, c.g) << std::hex << c.packed;
    EXPECT_EQ(v.z, c.b) << std::hex << c.packed;
    EXPECT_EQ(v.w, c.a) << std::hex << c.packed;
  }
  EXPECT_EQ(colour::convert_v4f(255).x, 1.0f);  // exactly, in float
}

// Moves the quad it is given one unit right and halves its alphas.
class ShiftAnimator : public VectorLayer::ILabelAnimator {
 public:
  ShiftAnimator() : ILabelAnimator(0) {}
  void Animate(LabelStyle*, ILabelRenderer* quad, float, float, float) const override {
    // The quad is changed in place, which is how the first part's animation can reach the second
    // part.
    quad->transform(0, 3) += 1.0f;
    quad->background.w *= 0.5f;
    quad->foreground.w *= 0.5f;
  }
};

class TwoParts : public labeltest::Labels {
 protected:
  void SetUp() override {
    Labels::SetUp();
    // The filter is added twice to give the label two parts. Each animator serves one of them:
    // shift changes the first, and the recording animator sees only the second.
    layer->Release();
    layer->AddLabelFilter(filter.get());
    layer->AddLabelFilter(filter.get());
    layer->AddLabelAnimator(&shift);
    layer->AddLabelAnimator(animator.get());
    f = Make(1, "Two parts");
    ASSERT_TRUE(f->UpdateFeatureLabel());
    label = f->GetFeatureLabel().get();
    ASSERT_EQ(label->parts.size(), 2u);
    label->parts[0].style.background = 0xff000000u;  // opaque, so its animated alpha shows
    m.identity();
    // An offset in y, which the shift in x leaves alone, shows that m reaches the second quad in
    // every case.
    m(1, 3) = 0.25f;
  }
  void TearDown() override {
    layer->Release();  // before the animator on the stack goes
  }
  ShiftAnimator shift;
  Feature* f = nullptr;
  VectorLayer::AXLabel* label = nullptr;
  Matrix44<float> m;
};

TEST_F(TwoParts, TheSecondPartFollowsTheFirst) {
  struct Case {
    const char* what;
    uint32_t second_flags;
    bool first_textured;
    uint8_t renderer_flags;
    float matrix_x;        // where the second quad's transform puts the origin
    float alpha_factor;    // on the second part's own alphas
  };
  const Case cases[] = {
      {"follows the animated first part", 0, true, ILabelRenderer::kDepthTest, 1.0f, 0.5f},
      {"bit 0 keeps m", LabelStyle::kOwnTransform, true, ILabelRenderer::kDepthTest, 0.0f, 0.5f},
      {"bit 1 clears the depth test", LabelStyle::kNoDepthTest, true, 0, 1.0f, 0.5f},
      {"bit 4 sets the second flag", LabelStyle::kOpaque, true, ILabelRenderer::kDepthTest | ILabelRenderer::kOpaque,
       1.0f, 0.5f},
      {"a first part without texture: m and factors 1", 0, false, ILabelRenderer::kDepthTest, 0.0f, 1.0f},
  };
  // A second part takes over the first one's animated transform and its alpha factors separately:
  // bit 0 gives back m, with x at 0, but the alphas are still halved. The background alpha is then
  // 128 / 255 * 0.5, about 0.25, and the foreground's is 0.5.
  for (const Case& c : cases) {
    label->parts[1].style.flags = c.second_flags;
    label->parts[1].style.background = 0x80000000u;
    label->parts[1].style.foreground = 0xff00ff00u;
    // Without a texture the first part is not animated, so there is no shift or halving to follow.
    if (!c.first_textured) label->parts[0].texture = managed_object_accessor<TextureX>();
    animator->calls.clear();
    // Age, presence and highlight get three different values, so that a mix-up between them would
    // show in the recorded call.
    client::RenderLabel(*label, m, 2.0f, 0.75f, 0.25f);
    ASSERT_EQ(animator->calls.size(), 1u) << c.what;
    const layertest::FadeAnimator::Call& call = animator->calls[0];
    EXPECT_EQ(call.quad.flags, c.renderer_flags) << c.what;
    EXPECT_EQ(call.quad.transform(0, 3), c.matrix_x) << c.what;
    EXPECT_EQ(call.quad.transform(1, 3), 0.25f) << c.what;
    EXPECT_FLOAT_EQ(call.quad.background.w, 128 * 0.003921569f * c.alpha_factor) << c.what;
    EXPECT_FLOAT_EQ(call.quad.foreground.w, c.alpha_factor) << c.what;
    EXPECT_FLOAT_EQ(call.quad.foreground.y, 1.0f) << c.what;
    EXPECT_EQ(call.presence, 0.75f);
    EXPECT_EQ(call.highlight, 0.25f);
    EXPECT_EQ(call.age, 2.0f);
    ASSERT_TRUE(f->UpdateFeatureLabel());  // a part without texture is made again
  }
  // The second part is drawn relative to the first, so an empty list has to be handled before any
  // part is read.
  label->parts.clear();
  animator->calls.clear();
  client::RenderLabel(*label, m, 0, 1, 0);  // no parts: nothing
  EXPECT_TRUE(animator->calls.empty());
}

}  // namespace
