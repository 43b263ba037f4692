// Clipping a self-intersecting ring of 200, 400, 800 and 1,600 vertices
// against a box, as contours and as triangle strips, side by side. Nearly
// every pair of the ring's edges crosses, so the crossings k grow four-fold
// with each doubling; a clipper in O(k log k) takes a little over four times
// as long.
#include <benchmark/benchmark.h>

#include "framework/core/bench/growth.report.h"
#include "framework/core/gpc/gpc.h"
#include "framework/core/test/gpc.test.helpers.h"

namespace {

using gpctest::Poly;

void BM_ClipSelfCrossingRing(benchmark::State& state) {
  Poly ring{gpctest::ZigzagRing(static_cast<int>(state.range(0)))}, box{gpctest::Box(100, -10, 900, 1010)};
  for (auto _ : state) {
    gpc_polygon result;
    gpc_polygon_clip(GPC_INT, &ring, &box, &result);
    benchmark::DoNotOptimize(result.num_contours);
    gpc_free_polygon(&result);
  }
}

void BM_StripSelfCrossingRing(benchmark::State& state) {
  Poly ring{gpctest::ZigzagRing(static_cast<int>(state.range(0)))}, box{gpctest::Box(100, -10, 900, 1010)};
  for (auto _ : state) {
    gpc_tristrip result;
    gpc_tristrip_clip(GPC_INT, &ring, &box, &result);
    benchmark::DoNotOptimize(result.num_strips);
    gpc_free_tristrip(&result);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto* b : {benchmark::RegisterBenchmark("BM_ClipSelfCrossingRing", BM_ClipSelfCrossingRing),
                  benchmark::RegisterBenchmark("BM_StripSelfCrossingRing", BM_StripSelfCrossingRing)}) {
    b->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond);
  }
  bench::GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
