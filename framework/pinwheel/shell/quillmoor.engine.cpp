/*
 * Brings the globe up in steps and turns published events into calls on it. Subscribe gives the
 * bridge a token for the engine; when an event arrives, a static callback resolves that token,
 * reads any numbers it needs from the payload and calls the widget or OnClientmapLoad.
 * InitRootWidget must run before InitAvatar, which uses its widget, planet and view. Stacks and
 * layers wait for the coverage map. The destructor drops the tokens first, so a late event finds
 * no engine.
 */
#include "framework/pinwheel/shell/quillmoor.engine.h"

#include <cmath>
#include <cstdlib>

#include "framework/core/api/pointer.registry.h"
#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/assert.h"
#include "framework/pinwheel/globe.h"
#include "framework/pinwheel/shell/proxy.calls.h"
#include "interfaces/resource.h"
#include "quillmoor/client/planet/planet.h"

namespace {

// Null once the destructor has dropped the token, so each callback tests the result before using
// it.
QuillmoorEngine* EngineOf(unsigned user) { return static_cast<QuillmoorEngine*>(core::PointerRegistry::Resolve(user)); }

}  // namespace

QuillmoorEngine::QuillmoorEngine() {
  // A start error from the base class leaves the components unstarted and the configuration
  // unread.
  if (!m_start_error.empty()) return;
  // The one start order the program follows too.
  qmStartComponents();
  ReadConfig();
}

QuillmoorEngine::~QuillmoorEngine() {
  // The subscriptions outlive the engine: their user words must name nothing.
  for (unsigned token : m_tokens) core::PointerRegistry::Drop(token);
  // Layers were set up with references to the filters, so they go first. The stack manager holds a
  // bare pointer to the local server, and the avatar was given bare pointers to planet and view;
  // each goes before what it points to.
  m_layers[1].clear();
  m_layers[0].clear();
  m_filters.clear();
  m_stack_manager.reset();
  m_avatar.reset();
  m_widget.reset();
  m_planet.reset();
  m_view.reset();
  m_client.reset();
  m_local_server.reset();
}

// The engine's token comes back as the callback's `user` argument. It is noted in m_tokens for the
// destructor to drop; the callback's own token names a static function and is not noted.
void QuillmoorEngine::Subscribe(const char* event, bool (*callback)(unsigned, unsigned, unsigned)) {
  const unsigned user = qmPointerToken(this);
  m_tokens.push_back(user);
  m_framework->Send("subscribeToEvent", {QmSimpleObject(event),
                                         QmSimpleObject(qmPointerToken(reinterpret_cast<const void*>(callback))),
                                         QmSimpleObject(user)});
}

void QuillmoorEngine::Init() {
  QmEngine::Init();
  Subscribe("LocalServer.Clientmap", &ClientmapCallback);
}

void QuillmoorEngine::LoadWidgetController() { m_client_loaded = m_api->LoadModule("client"); }

// The widget exists before the touch events are subscribed to. The planet is asked of the client,
// so m_client must come first; the labeler is read directly from global::active_planet, hence the
// last assertion.
void QuillmoorEngine::InitRootWidget() {
  m_widget = std::make_unique<QuillmoorWidget>(m_api.get(), m_input.get(), m_window_rect);
  m_widget->SetEnabled(true);
  m_widget->SetVisible(true);
  Subscribe("Pinwheel.TouchesBegan", &TouchesBeganCallback);
  Subscribe("Pinwheel.TouchesMoved", &TouchesMovedCallback);
  Subscribe("Pinwheel.TouchesEnded", &TouchesEndedCallback);
  Subscribe("Pinwheel.DoubleTap", &DoubleTapCallback);
  Subscribe("Pinwheel.TapAndHold", &TapAndHoldCallback);
  Subscribe("Pinwheel.TwoFingerTap", &TwoFingerTapCallback);
  m_local_server.reset(m_api->NewObject("qmLocalServer"));
  QM_FATAL_ASSERT_AT(m_local_server, "shell");
  m_client.reset(m_api->NewObject("qmQuillmoor"));
  QM_FATAL_ASSERT_AT(m_client, "shell");
  m_view.reset(m_api->NewObject("qmView"));
  QM_FATAL_ASSERT_AT(m_view, "shell");
  m_planet = shell::CallForObject(*m_client, "getPlanet");
  QM_FATAL_ASSERT_AT(m_planet, "shell");
  QM_FATAL_ASSERT_AT(global::active_planet, "shell");
  m_widget->SetLabeler(global::active_planet->m_pointlabeler);
}

void QuillmoorEngine::InitAvatar() {
  m_avatar = std::make_unique<QmAvatar>(m_api.get(), m_planet.get(), m_view.get());
  m_widget->SetAvatar(m_avatar.get());
  const _tag_QmPos start{40.005, -105.275, 15000000.0};
  m_avatar->SetPosition(start);
  m_avatar->SetSunPosition(start);
  m_avatar->SetOrientation({0, -89.9999, 0});
}

