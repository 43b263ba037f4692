/*
 * Ties the globe engine, the secondary views, the toolbar and the input together. Tick is the
 * heartbeat: it serves the shown secondary view, or else checks the engine for changes and runs it
 * once. The view stack decides which of the two happens, and ChangeToView is where it changes.
 * Touches arrive through Publish, which gives a whole gesture to the globe, the toolbar or a
 * screen. Launched must come first, as Tick does nothing before it; the engine and the screens may
 * each be absent, so their uses are guarded.
 */
#include "framework/pinwheel/platform/app.delegate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

namespace {
// The turn of the gravity direction for one press of a bracket key.
const double kTiltDegrees = 30;
}

AppDelegate::AppDelegate(std::ostream* out, const std::string& click_host, const std::string& webview_log)
    : m_out(out),
      m_click_host(click_host),
      m_settings(this, this),
      m_about(this),
      m_web(out, webview_log, this),
      m_touches(this),
      m_mouse(&m_touches) {}

void AppDelegate::AttachScreens(ScreenHost* screens, std::function<void(platform::Toolbar&)> paint_toolbar) {
  m_screens = screens;
  m_paint_toolbar = std::move(paint_toolbar);
}

// The engine is stored before the toolbar is built, because the toolbar's view button reads the
// camera mode from it. The non-zero timer count is what lets Tick and the screen calls work.
void AppDelegate::Launched(AppEngine* engine) {
  m_engine = engine;
  PopulateToolbar();
  m_timers = 1;
}

void AppDelegate::Tick() {
  if (m_timers == 0) return;
  ++m_timer_ticks;
  if (m_screens) m_screens->Background();
  // No globe frame runs while a secondary view hides the globe; a shown
  // screen is drawn when it changed.
  if (VisibleView() != kGlobeView) {
    if (m_screens) m_screens->Tick();
    AnnounceWebMove();
    return;
  }
  if (!m_engine) return;
  const std::string label = m_engine->TakePendingLabel();
  // An article opens only for a label of two characters or more. The tick then ends without a
  // frame, since the globe is now hidden.
  if (label.size() > 1) {
    m_web.OpenArticle(ClickThroughAddress(m_click_host, label));
    ChangeToView(kWebView, kGlobeView);
    return;
  }
  const bool can_change = m_engine->CanChangeCameraMode();
  const int mode = m_engine->GetCameraMode();
  // The first tick only records the camera state, as there is no earlier one to compare with;
  // Launched has already built the toolbar.
  if (m_first_tick) {
    m_first_tick = false;
  } else if (can_change != m_last_can_change || mode != m_last_mode) {
    PopulateToolbar();
  }
  m_last_can_change = can_change;
  m_last_mode = mode;
  const bool network = m_engine->NetworkCount() != 0;
  if (network != m_network) {
    m_network = network;
    *m_out << "network: " << (network ? "on" : "off") << std::endl;
    Title();
  }
  // Back from a secondary view the window needs one frame to repaint.
  if (m_frame_after_return || m_engine->FrameWanted()) m_engine->RequestFrame();
  // Cleared before RunOnce, so a repaint asked for during the frame keeps its flag for the next
  // tick.
  m_frame_after_return = false;
  m_engine->RunOnce();
}

bool AppDelegate::EngineRuns() const { return m_timers != 0 && VisibleView() == kGlobeView && m_engine; }

// True when a tick would have nothing to do. A shown screen is idle when it wants no drawing or is
// only waiting; the descriptors and due time are dropped here, since Waiting hands them out.
bool AppDelegate::Idle() {
  if (m_timers != 0 && m_screens && m_screens->Showing()) {
    if (!m_screens->Wanted()) return true;
    std::vector<pollfd> fds;
    uint64_t due = UINT64_MAX;
    return m_screens->Waiting(&fds, &due);
  }
  if (!EngineRuns()) return true;
  // m_network is the state last announced. While it is on, or the count is not zero, ticks must go
  // on so that the change is noticed and the title follows.
  return !m_frame_after_return && !m_network && m_engine->NetworkCount() == 0 && !m_engine->FrameWanted();
}

bool AppDelegate::Waiting(std::vector<pollfd>* fds, uint64_t* due_us) {
  return m_timers != 0 && m_screens && m_screens->Showing() && m_screens->Waiting(fds, due_us);
}

void AppDelegate::Turn() {
  if (m_timers != 0 && m_screens && m_screens->Showing()) m_screens->Turn();
}

bool AppDelegate::TurnSources(std::vector<pollfd>* fds, uint64_t* due_us) {
  return m_timers != 0 && m_screens && m_screens->Showing() && m_screens->TurnSources(fds, due_us);
}

