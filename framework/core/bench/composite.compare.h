#pragma once
// What the composite benchmarks share: AGG drawing n vertical bands of
// 256 x 256 RGB sources into a tile directly (the peer they are compared
// with), and a reporter that keeps the median composites per second of each
// run and prints the ratio of two benchmark families per source count, with
// each side's coefficient of variation over its repetitions. The
// rates count CPU time (the library's rate counters do, for benchmarks not
// timed on the wall clock); the wall-clock ratio of the same runs is printed
// beside them. A comparison can also run both sides in one benchmark, in
// alternating blocks (TimePairedWithBareAgg, PairReporter): on a shared
// machine the two then meet the same load and their ratio holds steady
// while each side's own rate swings.
// Called on the benchmark's main thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/generic/bench/pair.ratio.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/generic/test/thread.cpu.clock.h"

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

// Composites of each side a block. A block of the compositor and one of
// bare AGG take a few milliseconds each: the load of a shared machine seldom
// changes between them, and each side's data is warm again after its first
// composite of a block, as in a loop of its own.
const int kPairBlock = 8;

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration times a block of `ours` (one composite a call, false when
// it failed) and then a block of bare AGG over `sources`, in the calling
// thread's CPU time and on the wall clock. Counters, one value a repetition:
// "ours_per_s" and "bare_per_s" (composites a CPU second), "ratio" (ours over
// bare AGG in CPU time) and "wall_ratio".
template <class Composite>
void TimePairedWithBareAgg(benchmark::State& state, Composite&& ours,
                           std::vector<std::vector<unsigned char> >& sources) {
  std::vector<unsigned char> target(kTileSide * kTileSide * 3);
  double ours_cpu = 0, bare_cpu = 0, ours_wall = 0, bare_wall = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    for (int k = 0; k < kPairBlock; ++k) {
      if (!ours()) {
        state.SkipWithError("a composite failed");
        return;
      }
    }
    const double c1 = ThreadCpuSeconds(), w1 = WallSeconds();
    for (int k = 0; k < kPairBlock; ++k) {
      DrawBandsWithBareAgg(target, sources);
      benchmark::DoNotOptimize(target.data());
    }
    const double c2 = ThreadCpuSeconds(), w2 = WallSeconds();
    ours_cpu += c1 - c0;
    bare_cpu += c2 - c1;
    ours_wall += w1 - w0;
    bare_wall += w2 - w1;
  }
  const double composites = double(state.iterations()) * kPairBlock;
  if (ours_cpu <= 0 || bare_cpu <= 0 || ours_wall <= 0) return;
  state.counters["ours_per_s"] = composites / ours_cpu;
  state.counters["bare_per_s"] = composites / bare_cpu;
  state.counters["ratio"] = bare_cpu / ours_cpu;
  state.counters["wall_ratio"] = bare_wall / ours_wall;
}

// Prints, for each argument of one paired benchmark, the median over its
// repetitions of each side's rate and of their ratio, with the ratio's
// coefficient of variation and each side's.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median" && run.aggregate_name != "cv") continue;
      std::map<std::string, double>& into = run.aggregate_name == "median" ? m_median : m_cv;
      for (const auto& c : run.counters) into[run.run_name.args + "/" + c.first] = c.second.value;
      if (run.aggregate_name == "median") m_repetitions[run.run_name.args] = run.repetitions;
    }
  }
  // "<a> source(s): <label>: x / y composites/s = r in CPU time (median of n
  // paired repetitions, cv c %); wall clock w; cv of each side p % / q %".
  // Then a ratio line for each argument: NAME, N source(s): ours / bare in
  // composites per CPU second.
  void PrintRatios(const std::vector<std::string>& args, const char* label, const std::string& name, Goal goal) {
    for (const std::string& a : args) {
      const double ratio = m_median[a + "/ratio"];
      if (ratio <= 0) continue;
      std::printf(
          "%s source(s): %s: %.0f / %.0f composites/s = %.3f in CPU time (median of %lld paired repetitions, cv %.1f "
          "%%); wall clock %.3f; cv of each side %.1f %% / %.1f %%\n",
          a.c_str(), label, m_median[a + "/ours_per_s"], m_median[a + "/bare_per_s"], ratio,
          static_cast<long long>(m_repetitions[a]), 100 * m_cv[a + "/ratio"], m_median[a + "/wall_ratio"],
          100 * m_cv[a + "/ours_per_s"], 100 * m_cv[a + "/bare_per_s"]);
    }
    for (const std::string& a : args)
      PrintRatio(name + ", " + a + " source(s)", m_median[a + "/ours_per_s"], m_median[a + "/bare_per_s"], goal);
  }

 private:
  std::map<std::string, double> m_median;  // "<args>/<counter>"
  std::map<std::string, double> m_cv;      // a fraction of the mean
  std::map<std::string, int64_t> m_repetitions;
};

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
  // Then a ratio line for each argument: NAME, N source(s): ours / peer in
  // composites per CPU second.
  void PrintRatios(const std::string& ours, const std::string& peer, const std::vector<std::string>& args,
                   const char* label, const std::string& name, Goal goal) {
    for (const std::string& a : args) {
      const double x = m_median[ours + "/" + a], y = m_median[peer + "/" + a];
      if (x > 0 && y > 0) {
        const double wall = RatioOf(m_times[peer + "/" + a], m_times[ours + "/" + a]).wall;
        std::printf(
            "%s source(s): %s: %.0f / %.0f composites/s = %.3f in CPU time; wall clock %.3f; cv %.1f %% / %.1f %%\n",
            a.c_str(), label, x, y, x / y, wall, 100 * m_cv[ours + "/" + a], 100 * m_cv[peer + "/" + a]);
      }
    }
    for (const std::string& a : args)
      PrintRatio(name + ", " + a + " source(s)", m_median[ours + "/" + a], m_median[peer + "/" + a], goal);
  }

 private:
  std::map<std::string, double> m_median;
  std::map<std::string, double> m_cv;  // a fraction of the mean
  std::map<std::string, RunTimes> m_times;
};

}  // namespace bench
