// Opening a label with a finger: the globe controller over the real point
// labeler, whose label is a real layer feature fully shown under the press.
// A short release or a long hold opens it when its layer is one of the
// application's labelled ones; a quick tap, a wandering finger, another
// layer or a layer already let go open nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/system/clock.h"
#include "framework/framework/framework.capi.h"
#include "framework/pinwheel/shell/globe.controller.h"
#include "framework/pinwheel/shell/test/memory.avatar.h"
#include "quillmoor/client/labeler/point.labeler.h"
#include "quillmoor/client/test/labels.fixture.h"

namespace {

using VectorLayer::Feature;
using VectorLayer::LabelStyle;

const Vector2<int> kSize(320, 460);
// The label's anchor, widget pixels with y up; the finger's y runs down.
const Vector2<int> kAt(160, 230);
const char kText[] = "Denver";

class ShellLabelOpening : public labeltest::Labels {
 protected:
  void SetUp() override {
    qmInit();
    qmInitCore();
    qmInitFramework();
    Labels::SetUp();
    core::Clock::Set(1000000000000ull);
    camera = labeltest::LookingDown(-105, 40, 1.5, double(kSize.x) / kSize.y);
    labeler.SetCamera(camera);
    labeler.SetWidgetSize(kSize);
    api = std::make_unique<QmApi>();
    input = std::make_unique<QmInputManager>(api.get());
    widget = std::make_unique<QuillmoorWidget>(api.get(), input.get(), AABR<int>(0, 0, kSize.x, kSize.y));
    widget->SetAvatar(&avatar);
    widget->SetLabeler(&labeler);
    feature = Make(1, kText);
    Shape(feature, AABR<float>(-20, -8, 20, 8), LabelStyle::kOverlap | LabelStyle::kPointer);
    anchor = AtPixel(kAt.x, kAt.y, kSize);
  }
  void TearDown() override {
    widget.reset();
    Labels::TearDown();
  }

  // One frame: the controller's update, then the label offered and placed
  // as the planet's frame does.
  void Tick(double seconds) {
    core::Clock::Advance(static_cast<uint64_t>(std::llround(seconds * 1e6)));
    widget->OnUpdate(0);
    BasePointLabel l;
    l.key1 = 1;
    l.feature = feature;
    l.position = anchor;
    labeler.AddLabel(l, true);
    labeler.Render(seconds);
  }
  // Frames of 0.04 s (the last one shorter) over that time.
  void Hold(double seconds) {
    for (; seconds > 1e-9; seconds -= 0.04) Tick(std::min(0.04, seconds));
  }
  // The label faded in with the pointer on it, as under a resting finger.
  void ShowUnderPointer() {
    labeler.SetPointer(kAt);
    for (int i = 0; i < 40 && !labeler.GetLabel(Vector2<int>(0, 0)); ++i) Tick(0.04);
    ASSERT_NE(labeler.GetLabel(Vector2<int>(0, 0)), nullptr) << "the label never showed";
  }
  static _tag_QmMouseData Finger(int x, int y) {
    _tag_QmMouseData t;
    t.x = x;
    t.y = kSize.y - y;
    return t;
  }
  std::string Opened() {
    std::vector<uint8_t>& bytes = widget->PendingLabel();
    std::string s(bytes.begin(), bytes.end());
    bytes.clear();
    return s;
  }

  client::PointLabeler labeler;
  shelltest::MemoryAvatar avatar;
  std::unique_ptr<QmApi> api;
  std::unique_ptr<QmInputManager> input;
  std::unique_ptr<QuillmoorWidget> widget;
  Feature* feature = nullptr;
  Vector3<double> anchor;
};

const std::string kOpened(kText, sizeof kText);  // the label's bytes with their NUL

TEST_F(ShellLabelOpening, ReleaseOpensOnlyTheApplicationsLabelledLayersAfterAShortPress) {
  struct Case {
    const char* url;
    double press;  // seconds from press to release
    int wander;    // pixels the finger moves right while down
    std::string opened;
  };
  const Case cases[] = {
      {"ppl", 0.2, 0, kOpened},
      {"layer_550.points", 0.2, 0, kOpened},
      {"borders", 0.2, 0, ""},
      {"ppl", 0.1, 0, ""},         // a tap, not a press
      {"ppl", 0.2, 20, kOpened},   // still the press: the label lies within reach
      {"ppl", 0.2, 21, ""},        // a drag: the pointer is parked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.url << ", " << c.press << " s, " << c.wander << " px");
    layer->url = c.url;
    layer->has_url = true;
    ShowUnderPointer();
    widget->TouchesBegan(1, Finger(kAt.x, kAt.y));
    if (c.wander) {
      widget->TouchesMoved(1, Finger(kAt.x + c.wander, kAt.y));
      // Back over the label: a finger that left stays a drag.
      widget->TouchesMoved(1, Finger(kAt.x, kAt.y));
    }
    Hold(c.press);
    widget->TouchesEnded(1, Finger(kAt.x, kAt.y));
    EXPECT_EQ(Opened(), c.opened);
    Hold(0.4);
  }
}

TEST_F(ShellLabelOpening, AHeldFingerOpensOnceAfterASecondUnlessItWandered) {
  layer->url = "ppl";
  layer->has_url = true;
  ShowUnderPointer();
  widget->TouchesBegan(1, Finger(kAt.x, kAt.y));
  Hold(0.96);
  EXPECT_EQ(Opened(), "");
  Tick(0.04);
  EXPECT_EQ(Opened(), kOpened);
  Hold(0.5);
  widget->TouchesEnded(1, Finger(kAt.x, kAt.y));
  EXPECT_EQ(Opened(), "") << "opened a second time";

  // 0.9 s, then a drag: nothing at the second mark nor on release.
  ShowUnderPointer();
  widget->TouchesBegan(1, Finger(kAt.x, kAt.y));
  Hold(0.9);
  widget->TouchesMoved(1, Finger(kAt.x + 21, kAt.y));
  Hold(0.3);
  widget->TouchesEnded(1, Finger(kAt.x + 21, kAt.y));
  EXPECT_EQ(Opened(), "");
}

TEST_F(ShellLabelOpening, ALabelWhoseLayerWasLetGoOpensNothing) {
  layer->url = "ppl";
  layer->has_url = true;
  ShowUnderPointer();
  widget->TouchesBegan(1, Finger(kAt.x, kAt.y));
  Hold(0.2);
  // The layer lets its features go; the label still holds this one.
  layer->Release();
  ASSERT_NE(labeler.GetLabel(Vector2<int>(0, 0)), nullptr);
  widget->TouchesEnded(1, Finger(kAt.x, kAt.y));
  EXPECT_EQ(Opened(), "");
}

}  // namespace
