// The application delegate's rules against a recording engine: the tick, the
// toolbar and the indicator, the views as a navigation stack, the timer, the
// keys and the layer switches.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.delegate.h"
#include "framework/pinwheel/platform/test/recording.engine.h"

namespace {

using namespace platform;

using platformtest::RecordingEngine;

// Drives a delegate through ticks, keys, view changes and fixes, then compares what reached two
// records: the engine's list of calls, in order, and the text written to `out`. A list must match
// exactly, so an extra call fails as surely as a missing one. The delegate is given pointers to
// both records, so it is declared after them: built last, destroyed first. SetUp launches it,
// which already fills the toolbar once and writes one line.
class Delegate : public testing::Test {
 protected:
  void SetUp() override { delegate.Launched(&engine); }
  // Clears the record first, so the result holds one tick's calls and none left by earlier keys or
  // view changes.
  std::vector<std::string> TickCalls() {
    engine.calls.clear();
    delegate.Tick();
    return engine.calls;
  }
  std::ostringstream out;
  RecordingEngine engine;
  AppDelegate delegate{&out, "http://click.example", ""};
};

using Calls = std::vector<std::string>;

// An ordinary tick asks for the label, then the network count, then runs the engine; a wanted
// frame puts "update" before "run". With the settings shown even the label is not asked for, hence
// the empty list.
TEST_F(Delegate, TickRunsAFrameOnlyWhenWantedAndNothingBehindASecondaryView) {
  EXPECT_EQ(delegate.Timers(), 1);
  EXPECT_EQ(TickCalls(), (Calls{"label", "network", "run"}));
  engine.wanted = true;
  EXPECT_EQ(TickCalls(), (Calls{"label", "network", "update", "run"}));
  // ChangeToView takes the view to show first and the one being left second.
  delegate.ChangeToView(kSettingsView, kGlobeView);
  EXPECT_EQ(TickCalls(), Calls{});
  // Back on the globe one frame repaints the window although none is wanted.
  engine.wanted = false;
  delegate.ChangeToView(kGlobeView, kSettingsView);
  EXPECT_EQ(TickCalls(), (Calls{"label", "network", "update", "run"}));
  EXPECT_EQ(TickCalls(), (Calls{"label", "network", "run"}));
}

TEST_F(Delegate, APendingLabelOpensTheWebViewAtTheNextTick) {
  // A label holding just its terminating NUL counts as none: the tick goes on to "network" and
  // "run" and the globe stays.
  engine.label = std::string(1, '\0');
  EXPECT_EQ(TickCalls(), (Calls{"label", "network", "run"}));
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);

  out.str("");
  // The explicit length keeps the terminator in the string: 13 letters and spaces plus the NUL
  // make 14. The address expected below ends at "Spain", so the NUL must be dropped before
  // escaping. The tick stops after "lost", with neither the count read nor a frame run.
  engine.label = std::string("Port of Spain\0", 14);
  EXPECT_EQ(TickCalls(), (Calls{"label", "lost"}));
  EXPECT_EQ(delegate.VisibleView(), kWebView);
  EXPECT_EQ(out.str(),
            "webview: about:blank\n"
            "webview: http://click.example/click?layer=wikipedia&label=Port%20of%20Spain\n"
            "view: 4 Web: http://click.example/click?layer=wikipedia&label=Port%20of%20Spain [back-inactive forward-inactive Done]\n");
  EXPECT_EQ(TickCalls(), Calls{});
  delegate.Key("done");
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);
  EXPECT_EQ(TickCalls(), (Calls{"label", "network", "update", "run"}));

  // A link followed in it, then another article: its page starts a history
  // of its own, back inactive until a link is followed in it.
  delegate.Web().NavigateTo("http://click.example/a2");
  EXPECT_EQ(delegate.Web().Toolbar(), "back forward-inactive Done");
  engine.label = std::string("Bogota\0", 7);
  out.str("");
  EXPECT_EQ(TickCalls(), (Calls{"label", "lost"}));
  const std::string bogota = "http://click.example/click?layer=wikipedia&label=Bogota";
  EXPECT_EQ(out.str(), "webview: about:blank\nwebview: " + bogota + "\nview: 4 Web: " + bogota +
                           " [back-inactive forward-inactive Done]\n");
  // Back is inactive on the article's first page, so the key must leave the page as it is and not
  // reach a2 from the earlier visit.
  delegate.Key("webback");
  EXPECT_EQ(delegate.Web().Current(), bogota);
  // With one link followed, the same key goes back to the article, and b2 is then what forward
  // leads to.
  delegate.Web().NavigateTo("http://click.example/b2");
  delegate.Key("webback");
  EXPECT_EQ(delegate.Web().Current(), bogota);
  EXPECT_EQ(delegate.Web().Toolbar(), "back-inactive forward Done");
}

