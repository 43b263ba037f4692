// The client object: its start as a component, the order of each frame's
// camera steps and clears, the planet frame's gate on the active stacks,
// and the stack lists it reports to the server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/client/client.capi.h"
#include "quillmoor/client/planet/test/planet.fixture.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/tile.fixture.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

TEST(ClientStartTest, StartsOnceAndRegistersTheController) {
  filetest::CaptureLog();
  EXPECT_EQ(qmInitClient(), 1);
  // Its banner, as every component logs its own, is debug-level: no
  // handler sees it, so the component's library is where it shows.
  EXPECT_FALSE(filetest::LoggedContaining("component loaded"));
  Dl_info library = {};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&qmInitClient), &library), 0);
  // It names a fixed build date and time, not the compile's, so that the
  // library's bytes do not depend on when it was built.
  const std::string bytes = filetest::ReadFile(library.dli_fname);
  for (const char* text : {"Quillmoor component loaded (%s build: %s %s, revision: %s)\n", "Aug 13 2008", "15:48:38"})
    EXPECT_NE(bytes.find(text), std::string::npos) << text << " in " << library.dli_fname;
  ASSERT_NE(global::active_quillmoor, nullptr);
  IResource* found = global::rscmgr->GetExisting("client://");
  EXPECT_EQ(found, static_cast<IResource*>(global::active_quillmoor));
  EXPECT_NE(dynamic_cast<IWidgetController*>(found), nullptr);
  EXPECT_EQ(qmInitClient(), 0);
}

// The scene graph's camera calls, in the order the client makes them.
struct RecordingSceneGraph : SceneGraph {
  void UpdateCamera(double ground) override {
    calls.push_back("update " + std::to_string(std::lround(ground)));
    SceneGraph::UpdateCamera(ground);
  }
  bool CopyCurrentCamera(base::Camera& out, bool prefer) override {
    const bool planet = global::active_planet && &out == &global::active_planet->m_visibility_camera;
    calls.push_back(std::string("copy ") + (planet ? "planet" : "client") + (prefer ? " visibility" : ""));
    return SceneGraph::CopyCurrentCamera(out, prefer);
  }
  std::vector<std::string> calls;
};

class ClientFrameTest : public clienttest::PlanetFixture {
 protected:
  void SetUp() override {
    global::gl = &device;
    client = mem::make<Quillmoor>();
    global::active_quillmoor = client;
    ASSERT_TRUE(client->Init(nullptr));
    planet = global::active_planet;
    ASSERT_NE(planet, nullptr);
    global::scenegraph = &graph;
  }
  void TearDown() override {
    global::scenegraph = nullptr;
    global::active_quillmoor = nullptr;
    mem::_do_free(client);  // deletes the planet
    planet = nullptr;
    EXPECT_EQ(global::active_planet, nullptr);
    global::gl = nullptr;
  }
  Quillmoor* client = nullptr;
  RecordingSceneGraph graph;
};

TEST_F(ClientFrameTest, CameraStepsThenDepthAndStencilClears) {
  // 1000 m of terrain under the camera.
  GiveTerrain(Reach(1), 0.0);
  GiveTerrain(Reach(7), 1000.0);
  graph.SetCameraPose(Vector3<double>(-2.0, 0.5, 1.2), Vector3<double>(0, -M_PI / 2, 0));
  client->Render();
  client->Render();
  const std::vector<std::string> want = {
      "update 0",    "copy planet visibility", "copy client",  // the first frame knows no ground yet
      "update 1000", "copy planet visibility", "copy client",
  };
  EXPECT_EQ(graph.calls, want);
  EXPECT_NEAR(client->m_ground_elevation, 1000.0, 1e-6);
  EXPECT_NEAR(client->m_camera.m_distance, 1.2, 1e-12);
  // No visibility camera: the planet keeps what it had, the client camera is the view camera.
  EXPECT_EQ(device.viewport.clears, 2);
  EXPECT_FALSE(device.viewport.colour);
  EXPECT_TRUE(device.viewport.depth);
  EXPECT_TRUE(device.viewport.stencil);
}

