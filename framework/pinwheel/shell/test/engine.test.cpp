// The engine on the real components and the sample world, started as the
// application starts it: the main thread's name, the client module, the
// stacks the coverage map activates (once more after a server restart),
// touch payloads published through the event manager, and the handle table
// staying flat over touches and frames.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/global.h"
#include "framework/core/system/thread.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/pinwheel/shell/app.driver.h"
#include "framework/pinwheel/shell/test/sample.world.env.h"
#include "framework/pinwheel/shell/proxy.calls.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/layer/filters/label.filter.image.h"
#include "quillmoor/layer/filters/label.filter.text.mobile.h"
#include "quillmoor/layer/filters/node.filters.h"

namespace {

unsigned Live(QmApi& api) {
  api.Caller()->Call(api.Context(), QM_CONTEXT_GET_HANDLE_COUNT, {});
  return api.Caller()->GetIntegerResult();
}

// A touch payload as the view publishes it: every key there.
std::map<std::string, std::string> TouchPayload(int x, int y, const char* dx = "0", const char* dy = "0") {
  return {{"n", "1"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}, {"z", "0"}, {"dx", dx},
          {"dy", dy}, {"dz", "0"}, {"dx2", "0"}, {"dy2", "0"}};
}

// Publishes `event` with a payload of numbers (and texts for keys whose
// value starts with "text:") as any script can.
void Publish(QmApi& api, QmComplexObject& framework, const char* event, const std::map<std::string, std::string>& items) {
  std::unique_ptr<QmComplexObject> dict(api.NewObject("qmDictionary"));
  for (const auto& [key, value] : items) {
    const bool text = value.rfind("text:", 0) == 0;
    std::unique_ptr<QmComplexObject> item(api.NewObject(text ? "qmString" : "qmNumber"));
    if (text) item->Send("set", {QmSimpleObject(value.substr(5))});
    else item->Send("set", {QmSimpleObject(std::atof(value.c_str()))});
    dict->Send("setItem", {QmSimpleObject(key), QmSimpleObject(item->GetObjectID())});
  }
  ASSERT_TRUE(framework.Send("publishEvent", {QmSimpleObject(event), QmSimpleObject(dict->GetObjectID())}));
}

TEST(ShellEngine, StartsAsTheApplicationAndKeepsTheHandleTableFlat) {
  filetest::TempDir home;
  shelltest::UseSampleWorld(home.path().c_str());
  auto engine = std::make_unique<QuillmoorEngine>();
  ASSERT_EQ(engine->StartError(), "");
  EXPECT_EQ(core::Thread::GetThreadName(core::Thread::GetCurrentThread()), "Main Thread");
  std::string error;
  ASSERT_TRUE(shell::StartHeadless(*engine, error)) << error;
  EXPECT_TRUE(engine->ClientLoaded()) << "loadModule \"client\"";
  QmApi& api = *engine->GetApi();
  QuillmoorWidget& widget = *engine->GetWidget();
  // The window made the devices: the accelerometer proxy exists now.
  {
    std::unique_ptr<QmAccel> accel(engine->GetInputManager()->GetAccelerometer(0));
    EXPECT_NE(accel, nullptr);
  }

  // The one start order: core, framework, base, vector layers, tile server,
  // scene graph, client, then the eleven filter classes one after another.
  const auto& ids = api.ClassIds();
  const char* order[] = {"qmUUID", "qmFramework", "qmBase", "qmPointLayer", "qmLocalServer", "qmScenegraph",
                         "qmQuillmoor"};
  for (size_t i = 0; i + 1 < sizeof order / sizeof order[0]; ++i) {
    ASSERT_TRUE(ids.count(order[i]) && ids.count(order[i + 1])) << order[i] << ", " << order[i + 1];
    EXPECT_LT(ids.at(order[i]), ids.at(order[i + 1])) << order[i] << " before " << order[i + 1];
  }
  const char* filters[] = {"qmNodeFilterDefault",   "qmNodeFilterSimple",       "qmFeatureFilterOddEven",
                           "qmFeatureFilterBinaryGeneric", "qmLabelFilterDefault", "qmLabelFilterCity",
                           "qmLabelFilterImage",    "qmLabelFilterImageMobile", "qmLabelFilterTextMobile",
                           "qmLabelAnimatorMobile", "qmLabelAnimatorFader"};
  ASSERT_TRUE(ids.count(filters[0]));
  EXPECT_GT(ids.at(filters[0]), ids.at("qmQuillmoor"));
  for (unsigned i = 0; i < 11; ++i) {
    ASSERT_TRUE(ids.count(filters[i])) << filters[i];
    EXPECT_EQ(ids.at(filters[i]), ids.at(filters[0]) + i) << filters[i];
  }

  int ticks = 0;
  while (!shell::Settled(*engine) && ticks < 3000) shell::Tick(*engine), ++ticks;
  ASSERT_LT(ticks, 3000) << "the start did not settle";
  ASSERT_NE(engine->StackManager(), nullptr) << "no coverage map arrived";
  // The world's "render_mode = 1": the full renderer.
  EXPECT_TRUE(global::active_planet->m_drawing.FullRendererCurrent());
  EXPECT_NE(engine->StackManager()->Stack(0), nullptr);
  EXPECT_EQ(engine->StackManager()->Stack(1), nullptr);
  EXPECT_EQ(engine->StackManager()->Stack(2), nullptr);
  EXPECT_NE(engine->StackManager()->Stack(3), nullptr);
  _tag_QmPos pos;
  ASSERT_TRUE(engine->GetAvatar()->GetPosition(pos));
  EXPECT_EQ(static_cast<float>(pos.longitude), static_cast<float>(-105.275));
  EXPECT_EQ(static_cast<float>(pos.latitude), static_cast<float>(40.005));
  EXPECT_EQ(static_cast<float>(pos.altitude), 15000000.0f);

  // The seven filters and three layers, read back through the layers' getters.
  ASSERT_EQ(engine->GetNumLayers(1), 3);
  EXPECT_EQ(engine->GetNumLayers(0), 0);
  auto text = [](QmComplexObject* o, const char* method) {
    std::unique_ptr<QmObject> r(o->Call(method));
    return r && r->GetType() == QM_OBJ_TYPE_SIMPLE ? std::string(static_cast<QmSimpleObject*>(r.get())->GetString())
                                                   : std::string("<none>");
  };
  auto number = [](QmComplexObject* o, const char* method, QmArgs args = {}) {
    double v = -1;
    shell::CallForNumber(*o, method, args, v);
    return v;
  };
  auto handle = [](QmComplexObject* o, const char* method, unsigned index) {
    std::unique_ptr<QmComplexObject> r = shell::CallForObject(*o, method, {QmSimpleObject(index)});
    return r ? r->GetObjectID() : 0u;
  };
  QmComplexObject* borders = engine->Layer(1, 0)->Object();
  QmComplexObject* cities = engine->Layer(1, 1)->Object();
  QmComplexObject* articles = engine->Layer(1, 2)->Object();
  EXPECT_EQ(text(borders, "getURL"), "borders");
  EXPECT_EQ(text(cities, "getURL"), "ppl");
  EXPECT_EQ(text(articles, "getURL"), "layer_550.points");
  EXPECT_EQ(number(borders, "getTesselationFactor"), 0.5);
  EXPECT_EQ(number(cities, "getGID"), 0);
  EXPECT_EQ(number(articles, "getGID"), 2);
  EXPECT_EQ(handle(cities, "getFilterLabel", 0), engine->Filter(5)->GetFilterObjectID());
  EXPECT_EQ(handle(cities, "getFilterAnimator", 0), engine->Filter(3)->GetFilterObjectID());
  EXPECT_EQ(handle(articles, "getFilterLabel", 0), engine->Filter(1)->GetFilterObjectID());
  EXPECT_EQ(handle(articles, "getFilterLabel", 1), engine->Filter(6)->GetFilterObjectID());
  EXPECT_EQ(handle(articles, "getFilterAnimator", 0), engine->Filter(3)->GetFilterObjectID());
  {
    std::unique_ptr<QmComplexObject> tile =
        shell::CallForObject(*borders, "getFilterTile", {QmSimpleObject(0u), QmSimpleObject(0u)});
    EXPECT_EQ(tile ? tile->GetObjectID() : 0u, engine->Filter(4)->GetFilterObjectID());
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine->LayerEnabled(1, i)) << i;
  // The node filter as the borders draw it: lines, the colour record's
  // second and third components swapped on the way (153, 204, 255), depth
  // order 0 with test and mask.
  const auto* node = static_cast<const NodeFilter::Default*>(
      APIManager::objectForHandle(engine->Filter(4)->GetFilterObjectID()));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_style.foreground, 0xFFFFCC99u);
  EXPECT_EQ(node->m_style.rendering_mode, 2u);
  EXPECT_EQ(node->m_style.depth_order, 0u);
  EXPECT_EQ(node->m_style.depth_test, 1u);
  EXPECT_EQ(node->m_style.depth_mask, 1u);
  // The icon filter: BMP bytes of column 0 in a 32-pixel box centred on
  // the point (negative offsets arrive signed); the two text filters: their
  // modes, a font found by its description, a 256 x 32 box.
  const auto* icon = dynamic_cast<const LabelFilter::Image*>(
      APIManager::objectForHandle(engine->Filter(1)->GetFilterObjectID()));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->m_format, 2u);
  EXPECT_EQ(icon->m_column, 0u);
  const VectorLayer::SmartRect icon_box = icon->m_rect;
  EXPECT_EQ(std::vector<int64_t>({icon_box.anchor, icon_box.width_mode, icon_box.height_mode, icon_box.x, icon_box.y,
                                  icon_box.width, icon_box.height}),
            std::vector<int64_t>({7, 0, 0, -16, -16, 32, 32}));
  for (unsigned mode = 0; mode < 2; ++mode) {
    const auto* text = dynamic_cast<const LabelFilter::TextMobile*>(
        APIManager::objectForHandle(engine->Filter(5 + mode)->GetFilterObjectID()));
    ASSERT_NE(text, nullptr) << mode;
    EXPECT_EQ(text->m_mode, mode);
    EXPECT_NE(text->m_font, nullptr) << mode;
    const VectorLayer::SmartRect& box = text->m_rect;
    EXPECT_EQ(std::vector<int64_t>({box.anchor, box.width_mode, box.height_mode, box.x, box.y, box.width, box.height}),
              std::vector<int64_t>({7, 2, 2, 0, 0, 256, 32}))
        << mode;
  }

  // The switches: a group switched off shows every layer off while each
  // keeps its own flag, and passes "off" on; group 1 has no names; other
  // groups do nothing.
  engine->EnableLayers(1, false);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(engine->LayerEnabled(1, i));
    EXPECT_TRUE(engine->Layer(1, i)->GetEnabled());
    std::string name = "x";
    engine->GetLayerName(1, i, name);
    EXPECT_EQ(name, "");
  }
  engine->EnableLayer(1, 1, true);
  EXPECT_FALSE(engine->Layer(1, 1)->GetEnabled());
  engine->EnableLayers(2, true);
  engine->EnableLayer(2, 0, true);
  EXPECT_FALSE(engine->LayersEnabled(1));
  engine->EnableLayers(1, true);
  engine->EnableLayer(1, 1, true);

  // The point and line layers tell their object every time; the base's
  // switch only keeps the flag.
  auto sends = [&](const std::function<void()>& act) {
    api.Caller()->Call(api.Context(), QM_CONTEXT_CLEAR_SEND_COUNT, {});
    act();
    api.Caller()->Call(api.Context(), QM_CONTEXT_GET_SEND_COUNT, {});
    return api.Caller()->GetIntegerResult();
  };
  const unsigned none = sends([] {});
  EXPECT_EQ(sends([&] { engine->Layer(1, 1)->SetEnabled(true); }), none + 1);
  EXPECT_EQ(sends([&] { engine->Layer(1, 0)->SetEnabled(true); }), none + 1);
  EXPECT_EQ(sends([&] { engine->Layer(1, 2)->QmLayer::SetEnabled(true); }), none);

  // A restart publishes the coverage map again: the stacks are activated
  // again by a new manager, no filter or layer is made again: a second
  // restart leaves the handle table as the first did.
  std::unique_ptr<QmComplexObject> server(api.NewObject("qmLocalServer"));
  unsigned after[2];
  for (unsigned& live : after) {
    const unsigned loads = engine->ClientmapLoads();
    ASSERT_TRUE(server->Send("restart"));
    // The server's loading thread reads the map again: ticks until it has
    // come, however long a busy machine takes (a count of ticks ran out
    // first in an optimised build, where nothing slows the ticks). The limit
    // only keeps a lost load from hanging the test.
    const auto start = std::chrono::steady_clock::now();
    while (engine->ClientmapLoads() == loads && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
      shell::Tick(*engine);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(engine->ClientmapLoads(), loads + 1);
    EXPECT_NE(engine->StackManager()->Stack(0), nullptr);
    for (int i = 0; i < 10; ++i) shell::Tick(*engine);
    live = Live(api);
  }
  EXPECT_EQ(after[1], after[0]);
  EXPECT_EQ(engine->GetNumLayers(1), 3);

  // Touches published as the view publishes them reach the controller.
  std::unique_ptr<QmComplexObject> framework(api.NewObject("qmFramework"));
  Publish(api, *framework, "Pinwheel.TouchesBegan", TouchPayload(100, 200));
  EXPECT_EQ(widget.TouchesInGame(), 1);
  EXPECT_EQ(widget.GetTouch().x, 100);
  EXPECT_EQ(widget.GetTouch().pressed, 1);
  Publish(api, *framework, "Pinwheel.TouchesMoved", TouchPayload(130, 200, "30.9", "-2.9"));
  EXPECT_EQ(widget.GetTouch().dx, 30);
  EXPECT_EQ(widget.GetTouch().dy, -2);
  Publish(api, *framework, "Pinwheel.TouchesEnded", TouchPayload(130, 200));
  EXPECT_EQ(widget.TouchesInGame(), 0);
  EXPECT_EQ(widget.GetTouch().pressed, 0);
  Publish(api, *framework, "Pinwheel.DoubleTap", {{"cur.x", "5"}, {"cur.y", "5"}, {"prev.x", "5"}, {"prev.y", "5"}});
  EXPECT_EQ(widget.GetFlight().progress, 0) << "a double tap in orbit mode asks for a flight";

  // On the real camera and planet: a double tap on the ground flies to the
  // point under the pixel and ends on it; one on the sky rises over the
  // point below, never to a pose that is not a number. (The drag above
  // runs out first: a moving camera abandons a flight.)
  for (int i = 0; i < 3000 && !shell::Settled(*engine); ++i) shell::Tick(*engine);
  ASSERT_TRUE(engine->GetAvatar()->GetPosition(pos));
  const double startAltitude = pos.altitude;
  widget.OnDoubleTap(5, 5, 5, 5);
  for (int i = 0; i < 1000 && std::isfinite(widget.GetFlight().progress); ++i) shell::Tick(*engine);
  ASSERT_FALSE(std::isfinite(widget.GetFlight().progress));
  ASSERT_TRUE(engine->GetAvatar()->GetPosition(pos));
  const double skyAltitude = pos.altitude;
  EXPECT_TRUE(std::isfinite(pos.latitude) && std::isfinite(pos.longitude) && std::isfinite(pos.altitude));
  EXPECT_NEAR(skyAltitude, std::min(4 * startAltitude, 25000000.0), 100);
  _tag_QmPos target;
  ASSERT_TRUE(engine->GetAvatar()->GetGroundTarget({200, 300}, 150, 0.001, target));  // bottom-up y
  ASSERT_TRUE(std::isfinite(target.latitude));
  widget.OnDoubleTap(200, 460 - 300, 200, 460 - 300);
  for (int i = 0; i < 1000 && std::isfinite(widget.GetFlight().progress); ++i) shell::Tick(*engine);
  ASSERT_TRUE(engine->GetAvatar()->GetPosition(pos));
  EXPECT_NEAR(pos.latitude, target.latitude, 0.01);
  EXPECT_NEAR(pos.longitude, target.longitude, 0.01);

  // A script's payload without the keys, or with a text: read as 0 with one
  // warning per event, never an abort.
  filetest::CaptureLog();
  Publish(api, *framework, "Pinwheel.TouchesBegan", {{"x", "text:left"}});
  Publish(api, *framework, "Pinwheel.TouchesBegan", {});
  EXPECT_EQ(widget.GetTouch().x, 0);
  int warnings = 0;
  for (const filetest::LogLine& line : filetest::Logged())
    if (line.msg.find("Pinwheel.TouchesBegan") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);

  // A hundred touches and frames leave the handle table as it was after a tick.
  for (int i = 0; i < 20; ++i) shell::Tick(*engine);
  const unsigned settled = Live(api);
  for (int i = 0; i < 100; ++i) {
    Publish(api, *framework, "Pinwheel.TouchesMoved", TouchPayload(100, 200, "1"));
    engine->Framework()->Send("update");
    shell::Tick(*engine);
  }
  EXPECT_EQ(Live(api), settled);

  // The phone turned: readings of the framework's accelerometer, fed from a
  // queue, snap the screen's orientation; 60 degrees reaches a quarter
  // turn, 50 degrees stays upright; the roll follows.
  const double kPi = 3.141592653589793;
  struct Turn {
    double degrees, angle;
  } turns[] = {{60, -kPi / 2}, {-60, kPi / 2}, {50, 0}, {-50, 0}};
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.degrees);
    const double r = turn.degrees * kPi / 180;
    accelerometer::UseQueue({{0.0, std::sin(r), -std::cos(r), 0.0}});
    shell::Tick(*engine);  // the window's messages hand the reading over
    EXPECT_TRUE(widget.FrameWanted()) << "a new reading wants a frame";
    for (int i = 0; i < 60; ++i) shell::Tick(*engine);
    EXPECT_NEAR(widget.ScreenAngle(), turn.angle, 1e-12);
    _tag_QmOrientation o;
    ASSERT_TRUE(engine->GetAvatar()->GetOrientation(o));
    EXPECT_NEAR(o.roll, turn.angle * 180 / kPi, 0.01);
  }
}

}  // namespace