// The population count tells a refilled toolbar from one that merely reads the same. In the table
// it rises when a row's can_change or mode differs from the row before, taking it from 1 to 4; the
// fix afterwards makes it 5.
TEST_F(Delegate, ToolbarFollowsTheFixAndTheCameraModeAndIsRepopulatedOnlyOnChange) {
  EXPECT_EQ(delegate.Toolbar(), "locate-disabled view-down info");
  EXPECT_EQ(delegate.ToolbarPopulations(), 1);
  const struct {
    bool can_change;
    int mode;
    int populations;
    const char* toolbar;
  } ticks[] = {
      {true, 0, 1, "locate-disabled view-down info"},  // the first tick compares with itself
      {true, 0, 1, "locate-disabled view-down info"},
      {false, 0, 2, "locate-disabled view-down-disabled info"},
      {false, 0, 2, "locate-disabled view-down-disabled info"},
      {true, 1, 3, "locate-disabled view-right info"},
      {true, 0, 4, "locate-disabled view-down info"},
  };
  for (const auto& t : ticks) {
    engine.can_change = t.can_change;
    engine.mode = t.mode;
    delegate.Tick();
    EXPECT_EQ(delegate.ToolbarPopulations(), t.populations);
    EXPECT_EQ(delegate.Toolbar(), t.toolbar);
  }
  engine.calls.clear();
  // The first fix enables the locate button at once, without a tick. The engine gets the longitude
  // and latitude, but infinity in place of the altitude of 5.
  delegate.OnLocation({-61, 10, 5});
  EXPECT_EQ(engine.calls, (Calls{"fix -61,10,inf"}));
  EXPECT_EQ(delegate.Toolbar(), "locate view-down info");
  EXPECT_EQ(delegate.ToolbarPopulations(), 5);
  EXPECT_NE(out.str().find("toolbar: locate view-down info\n"), std::string::npos);
}

TEST_F(Delegate, IndicatorIsOnExactlyWhileTheServerCountsAreAboveZero) {
  // The order matters: 0 to 3 turns the indicator on, 3 to 1 leaves it on, 1 to 0 turns it off,
  // the repeated 0 changes nothing and 2 turns it on again. Only those three changes write a line;
  // the toolbar line before them comes from the launch.
  for (unsigned count : {0u, 3u, 1u, 0u, 0u, 2u}) {
    engine.network = count;
    delegate.Tick();
    EXPECT_EQ(delegate.NetworkIndicator(), count != 0) << count;
  }
  EXPECT_EQ(out.str(), "toolbar: locate-disabled view-down info\nnetwork: on\nnetwork: off\nnetwork: on\n");
}

TEST_F(Delegate, AfterResignAndBecomeActiveExactlyOneTimerRuns) {
  delegate.ResignActive();
  EXPECT_EQ(delegate.Timers(), 0);
  EXPECT_EQ(TickCalls(), Calls{});
  delegate.BecomeActive();
  // The second call finds the timer running and must not add another, or the globe would tick at
  // twice the rate.
  delegate.BecomeActive();
  EXPECT_EQ(delegate.Timers(), 1);
}

