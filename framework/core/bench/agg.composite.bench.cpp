// Composites per second of a 256 x 256 RGB tile from 1, 2 and 4 sources, each
// source a band of the tile drawn as a textured strip: through the
// compositing renderer (a strip of two triangles a source, in one rasteriser
// pass, its texels copied as the mapping moves them by whole texels) beside
// AGG drawing the same quads directly (one path a source, filtered).
// The medians of the repetitions and their ratio are printed at the end.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/core/agg/agg_custom_util.h"
#include "framework/core/bench/composite.compare.h"

namespace {

const unsigned kSize = 256;

struct Sources {
  std::vector<std::vector<unsigned char>> pixels;
  explicit Sources(int n) : pixels(n, std::vector<unsigned char>(kSize * kSize * 3)) {
    for (int k = 0; k < n; ++k) {
      for (size_t i = 0; i < pixels[k].size(); ++i) pixels[k][i] = static_cast<unsigned char>(i * 7 + k * 50);
    }
  }
};

// Band k of n in positions (-1..1) and texture coordinates (0..1).
void Band(int k, int n, Vector2<double>* pos, Vector2<double>* tex) {
  const double x0 = double(k) / n, x1 = double(k + 1) / n;
  const double xs[4] = {x0, x1, x0, x1}, ys[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    tex[i] = Vector2<double>(xs[i], ys[i]);
    pos[i] = Vector2<double>(xs[i] * 2 - 1, ys[i] * 2 - 1);
  }
}

void BM_Renderer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Sources sources(n);
  std::vector<unsigned char> target(kSize * kSize * 3);
  int64_t composites = 0;
  for (auto _ : state) {
    aggc::RendererRgb8FromRgb8 renderer(kSize, kSize, target.data());
    renderer.ClearWithColor(agg::rgba8(0, 0, 0));
    for (int k = n - 1; k >= 0; --k) {
      aggc::TextureRgb8 texture(kSize, kSize, sources.pixels[k].data());
      Vector2<double> pos[4], tex[4];
      Band(k, n, pos, tex);
      renderer.RenderTriangleStrip(4, pos, tex, &texture);
    }
    benchmark::DoNotOptimize(target.data());
    ++composites;
  }
  state.counters["composites_per_s"] = benchmark::Counter(double(composites), benchmark::Counter::kIsRate);
}

void BM_BareAgg(benchmark::State& state) {
  Sources sources(static_cast<int>(state.range(0)));
  bench::TimeBareAgg(state, sources.pixels);
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Renderer", BM_Renderer),
                  benchmark::RegisterBenchmark("BM_BareAgg", BM_BareAgg)}) {
    b->Arg(1)->Arg(2)->Arg(4)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios("BM_Renderer", "BM_BareAgg", {"1", "2", "4"}, "renderer / bare AGG", "renderer / bare AGG",
                       bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
