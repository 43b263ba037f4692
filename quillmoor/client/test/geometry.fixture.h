#pragma once
// A client object over a planet that is not started: a bare tile tree whose
// terrain the test loads itself, the phone's 320 x 460 viewport as the
// client's rectangle and a camera set by hand. No device is drawn to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/core/global.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/test/enode.fixture.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"

namespace geometrytest {

constexpr double kR = earth::kMetersPerUnit;
constexpr double kNoFar = std::numeric_limits<double>::infinity();

// Plain, so that the benchmark builds the same world.
struct World {
  World() {
    global::gl = &gl;
    mgr = new base::NodeMgr(0, 4, 4, enodetest::MakeENode);
    base::ENode::m_nodemgr = mgr;
    client = new Quillmoor();
    global::active_quillmoor = client;
    planet = new Planet();  // the client deletes it
    global::active_planet = planet;
    planet->m_root.setup_root();
    client->m_rect = AABR<int>(0, 0, 320, 460);
  }
  ~World() {
    planet->m_root.release_children(true);
    planet->m_root.release_self(false);
    delete client;
    delete mgr;
    base::ENode::m_nodemgr = nullptr;
    global::gl = nullptr;
  }
  // The client's camera and the planet's render camera: angles in degrees,
  // altitude in metres.
  void Aim(double lon, double lat, double altitude, double heading, double pitch, double roll = 0) {
    client->m_camera.Setup(lon, lat, 1 + altitude / kR, heading, pitch, roll, 53, 320.0 / 460.0, 0, 0, 1e-6, kNoFar);
    planet->m_render_camera = client->m_camera;
  }
  // Hilly ground down to `levels` below the root around `point`
  // (longitude, latitude in radians): every node on the way holds terrain,
  // and so do its siblings.
  void HillsDownTo(const Vector2<double>& point, unsigned levels) {
    base::ENode* n = &planet->m_root;
    n->SetStacks();
    for (unsigned level = 0; level < levels; ++level) {
      n->create_children();
      base::ENode* next = nullptr;
      for (base::Node* c : n->m_children) {
        if (!c) continue;
        base::ENode* e = static_cast<base::ENode*>(c);
        enodetest::LoadElevationTile(
            e, 0, 2000, [level](unsigned r, unsigned col) { return std::sin(r * 0.3 + level) * std::cos(col * 0.2); });
        const AABR<double>& reg = e->m_region;
        if (point.x >= reg.min.x && point.x <= reg.max.x && point.y >= reg.min.y && point.y <= reg.max.y) next = e;
      }
      if (!next) return;
      n = next;
    }
  }
  // Flat ground `metres` high over the whole tree: both children of the root.
  void FlatWorld(double metres) {
    planet->m_root.SetStacks();
    planet->m_root.create_children();
    for (base::Node* c : planet->m_root.m_children)
      if (c)
        enodetest::LoadElevationTile(static_cast<base::ENode*>(c), metres, metres,
                                     [](unsigned, unsigned) { return 0.0; });
  }
  // The inverse view-projection of the client's camera, as a pick takes it.
  Matrix44<double> PickMatrix() const { return client->m_camera.m_frame * client->m_camera.m_projection_inverse; }

  test::NullGL gl;
  base::NodeMgr* mgr = nullptr;
  Quillmoor* client = nullptr;
  Planet* planet = nullptr;
};

class ClientGeometry : public ::testing::Test, public World {};

}  // namespace geometrytest
