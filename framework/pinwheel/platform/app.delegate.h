#pragma once
// The application delegate on Linux, in place of the phone's: it owns the
// models of the secondary views and of the web view, keeps the toolbar's
// and the network indicator's states (printed as lines, and the toolbar
// drawn over the globe once screens are attached), runs the 0.04 s tick,
// takes location fixes and touches, routes each touch to the globe, its
// toolbar or the screen shown, and switches views like a navigation stack
// (0 globe, 1 settings, 2 about, 4 web view). Main thread only; the engine
// and the output stream outlive the delegate.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.engine.h"
#include "framework/pinwheel/platform/location.source.h"
#include "framework/pinwheel/platform/mouse.touches.h"
#include "framework/pinwheel/platform/screen.host.h"
#include "framework/pinwheel/platform/settings.view.h"
#include "framework/pinwheel/platform/toolbar.h"
#include "framework/pinwheel/platform/two.finger.zoom.h"
#include "framework/pinwheel/platform/view.size.h"
#include "framework/pinwheel/platform/virtual.touches.h"
#include "framework/pinwheel/platform/web.view.h"

namespace platform {

class AppDelegate : public ViewChangeListener, public LayerControl, public TouchSink {
 public:
  static constexpr double kTickSeconds = 0.04;

  // `click_host` starts the address an opened article label leads to;
  // `webview_log` (may be empty) receives every page the web view loads.
  AppDelegate(std::ostream* out, const std::string& click_host, const std::string& webview_log);

  // The drawn face of the views, when there is one (the program's; tests
  // may leave it out and see only the printed lines): the screens shown
  // instead of the globe, and the painter of the globe's toolbar, called
  // whenever its picture changes. Call before Launched; `screens` outlives
  // the delegate.
  void AttachScreens(ScreenHost* screens, std::function<void(platform::Toolbar&)> paint_toolbar);
  ScreenHost* Screens() { return m_screens; }
  platform::Toolbar& GlobeToolbar() { return m_globe_toolbar; }

  // Launching's last steps: the engine is running (null for none yet); the
  // toolbar is set up and one timer starts.
  void Launched(AppEngine* engine);

  // The frame tick, while the timer runs.
  void Tick();

  // Timer bookkeeping: resign drops the timer, become-active starts one
  // when there is none.
  void ResignActive() { m_timers = 0; }
  void BecomeActive() {
    if (m_timers == 0) m_timers = 1;
  }
  int Timers() const { return m_timers; }
  // How often the timer fired.
  long TimerTicks() const { return m_timer_ticks; }

  // Toolbar actions.
  void Locate();
  void ChangeViewMode();
  void GotoMenu() { ChangeToView(kSettingsView, kGlobeView); }

  // A fix from the location source.
  void OnLocation(const Fix& fix);

  // A key by its X11 name ("l", "Escape", "Left", "bracketleft"…) or a
  // script key ("locate", "view", "info", "about", "back", "done",
  // "webback", "webforward"); what it does depends on the view shown.
  void Key(const std::string& name);
  // The settings switch of a row (0 borders, 1 cities, 2 articles) flipped.
  void Toggle(int row);
  // Gravity for the framework's accelerometer.
  void Gravity(double x, double y, double z);

  // Whether a tick runs the engine (its frame pumps the window's messages
  // and the accelerometer's readings): the timer running, the globe shown.
  bool EngineRuns() const;
  // Whether a tick now would change nothing: no timer; a screen shown that
  // wants nothing, or only waits on its wake sources; the globe hidden; or
  // nothing wanted of it (no frame, no repaint, no network traffic to show).
  bool Idle();
  // Whether the shown screen only waits (ScreenHost::Waiting): its wake
  // sources are then appended to `fds` and its due time lowers `due_us`.
  bool Waiting(std::vector<pollfd>* fds, uint64_t* due_us);
  // When the shown screen must be ticked though idle (ScreenHost::WatchDue),
  // in monotonic microseconds; UINT64_MAX for never; and the descriptors it
  // watches (ScreenHost::WatchSources), appended.
  uint64_t WatchDue() const;
  void WatchSources(std::vector<pollfd>* fds) const;
  // The shown screen's work between ticks (ScreenHost::Turn), and what it
  // waits on while busy (ScreenHost::TurnSources); nothing with the globe.
  void Turn();
  bool TurnSources(std::vector<pollfd>* fds, uint64_t* due_us);

