// The CPU pick beside the elevation lookup it is built from, in one run: a
// pixel's ray walked to the loaded terrain (Quillmoor::Pick, the secant
// search) beside one GetDeepestNode + GetElevation at the point it finds.
// The ratio is the pick's cost counted in elevation lookups.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/client/test/geometry.fixture.h"

namespace {

geometrytest::World* g_world = nullptr;
const Vector2<int> kPixel(200, 180);

void BM_Pick(benchmark::State& state) {
  const Matrix44<double> m = g_world->PickMatrix();
  for (auto _ : state) benchmark::DoNotOptimize(g_world->client->Pick(kPixel, m));
}

void BM_ElevationLookup(benchmark::State& state) {
  const Vector3<double> hit = g_world->client->Pick(kPixel, g_world->PickMatrix());
  const Vector2<double> point(hit.x * earth::kRadiansPerDegree, hit.y * earth::kRadiansPerDegree);
  base::ENode* root = &g_world->planet->m_root;
  for (auto _ : state) {
    base::ENode* n = base::ENode::GetDeepestNode(root, point);
    benchmark::DoNotOptimize(n ? n->GetElevation(point) : 1.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  geometrytest::World world;
  g_world = &world;
  // Twelve levels of loaded hills round the place, seen at a slant from 20 km.
  const double lon = 7.3, lat = 46.1;
  world.HillsDownTo(Vector2<double>(lon * earth::kRadiansPerDegree, lat * earth::kRadiansPerDegree), 12);
  world.Aim(lon, lat - 0.3, 2e4, 0, -30);
  const Vector3<double> hit = world.client->Pick(kPixel, world.PickMatrix());
  if (!std::isfinite(hit.x)) {
    std::fprintf(stderr, "the benchmark's pixel shows no ground\n");
    return 1;
  }
  std::printf("pick at (%.4f, %.4f), %.1f m\n", hit.x, hit.y, hit.z);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Pick", BM_Pick),
                  benchmark::RegisterBenchmark("BM_ElevationLookup", BM_ElevationLookup)}) {
    b->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double pick = reporter.times["BM_Pick"], lookup = reporter.times["BM_ElevationLookup"];
  if (pick > 0 && lookup > 0)
    std::printf("pick: %.0f ns, elevation lookup: %.0f ns; the pick costs %.1f lookups%s\n", pick, lookup,
                pick / lookup, reporter.CpuRatio("BM_Pick", "BM_ElevationLookup").c_str());
  reporter.PrintTimeRatio("pick / elevation lookup", "BM_Pick", "BM_ElevationLookup", bench::NoGoal());
  benchmark::Shutdown();
  g_world = nullptr;
  return 0;
}
