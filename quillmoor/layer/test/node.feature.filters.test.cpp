// The node filters (a fixed style; a style that follows the view's scale)
// and the feature filters (parity of the id; a comparison with a
// reference), as tables of inputs and the style or colour that comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "quillmoor/layer/filters/feature.filters.h"
#include "quillmoor/layer/filters/node.filters.h"
#include "quillmoor/layer/test/fake.feature.h"

namespace {

using layertest::FakeFeature;
using VectorLayer::NodeStyle;

// Every value here is non-zero, so a field that a filter leaves alone can be told from one it sets
// to 0. A size of 9 or a foreground of 0x12345678 after GetStyle means that the filter did not
// write it.
NodeStyle Row() {
  NodeStyle s;
  s.label_count = 7;
  s.rendering_mode = 2;
  s.size = 9.0f;
  s.foreground = 0x12345678u;
  return s;
}

TEST(NodeFilters, SimpleFollowsTheScaleWithItsConstructionSettings) {
  // NaN makes every ordered comparison false, so a range test written as "from <= x and x < to"
  // rejects it.
  const double nan = std::nan("");
  // Expected style for one scale. Size and colour share one fraction: at 15000 it is 0.5, giving
  // half of the thickest 5.0 and 127 (0x7f) in each colour byte. Once the scale leaves the display
  // range, just the label count and the rendering mode are cleared.
  struct Case {
    double metres_per_pixel;
    unsigned label_count, rendering_mode;
    float size;
    uint32_t foreground;
  } cases[] = {
      {15000, 0, 2, 2.5f, 0x7f7f7f7fu},   // halfway: 0.5 x 255 truncated; labels only up to 10
      {5, 7, 2, 5.0f, 0xffffffffu},       // near: labels kept, the thickest, colour 1
      {200000, 0, 0, 9.0f, 0x12345678u},  // beyond the display range: off, size and colour kept
      {nan, 0, 0, 9.0f, 0x12345678u},     // outside every range
      {20000, 0, 2, 0.0f, 0x00000000u},   // the far ends: colour 0, the thinnest
  };
  NodeFilter::Simple simple;
  for (const Case& c : cases) {
    // The row is refilled for each case because GetStyle may leave fields untouched; otherwise a
    // "kept" size or colour could be left over from the case before.
    NodeStyle s = Row();
    simple.GetStyle(c.metres_per_pixel, &s);
    EXPECT_EQ(s.label_count, c.label_count) << c.metres_per_pixel;
    EXPECT_EQ(s.rendering_mode, c.rendering_mode) << c.metres_per_pixel;
    EXPECT_FLOAT_EQ(s.size, c.size) << c.metres_per_pixel;
    EXPECT_EQ(s.foreground, c.foreground) << std::hex << s.foreground << " at " << c.metres_per_pixel;
  }
}

TEST(NodeFilters, DefaultThenSimpleInOneRowAndTheLowBitsOfEachSetter) {
  NodeFilter::Default fixed;
  fixed.setRenderingMode(nullptr, 6);  // the low 2 bits: 2
  // Bits above each field are dropped: 0x1203 leaves a factor of 3 and 0x5f0f0 leaves the 16-bit
  // pattern 0xf0f0.
  fixed.setStipple(nullptr, 0x1203, 0x5f0f0);
  fixed.setBgColor(nullptr, 0.6, 0.8, 1.0, 1.0);
  fixed.setFgColor(nullptr, 1, 0, 0, 1);
  fixed.setSize(nullptr, 1.25);
  // 0x104 is one bit wider than a byte, so the label count comes out as its low byte, 4.
  fixed.setLabelCount(nullptr, 0x104);
  fixed.setDepthOrder(nullptr, 5);
  fixed.setDepthTest(nullptr, 3);
  NodeFilter::Simple simple;
  NodeStyle s = Row();
  fixed.GetStyle(15000, &s);
  EXPECT_EQ(s.rendering_mode, 2u);
  EXPECT_EQ(s.stipple_factor, 3u);
  EXPECT_EQ(s.stipple_pattern, 0xf0f0u);
  EXPECT_EQ(s.label_count, 4u);
  EXPECT_EQ(s.depth_order, 1u);
  EXPECT_EQ(s.depth_test, 1u);
  EXPECT_EQ(s.background, 0xffffcc99u);  // 0.6 x 255 = 153 in single precision
  // Red sits in the lowest byte and alpha in the highest, so opaque red (1, 0, 0, 1) reads
  // 0xff0000ff.
  EXPECT_EQ(s.foreground, 0xff0000ffu);
  EXPECT_FLOAT_EQ(s.size, 1.25f);
  // Simple works on the row that Default has just filled. It replaces size, foreground and label
  // count, while stipple and background survive. The order matters: run the other way round,
  // Default would overwrite the values that depend on the scale.
  simple.GetStyle(15000, &s);
  EXPECT_EQ(s.rendering_mode, 2u);
  EXPECT_EQ(s.stipple_pattern, 0xf0f0u);
  EXPECT_EQ(s.background, 0xffffcc99u);
  EXPECT_FLOAT_EQ(s.size, 2.5f);
  EXPECT_EQ(s.foreground, 0x7f7f7f7fu);
  EXPECT_EQ(s.label_count, 0u);
}

TEST(FeatureFilters, OddEvenByTheFirstIdWordAndNothingWithoutAFeature) {
  FeatureFilter::OddEven odd_even;
  FakeFeature six(6), seven(7);
  EXPECT_EQ(odd_even.GetColor(&six), 0x4000ff00u);
  EXPECT_EQ(odd_even.GetColor(&seven), 0x400000ffu);
  EXPECT_EQ(odd_even.GetColor(nullptr), 0u);  // transparent: neither draped nor drawn
  EXPECT_EQ(odd_even.GetVersion(), 1u);
}

// The packed forms of the two colours set in Comparing, opaque green and opaque red. They have to
// change together with those setters.
constexpr uint32_t kTrue = 0xff00ff00u, kFalse = 0xff0000ffu;

// Builds a filter with its colours and condition but no reference value; the caller sets that
// before GetColor if the comparison needs one. Type and column matter for source 3, the numeric
// columns, and can stay 0 elsewhere.
std::unique_ptr<FeatureFilter::BinaryGeneric> Comparing(unsigned comparison, unsigned invert, unsigned source,
                                                        unsigned type = 0, unsigned column = 0) {
  auto f = std::make_unique<FeatureFilter::BinaryGeneric>();
  f->setColorTrue(nullptr, 0, 1, 0, 1);
  f->setColorFalse(nullptr, 1, 0, 0, 1);
  f->setCondition(nullptr, comparison, invert, source, type, column);
  return f;
}

TEST(FeatureFilters, BinaryGenericOverSourcesComparisonsAndInvert) {
  FakeFeature city(5, 10);
  // The explicit length 4 keeps the zero, since a string built from the bare literal would stop
  // before it.
  city.SetLabel(std::string("abc\0", 4));  // stored with its terminating zero
  city.SetNumber(3, 2.5);
  FakeFeature negative(0xfffffffeu, 0x80000000u);  // -2 and INT32_MIN read as signed
  // As a signed char 0x80 is -128 and sorts before 'a' (97); as unsigned it would be 128 and sort
  // after. The label has the same length as its reference "aaaa", so the bytes decide.
  negative.SetLabel(std::string("\x80\x41\x41\x41", 4));
  FakeFeature short_label(1, 0);
  // Length is compared before content: two-byte "zz" counts as less than three-byte "aaa",
  // although 'z' sorts after 'a'.
  short_label.SetLabel("zz");
  typedef std::function<void(FeatureFilter::BinaryGeneric&)> Ref;
  // Comparison codes are 0 always, 1 equal, 2 less, 3 less or equal. Sources are 0 id, 1 rank, 2
  // label, 3 column; column types are 0 i32, 1 i64, 2 f32, 3 f64. The i64 reference 2.9 is cut to
  // 2, so 2.5 is not less than it. As a float 2.5000001 rounds to 2.5 and compares equal, but as a
  // double it stays different.
  struct Case {
    const char* what;
    unsigned comparison, source, type, column;
    Ref reference;
    const IFeature* feature;
    // The outcome before inversion; the loop below derives the inverted expectation from it.
    bool holds;
  } cases[] = {
      {"id equal", 1, 0, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 5); }, &city, true},
      {"id not equal", 1, 0, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 6); }, &city, false},
      {"id less", 2, 0, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 6); }, &city, true},
      {"id less, equal", 2, 0, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 5); }, &city, false},
      {"id less or equal", 3, 0, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 5); }, &city, true},
      {"id signed", 2, 0, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 0); }, &negative, true},
      {"rank less", 2, 1, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 11); }, &city, true},
      {"rank less or equal", 3, 1, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 9); }, &city, false},
      {"rank signed", 2, 1, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 0); }, &negative, true},
      {"label with its zero", 1, 2, 0, 0, [](auto& f) { f.setReference_bin(nullptr, "abc", 4); }, &city, true},
      {"label without the zero", 1, 2, 0, 0, [](auto& f) { f.setReference_bin(nullptr, "abc", 3); }, &city, false},
      {"longer label not less", 3, 2, 0, 0, [](auto& f) { f.setReference_bin(nullptr, "abc", 3); }, &city, false},
      {"shorter label first", 2, 2, 0, 0, [](auto& f) { f.setReference_bin(nullptr, "aaa", 3); }, &short_label, true},
      {"bytes signed", 2, 2, 0, 0, [](auto& f) { f.setReference_bin(nullptr, "aaaa", 4); }, &negative, true},
      {"i32 column", 1, 3, 0, 3, [](auto& f) { f.setReference_i32(nullptr, 2); }, &city, false},
      {"i32 column le", 3, 3, 0, 3, [](auto& f) { f.setReference_i32(nullptr, 3); }, &city, true},
      {"i64 truncated", 2, 3, 1, 3, [](auto& f) { f.setReference_i64(nullptr, 2.9); }, &city, false},
      {"i64 less", 2, 3, 1, 3, [](auto& f) { f.setReference_i64(nullptr, 3.0); }, &city, true},
      {"f32 equal", 1, 3, 2, 3, [](auto& f) { f.setReference_f32(nullptr, 2.5); }, &city, true},
      {"f32 rounded", 1, 3, 2, 3, [](auto& f) { f.setReference_f32(nullptr, 2.5000001); }, &city, true},
      {"f64 unrounded", 1, 3, 3, 3, [](auto& f) { f.setReference_f64(nullptr, 2.5000001); }, &city, false},
      {"f64 less or equal", 3, 3, 3, 3, [](auto& f) { f.setReference_f64(nullptr, 2.5); }, &city, true},
      {"NaN equal", 1, 3, 3, 7, [](auto& f) { f.setReference_f64(nullptr, 0); }, &city, false},
      {"NaN less", 2, 3, 3, 7, [](auto& f) { f.setReference_f64(nullptr, 1e300); }, &city, false},
      {"NaN less or equal", 3, 3, 3, 7, [](auto& f) { f.setReference_f64(nullptr, 1e300); }, &city, false},
      {"no such source", 3, 5, 0, 0, [](auto& f) { f.setReference_i32(nullptr, 99); }, &city, false},
      {"always", 0, 0, 0, 0, [](auto&) {}, &city, true},
      {"always, no feature", 0, 0, 0, 0, [](auto&) {}, nullptr, true},
  };
  for (unsigned invert = 0; invert < 2; ++invert) {
    for (const Case& c : cases) {
      auto f = Comparing(c.comparison, invert, c.source, c.type, c.column);
      c.reference(*f);
      // Inversion flips the finished result, not the operator. NaN < 1e300 is false, so its
      // inverted form gives the true colour, and an inverted "always" gives the false one.
      const uint32_t expected = (c.holds != (invert != 0)) ? kTrue : kFalse;
      EXPECT_EQ(f->GetColor(c.feature), expected) << c.what << (invert ? " (inverted)" : "");
    }
  }
  // Without a feature any comparison but "always" gives the false colour,
  // inverted or not.
  EXPECT_EQ(Comparing(1, 0, 0)->GetColor(nullptr), kFalse);
  // The missing feature is settled before inversion; flipping a plain "false" here would have
  // given the true colour.
  EXPECT_EQ(Comparing(2, 1, 3)->GetColor(nullptr), kFalse);
}