// Unlike TurnSources, this does not ask whether a screen is showing, so the sources are also
// watched while the globe is in front.
void AppDelegate::WatchSources(std::vector<pollfd>* fds) const {
  if (m_timers != 0 && m_screens) m_screens->WatchSources(fds);
}

// The earlier of the two due times; UINT64_MAX stands for nothing due.
uint64_t AppDelegate::WatchDue() const {
  if (m_timers == 0 || !m_screens) return UINT64_MAX;
  return std::min(m_screens->WatchDue(), m_screens->BackgroundDue());
}

void AppDelegate::Locate() {
  if (m_engine) m_engine->FlyToCurrLoc();
}

void AppDelegate::ChangeViewMode() {
  if (m_engine) m_engine->ToggleCameraMode();
}

void AppDelegate::OnLocation(const Fix& fix) {
  m_curr_location = fix;
  if (m_engine) m_engine->SetCurrLoc(fix.lon, fix.lat, std::numeric_limits<double>::infinity());
  // Set before the toolbar is rebuilt, so the first fix switches the locate image from disabled to
  // enabled.
  m_locate_active = true;
  PopulateToolbar();
}

// The three image names joined into one text serve as the key for change: the same text returns
// before any repaint or output. With a fix, a changeable camera and mode 1 it is "locate
// view-right info"; without an engine the view image is the disabled one. The population count
// rises even when nothing changed.
void AppDelegate::PopulateToolbar() {
  const bool can_change = m_engine && m_engine->CanChangeCameraMode();
  const int mode = m_engine ? m_engine->GetCameraMode() : 0;
  const std::string view = !can_change ? "view-down-disabled" : mode == 1 ? "view-right" : "view-down";
  const std::string toolbar = std::string(m_locate_active ? "locate" : "locate-disabled") + " " + view + " info";
  ++m_populations;
  if (toolbar == m_toolbar) return;
  m_toolbar = toolbar;
  // Flexible spaces around and between the three buttons; a disabled image
  // is only an image: its button acts, and the controller refuses what it
  // cannot do.
  auto button = [](const std::string& image, std::function<void()> action) {
    ToolbarItem item;
    item.kind = ToolbarItem::kImageButton;
    item.image = image;
    item.action = std::move(action);
    return item;
  };
  const ToolbarItem space;
  m_globe_toolbar.SetItems({space, button(m_locate_active ? "locate" : "locate-disabled", [this] { Locate(); }), space,
                            button(view, [this] { ChangeViewMode(); }), space, button("info", [this] { GotoMenu(); }),
                            space});
  PaintToolbar();
  *m_out << "toolbar: " << toolbar << std::endl;
  Title();
}

void AppDelegate::PaintToolbar() {
  // Without a painter no frame is requested either, as there is nothing new to show.
  if (!m_paint_toolbar) return;
  m_paint_toolbar(m_globe_toolbar);
  // The next tick shows it, in a frame of the globe.
  m_frame_after_return = true;
}

// Settings, about and web views are stacked over the globe, while going to the globe drops the
// whole stack. An unknown view returns before anything is shown or announced. `from` matters only
// for the settings.
void AppDelegate::ChangeToView(int to, int from) {
  if (to != kGlobeView && VisibleView() == kGlobeView) {
    // Whatever fingers were down are gone with the globe.
    m_mouse.Reset();
    m_touch_owner = TouchOwner::kNone;
    if (m_engine) m_engine->OnLostInput();
  }
  switch (to) {
    case kSettingsView:
      // Coming back from about uncovers the settings already beneath it: globe, settings, about
      // becomes globe, settings. Pushing here would stack the settings twice.
      if (from == kAboutView && VisibleView() == kAboutView) {
        m_stack.pop_back();
      } else {
        m_stack.push_back(kSettingsView);
      }
      break;
    case kGlobeView:
      // Asked for only when the globe was hidden, and tested before the stack is replaced, which
      // would make the test false.
      if (VisibleView() != kGlobeView) m_frame_after_return = true;
      m_stack = {kGlobeView};
      break;
    case kAboutView:
    case kWebView:
      m_stack.push_back(to);
      break;
    default:
      return;
  }
  if (m_screens) m_screens->Show(VisibleView());
  AnnounceView();
}

std::string AppDelegate::ViewTitle() const {
  switch (VisibleView()) {
    case kSettingsView: return "Settings: " + m_settings.Describe();
    case kAboutView: return "About";
    case kWebView: return "Web: " + m_web.Current() + " [" + m_web.Toolbar() + "]";
    default: return "Quillmoor [" + m_toolbar + "] network " + (m_network ? "on" : "off");
  }
}

