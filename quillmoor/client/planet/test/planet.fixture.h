#pragma once
// A started planet over the do-nothing device with the 320 x 460 viewport,
// and helpers to aim its visibility camera and to give nodes terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/core/global.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/node/node.mgr.h"
#include "quillmoor/base/test/enode.fixture.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/scenegraph/test/fake.viewport.h"

namespace clienttest {

class PlanetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    global::gl = &device;
    planet = new Planet();
    global::active_planet = planet;
    planet->Init();
  }
  void TearDown() override {
    delete planet;
    global::gl = nullptr;
  }
  // Looks straight down from `distance` (earth radii) over a point in degrees.
  void LookDownAt(double lon, double lat, double distance) {
    planet->m_visibility_camera.Setup(lon, lat, distance, 0, -90, 0, 53, 320.0 / 460.0, 0, 0, 1e-4,
                                      std::numeric_limits<double>::infinity());
  }
  Vector3<double> Eye() const {
    const Vector4<double>& p = planet->m_visibility_camera.m_position;
    return Vector3<double>(p.x, p.y, p.z);
  }
  // Grows the tree down to the node with `id` and returns it.
  base::ENode* Reach(uint64_t id) { return enodetest::ReachNode(&planet->m_root, id); }
  // The node's own terrain: flat, `metres` above sea level everywhere.
  void GiveTerrain(base::ENode* n, double metres) {
    // Not a load the planet asked for: its slot count stays as it is.
    const unsigned slots = planet->m_tile_load_slots;
    // The grid's low end everywhere, over the range [metres, metres + 1].
    enodetest::LoadElevationTile(n, metres, metres + 1.0, [](unsigned, unsigned) { return -1.0; });
    planet->m_tile_load_slots = slots;
  }

  test::ViewportDevice device;
  Planet* planet = nullptr;
};

}  // namespace clienttest