// The version goes up by one per setter call that alters stored state, and repeating a call with
// equal values leaves it alone.
TEST(FeatureFilters, BinaryGenericCountsOnlyChangesInItsVersion) {
  FeatureFilter::BinaryGeneric f;
  EXPECT_EQ(f.GetVersion(), 0u);
  f.setColorTrue(nullptr, 1, 0, 0, 1);
  f.setColorTrue(nullptr, 1, 0, 0, 1);
  EXPECT_EQ(f.GetVersion(), 1u);
  f.setCondition(nullptr, 1, 1, 3, 1, 9);
  f.setCondition(nullptr, 1, 7, 3, 1, 9);  // invert is "not 0": the same field
  EXPECT_EQ(f.GetVersion(), 2u);
  f.setCondition(nullptr, 1, 1, 3, 1, 10);  // only the column differs
  EXPECT_EQ(f.GetVersion(), 3u);
  f.setReference_bin(nullptr, "abc", 3);
  f.setReference_bin(nullptr, "abc", 3);
  EXPECT_EQ(f.GetVersion(), 4u);
  // The first three bytes match the stored reference, so the length alone makes this a change.
  f.setReference_bin(nullptr, "abc", 4);
  EXPECT_EQ(f.GetVersion(), 5u);
  f.setReference_f64(nullptr, std::nan(""));
  // NaN never equals itself, so a plain != would count this repeat as a change and the version
  // would reach 7.
  f.setReference_f64(nullptr, std::nan(""));
  EXPECT_EQ(f.GetVersion(), 6u);
  f.setReference_i64(nullptr, 0.5);  // truncated to the 0 it holds
  EXPECT_EQ(f.GetVersion(), 6u);
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so the setter has to
// settle those values itself: NaN becomes 0 and the rest clamp to the int64 limits. Ordinary
// numbers are cut toward zero, -2.9 to -2. The last literal, 2^53 + 1, has no double of its own
// and is already 2^53 when passed.
TEST(FeatureFilters, ReferencesFromScriptsStayDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double number;
    int64_t stored;
  } cases[] = {{std::nan(""), 0},
               {inf, INT64_MAX},
               {-inf, INT64_MIN},
               {1e30, INT64_MAX},
               {-1e30, INT64_MIN},
               {-2.9, -2},
               {9007199254740993.0, 9007199254740992}};
  for (const Case& c : cases) {
    FeatureFilter::BinaryGeneric f;
    f.setReference_i64(nullptr, c.number);
    EXPECT_EQ(f.m_i64, c.stored) << c.number;
  }
  // A length beyond the script's text copies the text and its zero only
  // (the text sits alone in a block of its size, so reading on would show).
  std::unique_ptr<char[]> text(new char[4]);
  // Four bytes fill the block exactly: three letters and the zero that has to stop the copy.
  std::memcpy(text.get(), "abc", 4);
  FeatureFilter::BinaryGeneric f;
  f.setReference_bin(nullptr, text.get(), 1000);
  // ASSERT ends the test on a wrong length, because the memcmp that follows reads that many bytes
  // from the stored data.
  ASSERT_EQ(f.m_bytes.length, 4u);
  EXPECT_EQ(std::memcmp(f.m_bytes.data, "abc", 4), 0);
  // A length shorter than the text is taken as given: two bytes are stored, with no zero counted.
  f.setReference_bin(nullptr, text.get(), 2);
  ASSERT_EQ(f.m_bytes.length, 2u);
  EXPECT_EQ(std::memcmp(f.m_bytes.data, "ab", 2), 0);
  // A null text yields an empty reference whatever length is claimed, and the "ab" stored before
  // is dropped.
  f.setReference_bin(nullptr, nullptr, 5);
  EXPECT_EQ(f.m_bytes.length, 0u);
}

}  // namespace