  // The window needs its picture again: the next tick renders a frame.
  void RequestRepaint() {
    m_frame_after_return = true;
    if (m_screens) m_screens->Redraw();
  }

  bool QuitRequested() const { return m_quit; }
  void RequestQuit() { m_quit = true; }

  // ViewChangeListener.
  void ChangeToView(int to, int from) override;
  int VisibleView() const { return m_stack.back(); }

  // LayerControl, forwarded to the engine's container (false before it).
  bool LayersEnabled(int group) override;
  void EnableLayers(bool flag, int group) override;
  bool LayerEnabled(int index, int group) override;
  void EnableLayer(int index, bool flag, int group) override;
  int NumLayers(int group) override;
  std::string LayerName(int index, int group) override;

  // TouchSink: a touch goes, from its start to its end, to what lies under
  // it when it starts: the shown screen (one finger, a pinch of two, a
  // double tap), the globe's toolbar, else the globe's controller (only
  // while the globe is shown).
  void Publish(const TouchEvent& event) override;
  void LostInput() override;

  VirtualTouches& Touches() { return m_touches; }
  MouseTouches& Mouse() { return m_mouse; }
  WebView& Web() { return m_web; }
  SettingsView& Settings() { return m_settings; }
  AboutView& About() { return m_about; }

  // States as printed: "locate-disabled view-down info", "on"/"off".
  const std::string& Toolbar() const { return m_toolbar; }
  int ToolbarPopulations() const { return m_populations; }
  bool NetworkIndicator() const { return m_network; }
  bool LocateActive() const { return m_locate_active; }
  const Fix& CurrentLocation() const { return m_curr_location; }
  // "globe", "settings: …", "about", "web: …": what the window title shows.
  std::string ViewTitle() const;
  // Called with the view's title whenever it or the toolbar changes.
  void SetTitleListener(std::function<void(const std::string&)> listener) { m_title_listener = std::move(listener); }

 private:
  enum class TouchOwner { kNone, kGlobe, kToolbar, kScreen };
  void PopulateToolbar();
  void PaintToolbar();
  void AnnounceView();
  // The web view went to another page by a click (a link, back or forward
  // on its toolbar): its line is printed as for the keys.
  void AnnounceWebMove();
  void Title();

  std::ostream* m_out;
  std::string m_click_host;
  AppEngine* m_engine = nullptr;
  SettingsView m_settings;
  AboutView m_about;
  WebView m_web;
  VirtualTouches m_touches;
  MouseTouches m_mouse;
  std::vector<int> m_stack = {kGlobeView};
  int m_timers = 0;
  long m_timer_ticks = 0;
  bool m_quit = false;

  bool m_locate_active = false;
  Fix m_curr_location;
  bool m_first_tick = true;
  bool m_last_can_change = false;
  int m_last_mode = 0;
  std::string m_toolbar;
  int m_populations = 0;
  bool m_network = false;
  bool m_frame_after_return = false;
  double m_gravity_angle = 0;  // degrees, from upright
  std::function<void(const std::string&)> m_title_listener;
  unsigned m_web_loads_announced = 0;  // the web view's loads when its line was printed

  ScreenHost* m_screens = nullptr;
  platform::Toolbar m_globe_toolbar{{0, kToolbarTop, kViewWidth, kViewHeight - kToolbarTop}};
  std::function<void(platform::Toolbar&)> m_paint_toolbar;
  TouchOwner m_touch_owner = TouchOwner::kNone;
  // What a touch on a screen is: one finger, two (a zoom), or the second
  // tap of a double tap (its press and release are not the screen's).
  enum class ScreenGesture { kFinger, kTwoFingers, kDoubleTap } m_screen_gesture = ScreenGesture::kFinger;
  Point m_screen_point;
  TwoFingerZoom m_screen_zoom;
};

}  // namespace platform
