// libFuzzer target: bytes decoded into a run of overlay events and frames,
// fed to the real controller over a scene camera, the client object and a
// planet with nothing loaded (flat ground at sea level) on the do-nothing
// device. After every step the camera's pose must be finite.
//
// A record is 13 bytes: a name index (the event table, an unknown name, a
// null name, or a frame of 33 ms) and three 32-bit integers.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/core/api/context.h"
#include "framework/core/global.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/timer.h"
#include "framework/framework/test/null.gl.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

const char* const kNames[] = {"setenabled", "size",       "mousedown",  "mouseup", "mousemove",
                              "mousewheel", "mouseclick", "onkeypress", "bogus",   nullptr};
constexpr unsigned kFrame = sizeof(kNames) / sizeof(kNames[0]);
constexpr size_t kRecord = 13;

base::Node* MakeNode() { return mem::make<base::ENode>(); }

struct World {
  World() {
    global::gl = &gl;
    base::ENode::m_nodemgr = new base::NodeMgr(0, 4, 4, MakeNode);
    client = new Quillmoor();
    global::active_quillmoor = client;
    Planet* planet = new Planet();  // the client deletes it
    global::active_planet = planet;
    planet->m_root.setup_root();
    client->m_rect = AABR<int>(0, 0, 320, 460);
    g_pSceneGraph = new SceneGraph();
    scenegraph_api_init();  // the controller reaches the camera through these classes
    pool_owner = qmAPIinstantiateClass(qmAPIContext::classTag);
    g_pSceneGraph->SetCameraPose(Vector3<double>(0, 0, 2), Vector3<double>(0, 0, 0));
    core::Timer::Initialize();
    core::Clock::Set(1000000000ull * 1000);
  }
  test::NullGL gl;
  Quillmoor* client = nullptr;
  qmClass* pool_owner = nullptr;  // empties the thread's autorelease pool after each input, as a frame loop does
};

bool Finite(const Vector3<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckCamera(World& w) {
  Vector3<double> lla, hpr;
  if (!g_pSceneGraph->ReadCurrentPose(lla, hpr)) return;
  if (!Finite(lla) || !Finite(hpr)) __builtin_trap();
  // The client follows the scene camera, as each render copies it.
  w.client->m_camera.Setup(lla.x * 57.29577951308232, lla.y * 57.29577951308232, lla.z, hpr.x * 57.29577951308232,
                           hpr.y * 57.29577951308232, hpr.z * 57.29577951308232, 53, 320.0 / 460.0, 0, 0, 1e-6,
                           INFINITY);
  global::active_planet->m_render_camera = w.client->m_camera;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  g_pSceneGraph->SetCameraPose(Vector3<double>(0.2, 0.3, 1 + 20000.0 / 6372795.0), Vector3<double>(0, -1.2, 0));
  CheckCamera(world);
  CompassController compass;
  compass.m_rect = AABR<int>(200, 340, 320, 460);
  compass.Init(nullptr);
  for (size_t at = 0; at + kRecord <= size && at < 400 * kRecord; at += kRecord) {
    const unsigned which = data[at] % (kFrame + 1);
    int32_t v[3];
    std::memcpy(v, data + at + 1, sizeof v);
    if (which == kFrame) {
      core::Clock::Advance(33000);
      compass.Update((v[0] & 1) != 0, Vector2<int>(v[1], v[2]));
      compass.Render();
    } else {
      compass.HandleEvent(kNames[which], v[0], v[1], v[2]);
    }
    CheckCamera(world);
  }
  if (world.pool_owner) APIManager::flush(static_cast<qmAPIContext*>(world.pool_owner));
  return 0;
}
