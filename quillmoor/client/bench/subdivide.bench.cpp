// Subdivide over a settled tree of about 5,000 visited nodes, beside a bare
// walk of the same nodes that only recomputes each node's projected size
// and visibility (the floor any refinement pays). Side by side in one run;
// prints the nodes and the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/framework/test/null.device.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/planet/test/visited.nodes.h"

namespace {

test::NullDevice g_device;
Planet* g_planet = nullptr;
std::vector<base::ENode*> g_visited;

void Refine() {
  g_planet->m_draw_list.clear();
  g_planet->Subdivide();
}

void BM_Subdivide(benchmark::State& state) {
  for (auto _ : state) Refine();
  state.SetItemsProcessed(state.iterations() * g_visited.size());
}

void BM_BareWalk(benchmark::State& state) {
  const Vector4<double>& p = g_planet->m_visibility_camera.m_position;
  const Vector3<double> eye(p.x, p.y, p.z);
  for (auto _ : state) {
    unsigned seen = 0;
    for (base::ENode* n : g_visited) {
      n->recompute_projected_size(eye, g_planet->m_pixels_per_radian);
      seen += n->is_visible(g_planet->m_visibility_camera) ? 1 : 0;
    }
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * g_visited.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  global::gl = &g_device;
  global::g_resourcemgr.AddGlobal("node_cache", "16384");
  g_planet = new Planet();
  global::active_planet = g_planet;
  g_planet->Init();
  // A low oblique view over the Alps, as a phone held at a slant sees it.
  g_planet->m_visibility_camera.Setup(8, 46, 1.0 + 300000 / 6372795.0, 30, -50, 0, 53, 320.0 / 460.0, 0, 0, 1e-5,
                                      std::numeric_limits<double>::infinity());
  // The drawable's pixels per radian, scaled until the view visits ~5,000 nodes.
  g_planet->m_pixels_per_radian = 460 / (53 * M_PI / 180);
  for (int step = 0; step < 40; ++step) {
    for (int i = 0; i < 3; ++i) Refine();  // grown and settled
    g_visited = clienttest::VisitedNodes(&g_planet->m_root);
    if (g_visited.size() >= 5000) break;
    g_planet->m_pixels_per_radian *= 1.15;
  }
  g_planet->m_tile_load_slots = 0;  // the loads of a settled view have all been made
  std::printf("settled tree: %zu visited nodes, %u leaves, %.0f pixels per radian\n", g_visited.size(),
              g_planet->m_leaf_count, g_planet->m_pixels_per_radian);

  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Subdivide", BM_Subdivide),
                  benchmark::RegisterBenchmark("BM_BareWalk", BM_BareWalk)})
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_Subdivide"], bare = reporter.times["BM_BareWalk"];
  if (ours > 0 && bare > 0)
    std::printf("Subdivide: %.1f us per frame, bare walk %.1f us; ratio %.2f%s\n", ours, bare, ours / bare,
                reporter.CpuRatio("BM_Subdivide", "BM_BareWalk").c_str());
  reporter.PrintTimeRatio("Subdivide / bare walk", "BM_Subdivide", "BM_BareWalk", bench::NoGoal());
  benchmark::Shutdown();
  delete g_planet;
  global::gl = nullptr;
  return 0;
}