TEST_F(ClientFrameTest, EmptyRectangleWithoutWidget) {
  EXPECT_TRUE(Quillmoor::IsEmpty(client->GetRect()));
  client->m_rect = AABR<int>(0, 0, 320, 460);
  EXPECT_FALSE(Quillmoor::IsEmpty(client->GetRect()));
  EXPECT_TRUE(Quillmoor::IsEmpty(AABR<int>(0, 0, 320, 0)));
  EXPECT_TRUE(Quillmoor::IsEmpty(AABR<int>(5, 0, 5, 460)));
}

// The planet draws nothing (and refines nothing) until the coverage map has
// current stacks in both slot 0 (imagery) and slot 3 (terrain).
TEST_F(ClientFrameTest, PlanetFrameWaitsForBothActiveStacks) {
  auto* server = mem::make<server::LocalServer>();
  server->SetPause(true);  // every load refused at once
  global::local_server = server;
  base::ImageMap& map = server->GetClientmap();
  servertest::NameStacks(map);
  graph.SetCameraPose(Vector3<double>(0.5, 0.2, 2.0), Vector3<double>(0, -M_PI / 2, 0));

  client->Render();
  EXPECT_EQ(planet->m_root.m_children[0], nullptr);
  map.SetActiveStack(0, map.GetStack(1));
  client->Render();
  EXPECT_EQ(planet->m_root.m_children[0], nullptr);  // imagery alone is not enough
  map.SetActiveStack(3, map.GetStack(2));
  client->Render();
  EXPECT_NE(planet->m_root.m_children[0], nullptr);
  EXPECT_DOUBLE_EQ(planet->m_pixels_per_radian, 460 / (53 * M_PI / 180));
  EXPECT_TRUE(planet->m_draw_list.empty());  // emptied by the surface pass
  EXPECT_GT(planet->m_leaf_count, 0u);
  EXPECT_EQ(planet->m_tile_load_slots, 4u);
  EXPECT_EQ(base::ENode::load_priority, 2u);  // this frame's two loads

  global::local_server = nullptr;
  mem::_do_free(server);
}

TEST_F(ClientFrameTest, StackListsReportDeepSeenNodes) {
  auto* server = mem::make<server::LocalServer>();
  global::local_server = server;
  server->FullStackList().push_back(99);
  planet->m_draw_list.push_back(&planet->m_root);
  planet->ResetStackLists();
  EXPECT_TRUE(server->FullStackList().empty());
  EXPECT_GE(server->FullStackList().capacity(), 1u);

  base::ENode* deep = Reach(base::g_offset_table[6]);
  base::ENode* shallow = Reach(base::g_offset_table[3]);
  base::ENode* source = Reach(base::g_offset_table[5]);
  for (base::ENode* n : {deep, shallow, source}) n->SetStacks();
  deep->m_imagery_slot[0].m_stack = 41;
  source->m_imagery_slot[0].m_stack = 42;
  source->m_imagery_slot[0].m_minimal = 43;
  deep->m_nearest[0] = source;
  planet->m_stack_report_level = 2;
  planet->ReportStacks(deep);     // level 6: reported, the level rises to 3
  planet->ReportStacks(shallow);  // level 3: not deeper than the level any more
  shallow->m_level = 7;
  shallow->m_seen = 0;
  planet->ReportStacks(shallow);  // unseen: not reported
  EXPECT_EQ(planet->m_stack_report_level, 3u);
  ASSERT_EQ(server->FullStackList().size(), 1u);
  EXPECT_EQ(server->FullStackList()[0], 41u);
  ASSERT_EQ(server->PotStackList().size(), 1u);
  EXPECT_EQ(server->PotStackList()[0], 42u);
  ASSERT_EQ(server->MinStackList().size(), 1u);
  EXPECT_EQ(server->MinStackList()[0], 43u);
  shallow->m_level = 3;
  planet->m_draw_list.clear();
  global::local_server = nullptr;
  mem::_do_free(server);
}

}  // namespace
