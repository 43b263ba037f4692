// One frame of the overlay's camera motion during a "move" drag beside one
// bare Quillmoor::ComputeNewCoords call with the same arguments, in one run:
// the ratio is what the motion step adds to the solver it is built on (goal
// at most 1.2). The pointer alternates between two pixels, so the solver's
// memo of its previous call never answers for it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "framework/core/api/context.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/client/test/geometry.fixture.h"
#include "quillmoor/client/ui/compass.controller.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

using geometrytest::kR;
constexpr double kDeg = 3.141592653589793 / 180;
geometrytest::World* g_world = nullptr;
CompassController* g_compass = nullptr;
const Vector2<double> kPixels[2] = {{150, 200}, {158, 209}};

void BM_MoveStep(benchmark::State& state) {
  unsigned i = 0;
  for (auto _ : state) {
    g_compass->m_pointer = g_compass->m_smoothed_pointer = kPixels[++i & 1];
    g_compass->UpdateCameraPosition(0.02f);
    // The camera methods' result objects go, as at the end of a frame.
    APIManager::flush(g_compass->m_context);
  }
}

void BM_ComputeNewCoords(benchmark::State& state) {
  CompassController& c = *g_compass;
  Vector3<double> position, orientation;
  unsigned i = 0;
  for (auto _ : state) {
    g_world->client->ComputeNewCoords(c.m_press_position, c.m_press_orientation,
                                      Vector2<double>(c.m_press_pixel.x, c.m_press_pixel.y), kPixels[++i & 1],
                                      c.m_grab_point, c.m_desired_heading, 10 * kDeg, position, orientation);
    benchmark::DoNotOptimize(position);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  geometrytest::World world;
  g_world = &world;
  world.FlatWorld(200);
  world.Aim(10, 20, 20000, 0, -60);
  SceneGraph scene;
  g_pSceneGraph = &scene;
  scenegraph_api_init();
  scene.SetCameraPose(Vector3<double>(10 * kDeg, 20 * kDeg, 1 + 20000 / kR), Vector3<double>(0, -60 * kDeg, 0));
  CompassController compass;
  g_compass = &compass;
  compass.m_fly_from.x = CompassController::kUnset;
  compass.Init(nullptr);
  compass.HandleEvent("mousedown", 150, 200, 0);
  if (compass.m_mode != "move") {
    std::fprintf(stderr, "the benchmark's press found no ground\n");
    return 1;
  }
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_MoveStep", BM_MoveStep),
                  benchmark::RegisterBenchmark("BM_ComputeNewCoords", BM_ComputeNewCoords)}) {
    b->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double step = reporter.times["BM_MoveStep"], bare = reporter.times["BM_ComputeNewCoords"];
  if (step > 0 && bare > 0)
    std::printf("move step: %.0f ns, ComputeNewCoords: %.0f ns; ratio %.2f (goal <= 1.2)%s\n", step, bare, step / bare,
                reporter.CpuRatio("BM_MoveStep", "BM_ComputeNewCoords").c_str());
  reporter.PrintTimeRatio("move step / ComputeNewCoords", "BM_MoveStep", "BM_ComputeNewCoords", bench::AtMost(1.2));
  benchmark::Shutdown();
  g_pSceneGraph = nullptr;
  g_world = nullptr;
  return 0;
}