TEST_F(Delegate, ViewsChangeLikeANavigationStackAndLeavingTheGlobeEndsTouches) {
  // A finger is down when the settings open: the controller loses it, and
  // its late release reaches nobody.
  delegate.Mouse().Press(kLeftButton, 100, 200, 0, false);
  engine.calls.clear();
  delegate.Key("i");
  EXPECT_EQ(engine.calls, (Calls{"lost"}));
  delegate.Mouse().Release(kLeftButton, 100, 200);
  EXPECT_EQ(engine.calls, (Calls{"lost"}));

  // The rows form one walk: each key acts on the view the row before left, starting from the
  // settings opened above. The last Escape is pressed on the globe itself and stays there.
  const struct {
    const char* key;
    int view;
  } steps[] = {
      {"a", kAboutView}, {"x", kSettingsView},       // any key on About returns to the settings
      {"about", kAboutView}, {"back", kSettingsView}, {"Escape", kGlobeView},
      {"info", kSettingsView}, {"back", kGlobeView},  {"Escape", kGlobeView},
  };
  for (const auto& s : steps) {
    delegate.Key(s.key);
    EXPECT_EQ(delegate.VisibleView(), s.view) << s.key;
  }
  // The settings' About row and the about screen's touch go the same way.
  delegate.GotoMenu();
  delegate.Settings().Select(0, 0);
  EXPECT_EQ(delegate.VisibleView(), kAboutView);
  delegate.ChangeToView(kSettingsView, kAboutView);
  EXPECT_EQ(delegate.VisibleView(), kSettingsView);
  delegate.ChangeToView(kGlobeView, kSettingsView);
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);
  // 0 → 4 → "Done" → 0.
  delegate.ChangeToView(kWebView, kGlobeView);
  delegate.Web().Done();
  EXPECT_EQ(delegate.VisibleView(), kGlobeView);
}

TEST_F(Delegate, KeysActOnTheViewShown) {
  // The gravity rows build on each other. Each bracket key turns the vector by 30 degrees: one
  // step right gives (sin 30, -cos 30) = (0.500, -0.866), two give (0.866, -0.500), and one left
  // returns to the first. The digit and Escape must not reach the engine from the globe.
  const struct {
    const char* key;
    Calls calls;
  } globe_keys[] = {
      {"l", {"fly"}},
      {"locate", {"fly"}},
      {"v", {"toggle mode"}},
      {"bracketright", {"gravity 0.500 -0.866 0.000"}},
      {"bracketright", {"gravity 0.866 -0.500 0.000"}},
      {"bracketleft", {"gravity 0.500 -0.866 0.000"}},
      {"1", {}},
      {"Escape", {}},
  };
  for (const auto& k : globe_keys) {
    engine.calls.clear();
    delegate.Key(k.key);
    EXPECT_EQ(engine.calls, k.calls) << k.key;
  }
  // In the settings the digits switch the three layers of group 1.
  delegate.Key("i");
  engine.calls.clear();
  out.str("");
  // A digit switches the row one below it, so "3" is layer index 2. Each press inverts the current
  // state, which is why "1" twice goes off and on again while layer 2 stays off. "l" flies only
  // from the globe, so here it adds neither a call nor a line.
  delegate.Key("3");
  delegate.Key("1");
  delegate.Key("1");
  delegate.Key("l");
  EXPECT_EQ(engine.calls, (Calls{"enable 2 off of 1", "enable 0 off of 1", "enable 0 on of 1"}));
  EXPECT_EQ(out.str(),
            "view: 1 Settings: Borders on, City Names on, Wikipedia Articles off\n"
            "view: 1 Settings: Borders off, City Names on, Wikipedia Articles off\n"
            "view: 1 Settings: Borders on, City Names on, Wikipedia Articles off\n");
  delegate.Key("q");
  EXPECT_TRUE(delegate.QuitRequested());
}

// Launched is not called here, so the delegate has no engine to ask. The press and the tick must
// get by without one, and the views still change.
TEST(DelegateWithoutEngine, LayerQuestionsAnswerFalseAndTouchesGoNowhere) {
  std::ostringstream out;
  AppDelegate delegate(&out, "http://localhost", "");
  EXPECT_FALSE(delegate.LayersEnabled(1));
  EXPECT_FALSE(delegate.LayerEnabled(0, 1));
  EXPECT_EQ(delegate.NumLayers(1), 0);
  delegate.Mouse().Press(kLeftButton, 1, 1, 0, false);
  delegate.Tick();
  delegate.Key("i");
  EXPECT_EQ(delegate.VisibleView(), kSettingsView);
}

}  // namespace
