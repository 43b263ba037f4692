// A settled globe left without input, as the program runs it: over the same
// window, the framework's non-continuous mode driven by the program's frame
// driver (asleep while the client wants no frame) beside its continuous
// mode driven by a plain 0.04 s tick (every tick renders), in one run.
// Reports frames rendered, tile requests and CPU time (getrusage) of each
// window and the ratio of their CPU use. QM_IDLE_SECONDS sets the window
// (default 10 s each).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/core/api/qmapi.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

// The globe without the application's layers.
const char* const kBareGlobe[] = {"app_layers=none", nullptr};


double g_cpu_share[2] = {0, 0};

double WindowSeconds() {
  const char* text = std::getenv("QM_IDLE_SECONDS");
  const double s = text ? std::atof(text) : 10.0;
  return s > 0 ? s : 10.0;
}

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The framework's frame on every 0.04 s tick, as a timer that never sleeps.
void Tick(qmObject framework, double seconds, qmGlobeIdleStats* stats) {
  unsigned frames0 = 0, requests0 = 0, frames1 = 0, requests1 = 0;
  qmGlobeFrameCounts(&frames0, &requests0);
  const double cpu0 = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  unsigned ticks = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    qmCall(framework, "runOnce", "");
    ++ticks;
    next += std::chrono::milliseconds(40);
    std::this_thread::sleep_until(next);
  }
  qmGlobeFrameCounts(&frames1, &requests1);
  stats->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stats->cpu_seconds = CpuSeconds() - cpu0;
  stats->ticks = ticks;
  stats->rendered = frames1 - frames0;
  stats->requests = requests1 - requests0;
}

void Idle(benchmark::State& state, unsigned run_mode) {
  qmObject framework = qmMakeObject(qmClassId("qmFramework"));
  qmCall(framework, "setRunMode", "u", run_mode);
  qmGlobeIdleStats stats = {};
  for (auto _ : state) {
    if (run_mode == 0)
      qmGlobeIdle(WindowSeconds(), &stats);
    else
      Tick(framework, WindowSeconds(), &stats);
  }
  qmCall(framework, "setRunMode", "u", 0u);
  state.counters["seconds"] = stats.seconds;
  state.counters["ticks"] = stats.ticks;
  state.counters["frames_rendered"] = stats.rendered;
  state.counters["tile_requests"] = stats.requests;
  state.counters["cpu_percent_of_a_core"] = 100.0 * stats.cpu_seconds / stats.seconds;
  g_cpu_share[run_mode & 1] = stats.cpu_seconds / stats.seconds;
}

void BM_IdleNonContinuous(benchmark::State& state) { Idle(state, 0); }
void BM_IdleContinuous(benchmark::State& state) { Idle(state, 1); }
BENCHMARK(BM_IdleNonContinuous)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleContinuous)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qmInit();
  const qmHandle ctx = qmCreateContext();
  const qmGlobeView view = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
  if (!qmGlobeStart(ctx, qmGlobeDefaultWorld(), kBareGlobe, &view) || qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  if (g_cpu_share[1] > 0)
    std::printf("idle CPU, non-continuous / continuous: %.4f (%.3f %% vs %.3f %% of one core)\n",
                g_cpu_share[0] / g_cpu_share[1], 100.0 * g_cpu_share[0], 100.0 * g_cpu_share[1]);
  bench::PrintRatio("idle CPU, non-continuous / continuous", g_cpu_share[0], g_cpu_share[1], bench::NoGoal());
  qmGlobeStop();
  return 0;
}