void QuillmoorEngine::OnClientmapLoad() {
  // A restart of the server publishes the map again: the stacks are made
  // active again, the rest exists already.
  ++m_clientmap_loads;
  // The new manager activates its stacks while being built, before the assignment destroys the old
  // one. The widget must then get the new pointer, as the one it was given earlier is gone.
  m_stack_manager = std::make_unique<QmStackManager>(m_local_server.get());
  if (m_widget) m_widget->SetStackManager(m_stack_manager.get());
  if (m_layers_made) return;
  m_layers_made = true;
  // The setting is text but is sent as a real: "2" goes out as 2.0, text without a leading number
  // as 0.
  const std::string mode = global::rscmgr->GetGlobal("render_mode").c_str();
  m_planet->Send("setRenderMode", {QmSimpleObject(static_cast<float>(std::atoi(mode.c_str())))});
  SetUpLayers();
}

// Filters are made first because the layers are configured with references to them; moving the
// owning pointers at the end leaves the objects in place. The push order matters, since Filter and
// Layer look up by position: Layer(1, 0) is the borders, 1 the cities, 2 the articles.
void QuillmoorEngine::SetUpLayers() {
  QmApi* api = m_api.get();
  auto image = std::make_unique<QmImageFilter>(api);
  auto icon = std::make_unique<QmIconFilter>(api);
  icon->SetRect(7, 0, 0, -16, -16, 32, 32);
  icon->SetColumn(0);
  auto mobile = std::make_unique<QmAnimationFilter>(api);
  auto fader = std::make_unique<QmAnimationFilter2>(api);
  auto node = std::make_unique<QmNodeFilter>(api);
  node->SetRenderingMode(2);
  node->SetForeground({0.6, 1.0, 0.8, 1.0});
  node->SetDepthOrder(0);
  node->SetDepthTest(true);
  node->SetDepthMask(true);
  std::unique_ptr<QmTextFilter> texts[2];
  for (unsigned mode = 0; mode < 2; ++mode) {
    texts[mode] = std::make_unique<QmTextFilter>(api);
    texts[mode]->SetMode(mode);
    texts[mode]->SetFont("Arial:12.antialiased.bold.soft_shadow");
    texts[mode]->SetRect(7, 2, 2, 0, 0, 256, 32);
  }

  auto borders = std::make_unique<QmLineLayer>(api, "borders");
  borders->SetTesselationFactor(0.5);
  borders->SetFilterTile(0, 0, *node);
  auto cities = std::make_unique<QmPointLayer>(api, "ppl");
  cities->SetFilterLabel(0, *texts[0]);
  cities->SetGID(0);
  cities->SetLabelLimit(0, 4);
  cities->SetFilterAnimator(0, *fader);
  auto articles = std::make_unique<QmPointLayer>(api, "layer_550.points");
  articles->SetFilterLabel(0, *icon);
  articles->SetFilterLabel(1, *texts[1]);
  articles->SetGID(2);
  articles->SetLabelLimit(2, 4);
  articles->SetFilterAnimator(0, *fader);

  m_filters.push_back(std::move(image));
  m_filters.push_back(std::move(icon));
  m_filters.push_back(std::move(mobile));
  m_filters.push_back(std::move(fader));
  m_filters.push_back(std::move(node));
  m_filters.push_back(std::move(texts[0]));
  m_filters.push_back(std::move(texts[1]));
  m_layers[1].push_back(std::move(borders));
  m_layers[1].push_back(std::move(cities));
  m_layers[1].push_back(std::move(articles));
  for (auto& layer : m_layers[1]) layer->SetEnabled(true);
}

// ---- layer switches ----

bool QuillmoorEngine::LayersEnabled(int group) {
  QM_FATAL_ASSERT_AT(group == 0 || group == 1, "shell");
  return m_group_enabled[group];
}

// Changes the flag alone; the layers' own switches stay as they are. Other group numbers are
// ignored here, whereas LayersEnabled asserts on them.
void QuillmoorEngine::EnableLayers(int group, bool on) {
  if (group == 0 || group == 1) m_group_enabled[group] = on;
}

// False for every layer of a group that is off. The index must be below GetNumLayers(group).
bool QuillmoorEngine::LayerEnabled(int group, int index) {
  if (group != 0 && group != 1) return false;
  return m_group_enabled[group] && m_layers[group][index]->GetEnabled();
}

// A layer can be switched on only while its group is on: with the flag false, on = true still
// sends SetEnabled(false).
void QuillmoorEngine::EnableLayer(int group, int index, bool on) {
  if (group == 0 || group == 1) m_layers[group][index]->SetEnabled(on && m_group_enabled[group]);
}

void QuillmoorEngine::GetLayerName(int group, int index, std::string& name) {
  if (group == 0) name = m_layer_names[index];
  if (group == 1) name = "";
}

// Group 1 also counts 0 until the first coverage map has made the layers, then 3.
int QuillmoorEngine::GetNumLayers(int group) {
  QM_FATAL_ASSERT_AT(group == 0 || group == 1, "shell");
  return static_cast<int>(m_layers[group].size());
}

