#pragma once
// What the composite benchmarks share: AGG drawing n vertical bands of
// 256 x 256 RGB sources into a tile directly (the peer they are compared
// with), and a reporter that keeps the median composites per second of each
// run and prints the ratio of two benchmark families per source count, with
// each side's coefficient of variation over its repetitions. The
// rates count CPU time (the library's rate counters do, for benchmarks not
// timed on the wall clock); the wall-clock ratio of the same runs is printed
// beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/generic/bench/pair.ratio.h"

#include <agg_image_accessors.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>
#include <agg_span_interpolator_linear.h>

namespace bench {

const unsigned kTileSide = 256;

// One composite: source k of n fills band k of the tile, the last drawn first.
inline void DrawBandsWithBareAgg(std::vector<unsigned char>& target,
                                 std::vector<std::vector<unsigned char> >& sources) {
  typedef agg::pixfmt_rgb24 Pix;
  typedef agg::span_interpolator_linear<> Interp;
  typedef agg::image_accessor_clone<Pix> Accessor;
  const unsigned size = kTileSide;
  const int n = static_cast<int>(sources.size());
  agg::rendering_buffer rows(target.data(), size, size, size * 3);
  Pix pix(rows);
  agg::renderer_base<Pix> base(pix);
  base.clear(agg::rgba8(0, 0, 0));
  agg::rasterizer_scanline_aa<> rasterizer;
  agg::scanline_u8 scanline;
  agg::span_allocator<agg::rgba8> spans;
  for (int k = n - 1; k >= 0; --k) {
    agg::rendering_buffer src_rows(sources[k].data(), size, size, size * 3);
    Pix src(src_rows);
    const double x0 = double(k) * size / n, x1 = double(k + 1) * size / n;
    const double quad[6] = {x0, 0, x1, 0, x0, double(size)};
    agg::trans_affine matrix;
    matrix.parl_to_parl(quad, quad);  // same place in target and source
    Interp interpolator(matrix);
    Accessor accessor(src);
    agg::span_image_filter_rgb_bilinear<Accessor, Interp> filter(accessor, interpolator);
    rasterizer.reset();
    rasterizer.move_to_d(x0, 0);
    rasterizer.line_to_d(x1, 0);
    rasterizer.line_to_d(x1, size);
    rasterizer.line_to_d(x0, size);
    agg::render_scanlines_bin(rasterizer, scanline, base, spans, filter);
  }
}

// The floor both composite benchmarks compare against: the same bands drawn
// with AGG directly, counted in "composites_per_s".
inline void TimeBareAgg(benchmark::State& state, std::vector<std::vector<unsigned char> >& sources) {
  std::vector<unsigned char> target(kTileSide * kTileSide * 3);
  int64_t composites = 0;
  for (auto _ : state) {
    DrawBandsWithBareAgg(target, sources);
    benchmark::DoNotOptimize(target.data());
    ++composites;
  }
  state.counters["composites_per_s"] = benchmark::Counter(double(composites), benchmark::Counter::kIsRate);
}

// Benchmarks report their rate in the counter "composites_per_s".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("composites_per_s");
      if (it == run.counters.end()) continue;
      const std::string key = run.run_name.function_name + "/" + run.run_name.args;
      if (run.aggregate_name == "cv") m_cv[key] = it->second.value;
      if (run.aggregate_name != "median") continue;
      m_median[key] = it->second.value;
      m_times[key] =
          RunTimes{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), TimedOnTheWallClock(run.run_name.time_type)};
    }
  }
  // "<ours> / <peer>: a / b composites/s = ratio in CPU time; wall clock
  // ratio; cv x % / y %" for each argument (one composite an iteration).
  void PrintRatios(const std::string& ours, const std::string& peer, const std::vector<std::string>& args,
                   const char* label) {
    for (const std::string& a : args) {
      const double x = m_median[ours + "/" + a], y = m_median[peer + "/" + a];
      if (x > 0 && y > 0) {
        const double wall = RatioOf(m_times[peer + "/" + a], m_times[ours + "/" + a]).wall;
        std::printf(
            "%s source(s): %s: %.0f / %.0f composites/s = %.3f in CPU time; wall clock %.3f; cv %.1f %% / %.1f %%\n",
            a.c_str(), label, x, y, x / y, wall, 100 * m_cv[ours + "/" + a], 100 * m_cv[peer + "/" + a]);
      }
    }
  }

 private:
  std::map<std::string, double> m_median;
  std::map<std::string, double> m_cv;  // a fraction of the mean
  std::map<std::string, RunTimes> m_times;
};

}  // namespace bench
