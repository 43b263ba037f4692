// The widget tree: layout, resize springs, the update pass, the enabled
// latch, text scrolling and the lists.
#include "framework/framework/window/widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/string/text.buffer.h"
#include "framework/framework/test/api.driver.h"
#include "framework/framework/window/window.linux.h"

namespace {

// A window whose widget rectangle is the surface size; a root of 320 x 480.
class WidgetTreeTest : public ::testing::Test {
 protected:
  // The surface size is set before the window is created, because the root widget takes its
  // rectangle from it. The static Api starts the core once for the whole run, and the counter
  // gives each test's window its own name.
  void SetUp() override {
    static apitest::Api api;  // the core is up (resource manager, events)
    static int n = 0;
    Resize(320, 480);
    window = new window::Window();
    window->Create(("tree" + std::to_string(n++)).c_str(), "", 320, 480, 24, 0, 24, 8, false, handle::Handle());
    root = static_cast<Widget*>(window->GetWidget());
  }
  static void Resize(int w, int h) {
    global::opengl_surf_size[0] = w;
    global::opengl_surf_size[1] = h;
  }
  // CreateChild hands back the existing widget when the name is taken, so a test that wants a
  // fresh one needs an unused name.
  Widget* Child(const char* name, int order = 0) { return static_cast<Widget*>(root->CreateChild(name, order)); }
  static std::vector<int> Rect(IWidget* w) {
    AABR<int> r = w->GetRelativeRectangle();
    return {r.min.x, r.min.y, r.max.x, r.max.y};
  }
  window::Window* window = nullptr;
  Widget* root = nullptr;
};

// Placement in the 320 x 480 root, with y growing upwards. Alignment 0 measures y from the top:
// 20..70 becomes 480-70=410 to 480-20=460. Alignment 2 also measures x from the right: 320-110=210
// to 320-10=310. Alignment 4 centres, rounding down: (320-101)/2 gives 109. The value 9 is outside
// the table and leaves the rectangle as given.
TEST_F(WidgetTreeTest, AlignmentTable) {
  struct Case {
    int alignment;
    AABR<int> rect;
    std::vector<int> placed;
  } cases[] = {
      {0, {10, 20, 110, 70}, {10, 410, 110, 460}},  {1, {10, 20, 110, 70}, {10, 20, 110, 70}},
      {2, {10, 20, 110, 70}, {210, 410, 310, 460}}, {3, {10, 20, 110, 70}, {210, 20, 310, 70}},
      {4, {0, 0, 101, 50}, {109, 215, 210, 265}},   {9, {5, 6, 7, 8}, {5, 6, 7, 8}},
  };
  int i = 0;
  for (const Case& c : cases) {
    Widget* w = Child(("a" + std::to_string(i++)).c_str());
    w->SetRectangle(c.rect, IWidget::Alignment(c.alignment));
    EXPECT_EQ(Rect(w), c.placed) << c.alignment;
  }
  // The root keeps the window's widget rectangle.
  root->SetRectangle(AABR<int>(1, 2, 3, 4), IWidget::kTopLeft);
  EXPECT_EQ(Rect(root), (std::vector<int>{0, 0, 320, 480}));
}

TEST_F(WidgetTreeTest, SpringsShareTheParentsGrowth) {
  Widget* top = Child("top");
  top->SetRectangle(AABR<int>(10, 20, 110, 70), IWidget::kTopLeft);
  // The height shrinks by 80 and a top-left widget takes all of it below itself: 410..460 becomes
  // 330..380, with its height of 50 unchanged.
  Resize(320, 400);
  EXPECT_EQ(Rect(top), (std::vector<int>{10, 330, 110, 380}));

  // Springs set after placement wait for the next size change; growth is
  // measured from the size at placement.
  Resize(320, 480);
  Widget* s = Child("stretch");
  s->SetRectangle(AABR<int>(0, 0, 100, 100), IWidget::kBottomLeft);
  s->SetResizeStretch(Vector2<float>(1, 0));
  s->SetResizeSprings(AABR<float>(0, 0, 0, 1));
  EXPECT_EQ(Rect(s), (std::vector<int>{0, 0, 100, 100}));
  // The width grows by 100. The stretch has the only weight on x, so the whole growth goes into
  // the widget: 100 wide becomes 200. The height did not change, so the spring on y has nothing to
  // share out.
  Resize(420, 480);
  EXPECT_EQ(Rect(s), (std::vector<int>{0, 0, 200, 100}));
}

TEST_F(WidgetTreeTest, ZeroWeightKeepsThePlacedRectangle) {
  Widget* w = Child("zero");
  w->SetRectangle(AABR<int>(5, 5, 50, 50), IWidget::kBottomLeft);
  w->SetResizeSprings(AABR<float>(0, 0, 0, 0));
  w->SetResizeStretch(Vector2<float>(0, 0));
  Resize(300, 500);
  // Only the stretch is zeroed after this second placement, so the rectangle stays put only if the
  // unknown alignment 7 leaves no spring weight behind.
  w->SetRectangle(AABR<int>(5, 5, 50, 50), IWidget::Alignment(7));
  w->SetResizeStretch(Vector2<float>(0, 0));
  Resize(100, 100);
  EXPECT_EQ(Rect(w), (std::vector<int>{5, 5, 50, 50}));
  // A child never placed has no weight either.
  Widget* never = Child("never");
  Resize(640, 960);
  EXPECT_EQ(Rect(never), (std::vector<int>{0, 0, 0, 0}));
}

struct Probe : IWidgetController {
  bool Init(IWidget*) override {
    ++inits;
    return true;
  }
  bool Update(bool inside, Vector2<int> pointer) override {
    seen.push_back({name, inside ? 1 : 0, pointer.x, pointer.y});
    return false;
  }
  struct Seen {
    std::string name;
    int inside, x, y;
  };
  // One list shared by all probes, so that the order of calls between widgets can be read from it.
  // It outlives a test, hence the clear() before each measured pass.
  static std::vector<Seen> seen;
  std::string name;
  int inits = 0;
};
std::vector<Probe::Seen> Probe::seen;

TEST_F(WidgetTreeTest, UpdateGoesTopmostFirstWithInclusiveBounds) {
  Widget* low = Child("low", 1);
  Widget* high = Child("high", 5);
  low->SetRectangle(AABR<int>(0, 0, 100, 100), IWidget::kBottomLeft);
  high->SetRectangle(AABR<int>(50, 50, 100, 100), IWidget::kBottomLeft);
  Probe pl, ph;
  pl.name = "low";
  ph.name = "high";
  low->SetController(&pl);
  high->SetController(&ph);
  EXPECT_EQ(pl.inits, 1);
  Probe::seen.clear();
  core::Lap lap;
  // The point lies on the max corner of both widgets and still counts as inside. Each controller
  // gets it relative to its own widget: 100-50=50 for "high", whose order 5 puts it ahead of order
  // 1.
  root->Update(true, Vector2<int>(100, 100), lap);  // both max corners
  ASSERT_EQ(Probe::seen.size(), 2u);
  EXPECT_EQ(Probe::seen[0].name, "high");
  EXPECT_EQ(Probe::seen[0].inside, 1);
  EXPECT_EQ(Probe::seen[0].x, 50);
  EXPECT_EQ(Probe::seen[1].name, "low");
  EXPECT_EQ(Probe::seen[1].inside, 1);
  // One pixel past the edge is outside. Entry 2 is the first of this second pass, so it belongs to
  // "high" again.
  root->Update(true, Vector2<int>(101, 100), lap);
  EXPECT_EQ(Probe::seen[2].inside, 0);
  // Invisible widgets still update.
  high->SetVisible(false);
  Probe::seen.clear();
  root->Update(true, Vector2<int>(0, 0), lap);
  EXPECT_EQ(Probe::seen.size(), 2u);
  // The probes live on this test's stack, so the widgets must let go of them before they go out of
  // scope.
  low->SetController(nullptr);
  high->SetController(nullptr);
}

TEST_F(WidgetTreeTest, EnabledLatch) {
  Widget* w = Child("latched");
  Probe p;
  p.name = "w";
  w->SetController(&p);
  core::Lap lap;
  Probe::seen.clear();
  // A request takes effect only at the end of an update pass. Of the four passes below the first
  // and the fourth reach the controller, which makes one entry after two passes and two after
  // four.
  w->SetEnabled(false);
  root->Update(false, Vector2<int>(), lap);  // still runs this pass
  root->Update(false, Vector2<int>(), lap);  // not this one
  EXPECT_EQ(Probe::seen.size(), 1u);
  w->SetEnabled(true);
  root->Update(false, Vector2<int>(), lap);  // latches back on
  root->Update(false, Vector2<int>(), lap);
  EXPECT_EQ(Probe::seen.size(), 2u);
  // Twice in one frame: the opposite of the state in effect.
  w->ToggleEnabled();
  w->ToggleEnabled();
  root->Update(false, Vector2<int>(), lap);
  EXPECT_FALSE(w->EnabledInEffect());
  w->SetController(nullptr);
}

TEST_F(WidgetTreeTest, ScrollTextMovesByLinesWithinTheJournal) {
  core::TextBuffer text(64);
  for (int i = 0; i < 30; ++i) text.addline("line");
  Widget* w = Child("journal");
  w->m_text_source = &text;
  core::Lap lap;
  lap.total = 10;
  w->UpdateSelf(false, Vector2<int>(), lap);
  w->ScrollText(1);  // 10/120 rounded up: one line
  lap.total = 10.5;
  w->UpdateSelf(false, Vector2<int>(), lap);
  EXPECT_EQ(w->ScrollPosition(), 1.0);
  // A step of 120 is worth ten lines, so 600 asks for 50. From position 1 that would be 51, and
  // the end of the text holds it at 30.
  w->ScrollText(120 * 5);  // +50 lines, held to the 30 there are
  lap.total = 11.25;
  w->UpdateSelf(false, Vector2<int>(), lap);
  EXPECT_EQ(w->ScrollPosition(), 30.0);
  w->ScrollText(-120);  // ten back
  // The position glides to its target instead of jumping: 0.25 after the last update it is still
  // between 30 and 20, and by 12 it has arrived.
  lap.total = 11.5;
  w->UpdateSelf(false, Vector2<int>(), lap);
  EXPECT_GT(w->ScrollPosition(), 20.0);
  EXPECT_LT(w->ScrollPosition(), 30.0);
  lap.total = 12;
  w->UpdateSelf(false, Vector2<int>(), lap);
  EXPECT_EQ(w->ScrollPosition(), 20.0);
  // Nothing while invisible or without a text source.
  w->SetVisible(false);
  // This would scroll back 100 lines, to the start of the text, if the widget were visible. The
  // position stays at 20 instead.
  w->ScrollText(-1200);
  lap.total = 13;
  w->UpdateSelf(false, Vector2<int>(), lap);
  EXPECT_EQ(w->ScrollPosition(), 20.0);
  w->m_text_source = nullptr;
}

TEST_F(WidgetTreeTest, ChildrenByNameAndListIndices) {
  Widget* a = Child("same", 3);
  // The second call finds the child by name and ignores the new order 9, so the order stays 3.
  EXPECT_EQ(root->CreateChild("same", 9), a);
  EXPECT_EQ(a->GetOrder(), 3);
  EXPECT_EQ(a->GetName(), root->GetName() + "/same");
  EXPECT_EQ(a->WriteAt(Vector2<int>(1, 2), "x", IWidget::Colour(1, 1, 1, 1)), 0);
  // The only text has index 0. Changes to 1, -1 and 5 must be ignored, not grow the list or touch
  // "x".
  a->ChangeText(1, "y");
  a->ChangeText(-1, "y");
  a->MoveText(5, Vector2<int>(9, 9));
  EXPECT_EQ(a->Texts()[0].text, "x");
  a->ChangeText(0, "z");
  EXPECT_EQ(a->Texts()[0].text, "z");
  // An image that cannot be loaded yields -1 in place of an index, and no entry is added to the
  // list.
  EXPECT_EQ(a->DrawImageAt(AABR<int>(0, 0, 1, 1), "missing/none.png", IWidget::Colour(1, 1, 1, 1)), -1);
  EXPECT_TRUE(a->Images().empty());
}

TEST_F(WidgetTreeTest, WindowBeforeCreateAndPointerBounds) {
  window::Window fresh;
  core::Lap lap;
  CallbackMap event;
  // Before Create there is no root widget, and these calls must cope with that and do nothing.
  fresh.Update(lap);
  fresh.Render();
  fresh.SendEvent(event);
  EXPECT_EQ(fresh.GetWidget(), nullptr);
  EXPECT_FALSE(fresh.IsCreated());
  fresh.SetDisplayResolution(0, 0, 0, 0);
  EXPECT_EQ(fresh.GetDisplayResolution().x, 320u);
  EXPECT_EQ(fresh.GetDisplayResolution().z, 24u);
  // With the flag set to true the requested 10 x 10 gives way to the display's 320 x 480, and the
  // pixel format of 0 to 24.
  fresh.Create("full", "", 10, 10, 0, 0, 24, 8, true, handle::Handle());
  EXPECT_EQ(fresh.GetSize().x, 320);
  EXPECT_EQ(fresh.GetSize().y, 480);
  EXPECT_EQ(fresh.GetPixelFormat().x, 24);
  EXPECT_EQ(fresh.GetName(), "Windows/full");
  EXPECT_EQ(fresh.GetWidget()->GetName(), "Windows/full/Widgets");
  EXPECT_EQ(static_cast<Widget*>(fresh.GetWidget())->BackgroundColour().w, 0.0f);
  // The window is not told about the change: its root's rectangle follows the global surface size
  // by itself.
  Resize(200, 100);
  EXPECT_EQ(Rect(fresh.GetWidget()), (std::vector<int>{0, 0, 200, 100}));
}

}  // namespace
