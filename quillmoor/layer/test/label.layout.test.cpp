// What the label filters and animators compute without drawing: the
// layout rectangle's anchor codes and size modes, atlas cells, cell indexes
// from numbers, the format check and the formatting limit, and the two
// animators' matrices, colours, depth test and texture windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interfaces/labeler.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/layer/filters/label.animators.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/filters/label.format.h"
#include "quillmoor/layer/filters/smart.rect.h"

namespace {

// Compares all four sides, so a rectangle whose min and max are swapped does not pass as the same
// area; the atlas cells below rely on that, as their min.y is the larger v.
void ExpectRect(const AABR<float>& r, float x0, float y0, float x1, float y1, const std::string& what) {
  EXPECT_NEAR(r.min.x, x0, 1e-4) << what;
  EXPECT_NEAR(r.min.y, y0, 1e-4) << what;
  EXPECT_NEAR(r.max.x, x1, 1e-4) << what;
  EXPECT_NEAR(r.max.y, y1, 1e-4) << what;
}

TEST(SmartRect, AnchorCodesPlaceTheRectangleAroundTheAnchorPoint) {
  VectorLayer::SmartRect r;
  r.Set(0, 2, 2, 3, 5, 10, 20);  // the smaller of value and content: 10 x 8
  r.content_width = 30;
  r.content_height = 8;
  // Codes 0 to 7 go round the anchor point. The offset (3, 5) pushes the 10 x 8 rectangle away
  // from the point on whichever side it lies and is dropped along a centred axis: code 0 gives x 3
  // to 13, code 4 mirrors it to -13 to -3, and code 3 centres x at -5 to 5.
  const float expected[10][4] = {
      {3, 5, 13, 13},   {3, -4, 13, 4},   {3, -13, 13, -5}, {-5, -13, 5, -5}, {-13, -13, -3, -5},
      {-13, -4, -3, 4}, {-13, 5, -3, 13}, {-5, 5, 5, 13},   {-5, -4, 5, 4},   {-5, -4, 5, 4},  // 8 and 9 centre
  };
  for (unsigned code = 0; code < 10; ++code) {
    r.anchor = code;
    const float* e = expected[code];
    ExpectRect(r.compute_rect(), e[0], e[1], e[2], e[3], "anchor " + std::to_string(code));
  }
}

TEST(SmartRect, SizeModesChooseFromValueAndContent) {
  VectorLayer::SmartRect r;  // anchor 8, both modes 1 after construction
  r.content_width = 30;
  r.content_height = 8;
  ExpectRect(r.compute_rect(), -15, -4, 15, 4, "construction settings: the content, centred");
  // By mode: the value, the content, the smaller of the two, the larger, and nothing. With value
  // 10 x 20 and content 30 x 8, mode 3 takes 30 from the content and 20 from the value, so each
  // axis is chosen by itself. Anchor 8 ignores the offset, which keeps the expected rectangles
  // symmetric.
  const float sizes[5][2] = {{10, 20}, {30, 8}, {10, 8}, {30, 20}, {0, 0}};
  for (unsigned mode = 0; mode < 5; ++mode) {
    r.Set(8, mode, mode, 3, 5, 10, 20);
    const float w = sizes[mode][0], h = sizes[mode][1];
    ExpectRect(r.compute_rect(), -w / 2, -h / 2, w / 2, h / 2, "size mode " + std::to_string(mode));
  }
}

TEST(ImageCells, AtlasCellsAndIndexesFromNumbers) {
  // In a grid of 4 by 2, index 5 is column 1, row 1: u 1/4 to 2/4, and v from 2/2 down to 1/2, the
  // larger v first.
  ExpectRect(LabelFilter::computeTC(4, 2, 0, 1, 8, 5), 0.25f, 1.0f, 0.5f, 0.5f, "index 5");
  ExpectRect(LabelFilter::computeTC(4, 2, 0, 1, 8, 13), 0.25f, 1.0f, 0.5f, 0.5f, "index 13 wraps");
  // The no-index value is not wrapped like 13, which would give cell 7. It takes cell 8, one past
  // the grid: column 0, row 2, so v lies between 1 and 1.5.
  ExpectRect(LabelFilter::computeTC(4, 2, 0, 1, 8, 0xffffffffu), 0.0f, 1.5f, 0.25f, 1.0f, "no index: cell 8");
  ExpectRect(LabelFilter::computeTC(0, 0, 0, 1, 0, 3), 0.0f, 1.0f, 1.0f, 0.0f, "zeros count as one");
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut off and -3 is raised to 0, while NaN, both infinities and 1e20 give the
  // no-index value 0xffffffff. 4294967294 is the last index below that value and must come through
  // exactly.
  struct Case {
    double number;
    uint32_t index;
  } cases[] = {{std::nan(""), 0xffffffffu}, {inf, 0xffffffffu},         {-inf, 0xffffffffu}, {-3, 0}, {7.9, 7},
               {1e20, 0xffffffffu},         {4294967294.0, 4294967294u}};
  for (const Case& c : cases) EXPECT_EQ(LabelFilter::CellIndexOf(c.number), c.index) << c.number;
}

TEST(LabelFormat, OnlyOneConversionOfTheFiltersKindIsAccepted) {
  // Kind 0 takes a string and kind 1 a double; kind 2 fits nothing. "%%" is not counted as a
  // conversion. A "*" is refused because it would read a further argument, and "%ls" and "%Lf"
  // because they expect another argument type. A precision of 1022 is the largest accepted.
  struct Case {
    const char* format;
    unsigned kind;
    bool fits;
  } cases[] = {
      {"%s", 0, true},     {"name: %s!", 0, true}, {"%-20.5s", 0, true},  {"100%% %s", 0, true},
      {"%g", 1, true},     {"%.2f km", 1, true},   {"%lf", 1, true},      {"%+08.3E", 1, true},
      {"%A", 1, true},     {"%s%s", 0, false},     {"%n", 0, false},      {"%hhn", 0, false},
      {"%*s", 0, false},   {"%*d", 0, false},      {"%.*s", 0, false},    {"%d", 0, false},
      {"%s", 1, false},    {"%g", 0, false},       {"%ls", 0, false},     {"%Lf", 1, false},
      {"plain", 0, false}, {"%", 0, false},        {"%s %", 0, false},    {"%s", 2, false},
      {"%g %g", 1, false}, {"%.1022f", 1, true},   {"%.1023f", 1, false}, {"%99999999999s", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VectorLayer::FormatFits(c.format, c.kind), c.fits) << "\"" << c.format << "\" kind " << c.kind;
}

TEST(LabelFormat, LongTextsAreCutTo1022Characters) {
  const std::string long_text(2000, 'x');
  EXPECT_EQ(VectorLayer::FormatTextArgument("%s", long_text.c_str()).size(), 1022u);
  // The limit counts the whole result, so the two letters of "dl" use up 2 of the 1,022
  // characters.
  const std::string key = VectorLayer::FormatTextArgument("dl%s", long_text.c_str());
  EXPECT_EQ(key.size(), 1022u);  // of the text 1,020 characters enter a key
  EXPECT_EQ(VectorLayer::FormatTextArgument("<%s>", "Oslo"), "<Oslo>");
  // 2.25 is exact in binary, so one decimal is a true tie and goes to the even digit: 2.2, not
  // 2.3.
  EXPECT_EQ(VectorLayer::FormatNumberArgument("%.1f km", 2.25), "2.2 km");
}

// A label quad as the labelers hand it over: the part's colours, depth test
// on, the identity transform.
ILabelRenderer Quad() {
  ILabelRenderer q;
  q.CreateDefault();
  q.flags = ILabelRenderer::kDepthTest;
  q.background = Vector4<float>(0.5f, 0.4f, 0.2f, 0.8f);
  q.foreground = Vector4<float>(1.0f, 1.0f, 1.0f, 0.6f);
  return q;
}

// The w of 1 lets the matrix's translation act on the point.
Vector4<float> Map(const ILabelRenderer& q, float x, float y) { return q.transform * Vector4<float>(x, y, 0, 1); }

TEST(LabelAnimators, FaderScalesFadesAndDarkens) {
  struct Case {
    // The scale rises from 0.6 to 1 with presence, so 0.5 gives 0.8, and highlight 1 lifts it to
    // 1.3. The foreground's alpha 0.6 is multiplied by presence, and the background's colour by 1
    // minus highlight.
    float presence, highlight;
    float scale, foreground_alpha, background_factor;
    bool depth_test;
  } cases[] = {
      {0, 0, 0.6f, 0.0f, 1.0f, true},
      {1, 0, 1.0f, 0.6f, 1.0f, true},
      {1, 1, 1.3f, 0.6f, 0.0f, false},
      {0.5f, 0, 0.8f, 0.3f, 1.0f, true},
  };
  LabelAnimator::Fader fader;
  VectorLayer::LabelStyle style;
  for (const Case& c : cases) {
    ILabelRenderer q = Quad();
    fader.Animate(&style, &q, c.presence, c.highlight, 3.0f);
    const Vector4<float> p = Map(q, 10, 20);
    EXPECT_NEAR(p.x, 10 * c.scale, 1e-5) << c.presence << ", " << c.highlight;
    EXPECT_NEAR(p.y, 20 * c.scale, 1e-5) << c.presence << ", " << c.highlight;
    EXPECT_NEAR(q.foreground.w, c.foreground_alpha, 1e-6);
    EXPECT_FLOAT_EQ(q.foreground.x, 1.0f);
    EXPECT_NEAR(q.background.x, 0.5f * c.background_factor, 1e-6);
    EXPECT_NEAR(q.background.z, 0.2f * c.background_factor, 1e-6);
    EXPECT_FLOAT_EQ(q.background.w, 0.8f);  // the background's alpha stays
    EXPECT_EQ((q.flags & ILabelRenderer::kDepthTest) != 0, c.depth_test) << c.presence << ", " << c.highlight;
  }
  // The pivot: an offset (3, 4) scales about (-3, -4), on top of the label's
  // own matrix (a translation here).
  fader.setOffset(nullptr, 3, 4);
  ILabelRenderer q = Quad();
  q.transform = Matrix44<float>::create_translate(Vector3<float>(100, 0, 0));
  fader.Animate(&style, &q, 0.5f, 0, 0);
  // (7, 6) lies 10 from the pivot on both axes, so 0.8 leaves 8: x = 8 - 3 + 100 = 105 and y = 8 -
  // 4 = 4. The label's translation must act after the scaling; the other way round x would be 85.
  const Vector4<float> pivot = Map(q, -3, -4), p = Map(q, 7, 6);
  EXPECT_NEAR(pivot.x, 97, 1e-4);
  EXPECT_NEAR(pivot.y, -4, 1e-4);
  EXPECT_NEAR(p.x, 100 + 0.8f * 10 - 3, 1e-4);
  EXPECT_NEAR(p.y, 0.8f * 10 - 4, 1e-4);
}

// Corners 0 and 2 are opposite ones, so the two fix the whole window.
void ExpectWindow(const ILabelRenderer& q, float u0, float v0, float u1, float v1, const char* what) {
  EXPECT_NEAR(q.texcoords[0].x, u0, 1e-3) << what;
  EXPECT_NEAR(q.texcoords[0].y, v0, 1e-3) << what;
  EXPECT_NEAR(q.texcoords[2].x, u1, 1e-3) << what;
  EXPECT_NEAR(q.texcoords[2].y, v1, 1e-3) << what;
}

TEST(LabelAnimators, MobilePansAWindowOfItsAspectAndScalesAboutThePivot) {
  LabelAnimator::Mobile mobile;
  VectorLayer::LabelStyle style;
  ILabelRenderer q = Quad();
  mobile.Animate(&style, &q, 1, 0, 0);
  // The window is 0.8 high and, for 3:4 on a square texture, 0.8 * 3/4 = 0.6 wide. At age 0 it
  // lies against the right end of u, 0.4 to 1, and in the middle of v.
  ExpectWindow(q, 0.4f, 0.9f, 1.0f, 0.1f, "aspect 1 at age 0");
  EXPECT_NEAR(Map(q, 10, 20).x, 10, 1e-5);  // fully present: scale 1
  EXPECT_FLOAT_EQ(q.foreground.w, 0.6f);
  // Landscape: the window 4:3, u 0.144 to 0.856; at a quarter turn along u
  // and none along v the window sits in the middle.
  style.aspect = 1.5f;
  mobile.setAnimationTime(nullptr, 1.0, 0.0);
  q = Quad();
  mobile.Animate(&style, &q, 1, 0, float(M_PI / 2));
  // The width is 0.8 * (4/3) / 1.5 = 0.711, which leaves (1 - 0.711) / 2 = 0.144 on either side.
  ExpectWindow(q, 0.1444f, 0.9f, 0.8556f, 0.1f, "aspect 1.5, centred");
  // Half present: scaled 0.8 about (-sx, 64) (portrait), alpha halved.
  style.aspect = 1.0f;
  mobile.setScaleOffset(nullptr, 1.0, 2.0, 0.0);
  q = Quad();
  mobile.Animate(&style, &q, 0.5f, 0, 0);
  // (8, 64) is 10 to the right of the pivot, so it lands at 8 - 2 = 6.
  const Vector4<float> pivot = Map(q, -2, 64), p = Map(q, 8, 64);
  EXPECT_NEAR(pivot.x, -2, 1e-4);
  EXPECT_NEAR(pivot.y, 64, 1e-4);
  EXPECT_NEAR(p.x, 0.8f * 10 - 2, 1e-4);
  EXPECT_NEAR(q.foreground.w, 0.3f, 1e-6);
  // Growth 0: neither scaled nor faded, still panning; highlight turns the
  // depth test off.
  mobile.setScaleOffset(nullptr, 0.0, 2.0, 0.0);
  mobile.setAnimationTime(nullptr, 0.2, 0.2);
  q = Quad();
  // Presence 0 would show any fading or shrinking at its strongest, and a highlight of 0.5 is
  // already enough to clear the depth test flag.
  mobile.Animate(&style, &q, 0.0f, 0.5f, 0);
  EXPECT_NEAR(Map(q, 10, 20).x, 10, 1e-5);
  EXPECT_FLOAT_EQ(q.foreground.w, 0.6f);
  EXPECT_EQ(q.flags & ILabelRenderer::kDepthTest, 0);
  ExpectWindow(q, 0.4f, 0.9f, 1.0f, 0.1f, "growth 0 still pans");
}

}  // namespace