void AppDelegate::AnnounceView() {
  // Remembers the load count this announcement covers, so AnnounceWebMove stays quiet until the
  // page moves again.
  m_web_loads_announced = m_web.Loads();
  *m_out << "view: " << VisibleView() << " " << ViewTitle() << std::endl;
  Title();
}

void AppDelegate::AnnounceWebMove() {
  if (VisibleView() == kWebView && m_web.Loads() != m_web_loads_announced) AnnounceView();
}

void AppDelegate::Title() {
  if (m_title_listener) m_title_listener(ViewTitle());
}

void AppDelegate::Toggle(int row) {
  if (VisibleView() != kSettingsView) {
    *m_out << "toggle: the settings are not shown" << std::endl;
    return;
  }
  // The new value is the opposite of the layer's state in the engine. Without layers that state
  // reads as off, so the switch is set on.
  m_settings.SetSwitch(row, !LayerEnabled(row, SettingsView::kLayerGroup));
  AnnounceView();
}

void AppDelegate::Gravity(double x, double y, double z) {
  if (m_engine) m_engine->Gravity(x, y, z);
}

void AppDelegate::Key(const std::string& name) {
  // Works in every view, so it is handled before the switch.
  if (name == "q") {
    m_quit = true;
    return;
  }
  // A key may change the shown screen's model: it looks at its next tick.
  if (m_screens) m_screens->Poke();
  switch (VisibleView()) {
    case kGlobeView:
      if (name == "l" || name == "locate") Locate();
      if (name == "v" || name == "view") ChangeViewMode();
      if (name == "i" || name == "info") GotoMenu();
      if (name == "bracketleft" || name == "bracketright") {
        // The angle adds up over presses. From 0, one press of the right bracket gives 30 degrees
        // and gravity (0.5, -0.87, 0); the left one gives (-0.5, -0.87, 0).
        m_gravity_angle += name == "bracketleft" ? -kTiltDegrees : kTiltDegrees;
        const double a = m_gravity_angle * M_PI / 180;
        Gravity(std::sin(a), -std::cos(a), 0);
      }
      break;
    case kSettingsView:
      // Keys count from 1 and rows from 0, so "1" toggles row 0.
      if (name == "1" || name == "2" || name == "3") Toggle(name[0] - '1');
      if (name == "a" || name == "about") m_settings.Select(0, 0);
      if (name == "Escape" || name == "back") ChangeToView(kGlobeView, kSettingsView);
      break;
    case kAboutView:
      m_about.AnyInput();
      break;
    case kWebView:
      if (name == "Left" || name == "webback") {
        m_web.GoBack();
        AnnounceView();
      }
      if (name == "Right" || name == "webforward") {
        m_web.GoForward();
        AnnounceView();
      }
      if (name == "Escape" || name == "done") m_web.Done();
      break;
  }
}

// The layer calls from here to LayerName pass straight to the engine's layer control. With no
// engine or no control they answer false, 0 or an empty name, and the setters do nothing.
bool AppDelegate::LayersEnabled(int group) {
  LayerControl* layers = m_engine ? m_engine->Layers() : nullptr;
  return layers && layers->LayersEnabled(group);
}

void AppDelegate::EnableLayers(bool flag, int group) {
  if (LayerControl* layers = m_engine ? m_engine->Layers() : nullptr) layers->EnableLayers(flag, group);
}

bool AppDelegate::LayerEnabled(int index, int group) {
  LayerControl* layers = m_engine ? m_engine->Layers() : nullptr;
  return layers && layers->LayerEnabled(index, group);
}

void AppDelegate::EnableLayer(int index, bool flag, int group) {
  if (LayerControl* layers = m_engine ? m_engine->Layers() : nullptr) layers->EnableLayer(index, flag, group);
}

int AppDelegate::NumLayers(int group) {
  LayerControl* layers = m_engine ? m_engine->Layers() : nullptr;
  return layers ? layers->NumLayers(group) : 0;
}

std::string AppDelegate::LayerName(int index, int group) {
  LayerControl* layers = m_engine ? m_engine->Layers() : nullptr;
  return layers ? layers->LayerName(index, group) : "";
}