// ---- events ----

int QuillmoorEngine::GetIntFromDict(QmComplexObject& dictionary, const char* key, const char* event) {
  // Either step may fail: getItem gives no object, or that object's "get" gives no number. The
  // warning set is keyed by event alone, so a payload with several bad keys logs only the first
  // one.
  double value = 0;
  std::unique_ptr<QmComplexObject> item = shell::CallForObject(dictionary, "getItem", {QmSimpleObject(key)});
  if (!item || !shell::CallForNumber(*item, "get", {}, value)) {
    // Any script may publish these events: a bad payload reads 0, not an abort.
    if (m_warned_events.insert(event).second)
      debug::LogWarning("shell", "%s: the payload has no number \"%s\"; read as 0", event, key);
    return 0;
  }
  // Rounds toward zero: 3.7 reads 3, -3.7 reads -3.
  return static_cast<int>(std::trunc(value));
}

_tag_QmMouseData QuillmoorEngine::ReadTouch(unsigned payload, const char* event, int& count, bool pressed) {
  _tag_QmMouseData touch;
  // Owned: the wrapper gives its reference back.
  std::unique_ptr<QmComplexObject> dict(m_api->WrapObjectID(payload, true));
  count = GetIntFromDict(*dict, "n", event);
  // fields[i] takes the number under keys[i], so both lists must keep the same order and length,
  // and the loop's 8 must match.
  int32_t* fields[] = {&touch.x, &touch.y, &touch.z, &touch.dx, &touch.dy, &touch.dz, &touch.dx2, &touch.dy2};
  const char* keys[] = {"x", "y", "z", "dx", "dy", "dz", "dx2", "dy2"};
  for (int i = 0; i < 8; ++i) *fields[i] = GetIntFromDict(*dict, keys[i], event);
  touch.pressed = pressed ? 1 : 0;
  return touch;
}

bool QuillmoorEngine::ClientmapCallback(unsigned, unsigned user, unsigned) {
  if (QuillmoorEngine* engine = EngineOf(user)) engine->OnClientmapLoad();
  return true;
}

// Began and Moved read the touch as pressed, Ended as released. The answer is true even when no
// engine or widget is there to tell.
bool QuillmoorEngine::TouchesBeganCallback(unsigned, unsigned user, unsigned payload) {
  QuillmoorEngine* engine = EngineOf(user);
  if (!engine || !engine->m_widget) return true;
  int n = 0;
  const _tag_QmMouseData touch = engine->ReadTouch(payload, "Pinwheel.TouchesBegan", n, true);
  engine->m_widget->TouchesBegan(n, touch);
  return true;
}

bool QuillmoorEngine::TouchesMovedCallback(unsigned, unsigned user, unsigned payload) {
  QuillmoorEngine* engine = EngineOf(user);
  if (!engine || !engine->m_widget) return true;
  int n = 0;
  const _tag_QmMouseData touch = engine->ReadTouch(payload, "Pinwheel.TouchesMoved", n, true);
  engine->m_widget->TouchesMoved(n, touch);
  return true;
}

bool QuillmoorEngine::TouchesEndedCallback(unsigned, unsigned user, unsigned payload) {
  QuillmoorEngine* engine = EngineOf(user);
  if (!engine || !engine->m_widget) return true;
  int n = 0;
  const _tag_QmMouseData touch = engine->ReadTouch(payload, "Pinwheel.TouchesEnded", n, false);
  engine->m_widget->TouchesEnded(n, touch);
  return true;
}

bool QuillmoorEngine::DoubleTapCallback(unsigned, unsigned user, unsigned payload) {
  QuillmoorEngine* engine = EngineOf(user);
  if (!engine || !engine->m_widget) return true;
  std::unique_ptr<QmComplexObject> dict(engine->m_api->WrapObjectID(payload, true));
  const char* event = "Pinwheel.DoubleTap";
  const int x = engine->GetIntFromDict(*dict, "cur.x", event), y = engine->GetIntFromDict(*dict, "cur.y", event);
  const int px = engine->GetIntFromDict(*dict, "prev.x", event), py = engine->GetIntFromDict(*dict, "prev.y", event);
  // Gives the payload's reference back before the handler runs, as ReadTouch does by returning.
  dict.reset();
  engine->m_widget->OnDoubleTap(x, y, px, py);
  return true;
}

bool QuillmoorEngine::TapAndHoldCallback(unsigned, unsigned user, unsigned) {
  QuillmoorEngine* engine = EngineOf(user);
  if (engine && engine->m_widget) engine->m_widget->OnTapAndHold();
  return true;
}

bool QuillmoorEngine::TwoFingerTapCallback(unsigned, unsigned user, unsigned) {
  QuillmoorEngine* engine = EngineOf(user);
  if (engine && engine->m_widget) engine->m_widget->OnTwoFingerTap();
  return true;
}
