// The point labeler over real features: placement in key order without
// overlap, the pointer, fading, the queries, and the references labels hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "framework/generic/math/polar.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/test/labels.fixture.h"

namespace {

using client::PointLabeler;
using VectorLayer::Feature;
using VectorLayer::LabelStyle;

constexpr uint32_t kBoth = LabelStyle::kOverlap | LabelStyle::kPointer;
const Vector2<int> kSize(640, 640);

class PointLabels : public labeltest::Labels {
 protected:
  void SetUp() override {
    Labels::SetUp();
    labeler.SetCamera(camera);
    labeler.SetWidgetSize(kSize);
  }
  // A feature with a 40 x 16 pixel rectangle (or `rect`) anchored at the
  // pixel, offered with that first key.
  Feature* At(unsigned n, double x, double y, AABR<float> rect = AABR<float>(-20, -8, 20, 8),
              uint32_t flags = kBoth) {
    Feature* f = Make(n, "label " + std::to_string(n));
    Shape(f, rect, flags);
    anchors[f] = AtPixel(x, y, kSize);
    return f;
  }
  void Offer(Feature* f, uint32_t key) {
    BasePointLabel l;
    l.key1 = key;
    l.feature = f;
    l.position = anchors[f];
    labeler.AddLabel(l, true);
  }
  bool Shown(Feature* f) {
    // FindNearestPoint at the anchor answers the current label there.
    const Vector3<double> p = carthesian_to_polar<double>()(anchors[f]);
    const PointLabel* l = labeler.FindNearestPoint(Vector2<double>(p.x, p.y));
    return l && l->feature == f;
  }