// The first touch of a gesture picks its owner by the visible view and the place touched. That
// owner gets the later events until the end, even when the finger slides off the toolbar.
void AppDelegate::Publish(const TouchEvent& event) {
  // A double tap can open a gesture too, so it may choose the owner, but only a real press lights
  // a button or starts a drag.
  const bool began = event.name == "Pinwheel.TouchesBegan" || event.name == "Pinwheel.DoubleTap";
  const bool press = event.name == "Pinwheel.TouchesBegan";
  const bool ended = event.name == "Pinwheel.TouchesEnded";
  const std::vector<Point>& points = m_touches.LastPoints();
  const Point p = points.empty() ? Point() : points[0];
  if (began && m_touch_owner == TouchOwner::kNone) {
    // Buttons take one finger; two are the globe's gesture wherever they land.
    const bool on_toolbar =
        m_paint_toolbar != nullptr && points.size() == 1 && m_globe_toolbar.Contains(points[0].x, points[0].y);
    m_touch_owner = VisibleView() != kGlobeView ? TouchOwner::kScreen
                    : on_toolbar               ? TouchOwner::kToolbar
                                               : TouchOwner::kGlobe;
  }
  // Copied before the end clears it, so the owner still receives the closing event.
  const TouchOwner owner = m_touch_owner;
  if (ended) m_touch_owner = TouchOwner::kNone;
  switch (owner) {
    case TouchOwner::kGlobe:
      if (m_engine && VisibleView() == kGlobeView) m_engine->Publish(event);
      break;
    case TouchOwner::kToolbar:
      // The pressed button is drawn lit until the finger comes up.
      if (press && m_globe_toolbar.Press(p.x, p.y)) PaintToolbar();
      if (ended && m_globe_toolbar.Release(p.x, p.y)) PaintToolbar();
      break;
    case TouchOwner::kScreen:
      if (!m_screens) {
        // Undrawn, the about screen still takes a touch as its way back.
        if (press && VisibleView() == kAboutView) m_about.AnyInput();
        break;
      }
      if (event.name == "Pinwheel.DoubleTap") {
        // Remembered until the fingers lift, so the press, moves and end that follow the double
        // tap do not reach the screen as a drag.
        m_screen_gesture = ScreenGesture::kDoubleTap;
        m_screens->DoubleTap(p.x, p.y);
        break;
      }
      if (press && m_screen_gesture != ScreenGesture::kDoubleTap) {
        // Chosen anew at each press: a second finger landing turns a drag into a pinch, measured
        // from where both fingers are now.
        m_screen_gesture = points.size() == 2 ? ScreenGesture::kTwoFingers : ScreenGesture::kFinger;
        if (points.size() == 2) m_screen_zoom.Begin(points[0], points[1]);
        // Three fingers or more mean nothing here.
        if (points.size() > 2) m_touch_owner = TouchOwner::kNone;
      }
      // An end has also cleared the owner by now but must go on to the release below; only a
      // gesture given up for too many fingers stops here.
      if (m_touch_owner == TouchOwner::kNone && !ended) break;
      if (m_screen_gesture == ScreenGesture::kTwoFingers) {
        if (event.name == "Pinwheel.TouchesMoved" && points.size() == 2) {
          const Point& c = m_screen_zoom.Centre();
          m_screens->Pinch(c.x, c.y, m_screen_zoom.Move(points[0], points[1]));
        }
        // The end of a pinch only resets the gesture; the screen gets no release for it.
        if (ended) m_screen_gesture = ScreenGesture::kFinger;
        break;
      }
      if (m_screen_gesture == ScreenGesture::kDoubleTap) {
        if (ended) m_screen_gesture = ScreenGesture::kFinger;
        break;
      }
      // One finger: dx, dy from where the screen saw it last.
      if (press) m_screens->Press(p.x, p.y);
      if (event.name == "Pinwheel.TouchesMoved") m_screens->Drag(p.x, p.y, p.x - m_screen_point.x, p.y - m_screen_point.y);
      if (ended) m_screens->Release(p.x, p.y);
      // Stored after the drag has used the old point: from x 100 to 112 the screen is told dx 12,
      // and the next move counts from 112.
      m_screen_point = p;
      AnnounceWebMove();
      break;
    case TouchOwner::kNone:
      break;
  }
}

void AppDelegate::LostInput() {
  // Copied first, so the gesture state is already reset when the toolbar or screen is told to
  // cancel. The engine is told whoever owned the touch.
  const TouchOwner owner = m_touch_owner;
  m_touch_owner = TouchOwner::kNone;
  m_screen_gesture = ScreenGesture::kFinger;
  if (owner == TouchOwner::kToolbar) {
    m_globe_toolbar.Cancel();
    PaintToolbar();
  }
  if (owner == TouchOwner::kScreen && m_screens) m_screens->Cancel();
  if (m_engine) m_engine->OnLostInput();
}

}  // namespace platform