  PointLabeler labeler;
  std::map<Feature*, Vector3<double>> anchors;
};

TEST_F(PointLabels, EdgeCases) {
  struct Case {
    const char* what;
    double second_x;        // the second label's anchor pixel (first at 400)
    float second_min_x;     // its rectangle's left edge
    bool second_placed;
  };
  // Rectangles 40 wide: the first covers 380..420.
  const Case cases[] = {
      {"edge to edge", 440, -20, true},
      {"apart", 500, -20, true},
      {"overlapping by a pixel", 439, -20, false},
      {"overlapping by a fraction", 440, -20.001f, false},
      {"the same place", 400, -20, false},
  };
  unsigned n = 0;
  for (const Case& c : cases) {
    Feature* first = At(++n, 400, 320);
    Feature* second = At(++n, c.second_x, 320, AABR<float>(c.second_min_x, -8, 20, 8));
    const int held = second->retainCount();
    Offer(second, 2);  // offered first, placed second: key order decides
    Offer(first, 1);
    labeler.ComputeNewLabels();
    labeler.UpdateCurrentLabels(0.1);
    EXPECT_TRUE(Shown(first)) << c.what;
    EXPECT_EQ(Shown(second), c.second_placed) << c.what;
    // A dropped label keeps no reference.
    EXPECT_EQ(second->retainCount(), held + (c.second_placed ? 1 : 0)) << c.what;
    for (int i = 0; i < 10; ++i) labeler.Render(0.1);  // both fade out and go
    EXPECT_EQ(labeler.CurrentCount(), 0u) << c.what;
  }
}

TEST_F(PointLabels, PointerHitsWithinTenPixelsInclusive) {
  struct Case {
    const char* what;
    Vector2<int> pointer;
    float max_x;  // the rectangle's right edge
    uint32_t flags;
    bool hovered;
  };
  // The anchor at (400, 320); the rectangle runs to max_x right of it.
  const Case cases[] = {
      {"10 pixels right of the edge", {430, 320}, 20, kBoth, true},
      {"10.001 pixels right", {430, 320}, 19.999f, kBoth, false},
      {"10 pixels above", {400, 338}, 20, kBoth, true},
      {"11 pixels above", {400, 339}, 20, kBoth, false},
      {"inside without the pointer flag", {400, 320}, 20, LabelStyle::kOverlap, false},
      {"parked far outside", {10000, 10000}, 20, kBoth, false},
  };
  unsigned n = 0;
  for (const Case& c : cases) {
    Feature* f = At(++n, 400, 320, AABR<float>(-20, -8, c.max_x, 8), c.flags);
    labeler.SetPointer(c.pointer);
    for (int i = 0; i < 7; ++i) {
      Offer(f, 1);
      labeler.Render(0.1);
    }
    const PointLabel* hovered = labeler.GetLabel(Vector2<int>(0, 0));
    EXPECT_EQ(hovered != nullptr, c.hovered) << c.what;
    for (int i = 0; i < 10; ++i) labeler.Render(0.1);
    EXPECT_EQ(labeler.CurrentCount(), 0u) << c.what;
  }
}

TEST_F(PointLabels, GetLabelAnswersOnlyOnceFullyShown) {
  Feature* f = At(1, 400, 320);
  labeler.SetPointer(Vector2<int>(400, 320));
  for (int frame = 1; frame <= 7; ++frame) {
    Offer(f, 1);
    labeler.Render(0.1);
    // Fade 0.15 per frame: 1 from the seventh on.
    EXPECT_EQ(labeler.GetLabel(Vector2<int>(0, 0)) != nullptr, frame == 7) << frame;
  }
  // No longer offered: it fades out at once and is no longer the answer.
  labeler.Render(0.1);
  EXPECT_EQ(labeler.GetLabel(Vector2<int>(0, 0)), nullptr);
}

TEST_F(PointLabels, ALabelNoLongerOfferedIsGoneWithinTwoThirdsOfASecond) {
  Feature* f = At(1, 400, 320);
  const int held = f->retainCount();
  for (int i = 0; i < 10; ++i) {
    Offer(f, 1);
    labeler.Render(0.1);
  }
  ASSERT_EQ(labeler.CurrentCount(), 1u);
  EXPECT_EQ(f->retainCount(), held + 1);
  for (int i = 0; i < 3; ++i) labeler.Render(1.0 / 6);
  EXPECT_EQ(labeler.CurrentCount(), 1u);
  labeler.Render(1.0 / 6);
  EXPECT_EQ(labeler.CurrentCount(), 0u);
  EXPECT_EQ(f->retainCount(), held);
  EXPECT_FALSE(labeler.IsFading());
}

TEST_F(PointLabels, AFrameOfNoDurationKeepsItsNewLabels) {
  Feature* f = At(1, 400, 320);
  Offer(f, 1);
  labeler.Render(0.0);  // placed with fade 0, still fading in
  EXPECT_EQ(labeler.CurrentCount(), 1u);
  EXPECT_TRUE(labeler.IsFading());
  Offer(f, 1);
  labeler.Render(0.1);
  EXPECT_TRUE(Shown(f));
}

// Each current label carries its anchor's projection by the camera as it is
// when the fades advance, whether the label was just placed, placed again or
// is fading out, and also when the camera moved after the placement.
TEST_F(PointLabels, CurrentLabelsAreProjectedByTheCameraOfTheFade) {
  Feature* a = At(1, 100, 320);
  Feature* b = At(2, 250, 320);
  Feature* c = At(3, 400, 320);
  Feature* d = At(4, 550, 320);
  auto expect_projected = [&](const char* frame, size_t count) {
    size_t n = 0;
    labeler.ForEachCurrent([&](const PointLabel& l) {
      const Vector3<double> s = camera.Project(Vector4<double>(l.position, 1));
      EXPECT_EQ(l.screen_x, static_cast<float>(s.x)) << frame << ", label " << l.key1;
      EXPECT_EQ(l.screen_y, static_cast<float>(s.y)) << frame << ", label " << l.key1;
      EXPECT_EQ(l.depth, static_cast<float>(s.z)) << frame << ", label " << l.key1;
      ++n;
    });
    EXPECT_EQ(n, count) << frame;
  };
  Offer(a, 1);
  Offer(b, 2);
  Offer(c, 3);
  labeler.ComputeNewLabels();
  labeler.UpdateCurrentLabels(0.3);
  expect_projected("a, b, c new", 3);
  // a fades out, b and c are placed again, d anew; the camera turns between
  // the placement and the fades.
  Offer(b, 2);
  Offer(c, 3);
  Offer(d, 4);
  labeler.ComputeNewLabels();
  camera = labeltest::LookingDown(3, 2, 1.6);
  labeler.UpdateCurrentLabels(0.1);
  expect_projected("camera moved after the placement", 4);
  // a and b placed again, c and d fading out, under a camera that moved
  // before the frame and stays still through it.
  camera = labeltest::LookingDown(-2, 1, 1.55);
  Offer(a, 1);
  Offer(b, 2);
  labeler.ComputeNewLabels();
  labeler.UpdateCurrentLabels(0.05);
  expect_projected("camera still through the frame", 4);
}

TEST_F(PointLabels, TheHoveredLabelIsDrawnLast) {
  Feature* a = At(1, 200, 320);
  Feature* b = At(2, 400, 320);
  Feature* c = At(3, 600, 320);
  labeler.SetPointer(Vector2<int>(600, 320));  // on the last in key order, which is drawn first
  Offer(a, 1);
  Offer(b, 2);
  Offer(c, 3);
  labeler.Render(0.1);
  animator->calls.clear();
  Offer(a, 1);
  Offer(b, 2);
  Offer(c, 3);
  labeler.Render(0.1);
  ASSERT_EQ(animator->calls.size(), 3u);
  // Last to first, the hovered one held back: b, a, then c.
  EXPECT_EQ(animator->calls[0].highlight, 0.0f);
  EXPECT_EQ(animator->calls[1].highlight, 0.0f);
  EXPECT_GT(animator->calls[2].highlight, 0.0f);
  EXPECT_NEAR(animator->calls[2].quad.transform(0, 3), 600.0 / 320 - 1, 1e-5);
}

TEST_F(PointLabels, FindNearestPoint) {
  EXPECT_EQ(labeler.FindNearestPoint(Vector2<double>(0, 0)), nullptr);
  // Three labels at ground points; two at the same distance from the query.
  polar_to_carthesian<double> ground;
  const double d = 0.01;
  Feature* west = Make(1, "west");
  Feature* east = Make(2, "east");
  Feature* far = Make(3, "far");
  for (Feature* f : {west, east, far}) Shape(f, AABR<float>(-1, -1, 1, 1), LabelStyle::kPointer);
  BasePointLabel l;
  l.feature = west, l.key1 = 2, l.position = ground(-d, 0, 1.0);
  labeler.AddLabel(l, true);
  l.feature = east, l.key1 = 1, l.position = ground(d, 0, 1.0);
  labeler.AddLabel(l, true);
  l.feature = far, l.key1 = 3, l.position = ground(0.2, 0.2, 1.0);
  labeler.AddLabel(l, true);
  labeler.Render(0.1);
  ASSERT_EQ(labeler.CurrentCount(), 3u);
  EXPECT_EQ(labeler.FindNearestPoint(Vector2<double>(0.19, 0.2))->feature, far);
  EXPECT_EQ(labeler.FindNearestPoint(Vector2<double>(-0.005, 0))->feature, west);
  // Equal distances: the first in key order.
  EXPECT_EQ(labeler.FindNearestPoint(Vector2<double>(0, 0))->feature, east);
}

TEST_F(PointLabels, HorizonAndViewDecideUnlessForced) {
  Feature* f = Make(1, "somewhere");
  polar_to_carthesian<double> ground;
  struct Case {
    const char* what;
    double lon, lat;
    bool force, taken;
  };
  const Case cases[] = {
      {"under the camera", 0, 0, false, true},
      {"beyond the horizon", 3.0, 0, false, false},
      {"beyond the horizon, forced", 3.0, 0, true, true},
      {"on the near side, outside the view", 0.9, 0, false, false},
  };
  for (const Case& c : cases) {
    BasePointLabel l;
    l.feature = f;
    l.position = ground(c.lon, c.lat, 1.0);
    const int before = f->retainCount();
    EXPECT_EQ(labeler.AddLabel(l, c.force), c.taken) << c.what;
    EXPECT_EQ(f->retainCount(), before + (c.taken ? 1 : 0)) << c.what;
    labeler.Render(0.1);
    for (int i = 0; i < 10; ++i) labeler.Render(0.1);
  }
  BasePointLabel none;
  EXPECT_FALSE(labeler.AddLabel(none, true));
}

TEST_F(PointLabels, ReferencesBalanceOverAThousandFrames) {
  std::mt19937 random(29);
  std::vector<Feature*> features;
  for (unsigned i = 0; i < 40; ++i) {
    // Every fifth has no text: its label is never ready.
    Feature* f = Make(i, i % 5 == 4 ? std::string() : "town " + std::to_string(i));
    Watch(f);
    features.push_back(f);
  }
  polar_to_carthesian<double> ground;
  std::uniform_real_distribution<double> spot(-0.3, 0.3);
  std::vector<Vector3<double>> places;
  for (size_t i = 0; i < features.size(); ++i) places.push_back(ground(spot(random), spot(random), 1.0));
  auto* owned = new PointLabeler();
  owned->SetWidgetSize(kSize);
  for (int frame = 0; frame < 1000; ++frame) {
    camera = labeltest::LookingDown(spot(random) * 20, spot(random) * 20, 1.2 + (frame % 7) * 0.1);
    owned->SetCamera(camera);
    owned->SetPointer(Vector2<int>(random() % 640, random() % 640));
    for (size_t i = 0; i < features.size(); ++i) {
      if (random() % 3 == 0) continue;
      BasePointLabel l;
      l.key1 = static_cast<uint32_t>(i);
      l.feature = features[i];
      l.position = places[i];
      owned->AddLabel(l, random() % 2 == 0);
      if (random() % 4 == 0) owned->AddLabel(l, true);  // offered twice in one frame
    }
    owned->Render(frame % 50 == 0 ? 0.0 : 1.0 / (10 + random() % 50));
  }
  delete owned;  // as the planet does when it goes
  for (Feature* f : features) EXPECT_EQ(f->retainCount(), 1) << "the layer's reference only";
  layer->Release();
  EXPECT_EQ(Destroyed(), 40);
}

// The layers offer in key order as a rule; offers in any other order, with
// second offers anywhere in the frame, must place and fade exactly as the
// same offers made once each in key order.
TEST_F(PointLabels, OffersInAnyOrderPlaceAsInKeyOrder) {
  std::mt19937 random(34);
  std::uniform_real_distribution<double> pixel(40, 600);
  std::vector<Feature*> features;
  // Fewer features than the label pool's slots, so every label keeps the
  // rectangle given here.
  for (unsigned i = 0; i < 30; ++i) features.push_back(At(i, pixel(random), pixel(random)));
  auto in_order_owned = std::make_unique<PointLabeler>(), shuffled_owned = std::make_unique<PointLabeler>();
  PointLabeler &in_order = *in_order_owned, &shuffled = *shuffled_owned;
  for (PointLabeler* l : {&in_order, &shuffled}) {
    l->SetCamera(camera);
    l->SetWidgetSize(kSize);
  }
  for (int frame = 0; frame < 40; ++frame) {
    // Two offers per feature under different keys, one of them only now and
    // then, so labels come and go.
    std::vector<BasePointLabel> offers;
    for (size_t i = 0; i < features.size(); ++i) {
      for (uint32_t second : {0u, 1u}) {
        if (second && random() % 3) continue;
        BasePointLabel l;
        l.key1 = static_cast<uint32_t>(i % 7);
        l.key2 = static_cast<uint32_t>(i) * 2 + second;
        l.feature = features[i];
        l.position = anchors[features[i]];
        offers.push_back(l);
      }
    }
    std::sort(offers.begin(), offers.end(), [](const BasePointLabel& a, const BasePointLabel& b) {
      return a.key1 != b.key1 ? a.key1 < b.key1 : a.key2 < b.key2;
    });
    for (BasePointLabel& l : offers) ASSERT_TRUE(in_order.AddLabel(l, true));
    std::vector<BasePointLabel> mixed = offers;
    std::shuffle(mixed.begin(), mixed.end(), random);
    for (size_t i = 0; i < mixed.size(); ++i) {
      ASSERT_TRUE(shuffled.AddLabel(mixed[i], true)) << frame << ": first offer " << i;
      // Now and then a second offer of a label offered earlier this frame.
      BasePointLabel again = mixed[random() % (i + 1)];
      if (random() % 4 == 0) {
        ASSERT_FALSE(shuffled.AddLabel(again, true)) << frame << ": second offer";
      }
    }
    for (PointLabeler* l : {&in_order, &shuffled}) {
      l->ComputeNewLabels();
      l->UpdateCurrentLabels(frame % 9 == 0 ? 0.0 : 0.1);
    }
    std::vector<PointLabel> a, b;
    in_order.ForEachCurrent([&](const PointLabel& l) { a.push_back(l); });
    shuffled.ForEachCurrent([&](const PointLabel& l) { b.push_back(l); });
    ASSERT_EQ(a.size(), b.size()) << frame;
    ASSERT_GT(a.size(), 3u) << frame;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].key1 == b[i].key1 && a[i].key2 == b[i].key2 && a[i].feature == b[i].feature &&
                  a[i].fade == b[i].fade && a[i].fade_rate == b[i].fade_rate)
          << frame << ": label " << i;
    }
    ASSERT_FALSE(HasFailure());
  }
  in_order_owned.reset();
  shuffled_owned.reset();
  for (Feature* f : features) EXPECT_EQ(f->retainCount(), 1) << "refused offers took no reference";
}

TEST_F(PointLabels, BadLabelTextNeitherCrashesNorLeaks) {
  std::string invalid = "\xff\xfe\xc3(\xed\xa0\x80 bad";
  const std::string cases[] = {std::string(), std::string(2000, 'w'), invalid};
  unsigned n = 0;
  for (const std::string& text : cases) {
    Feature* f = Make(++n, text);
    Watch(f);
    BasePointLabel l;
    l.feature = f;
    l.position = AtPixel(320, 320, kSize);
    labeler.AddLabel(l, true);
    labeler.Render(0.1);
    // The empty text has no texture but nothing pending: it is placed and
    // draws nothing.
    EXPECT_EQ(labeler.CurrentCount(), 1u) << text.size();
    for (int i = 0; i < 10; ++i) labeler.Render(0.1);
    EXPECT_EQ(f->retainCount(), 1) << text.size();
  }
  layer->Release();
  EXPECT_EQ(Destroyed(), 3);
}

}  // namespace
