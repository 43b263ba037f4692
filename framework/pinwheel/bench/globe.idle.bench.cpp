// A settled globe left without input, as the program runs it: over the same
// window, the framework's non-continuous mode (a frame only when the client
// wants one) beside its continuous mode (every tick renders), in one run.
// Reports frames rendered, tile requests and CPU time (getrusage) of each
// window and the ratio of their CPU use. QM_IDLE_SECONDS sets the window
// (default 10 s each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "framework/core/api/qmapi.h"
#include "framework/pinwheel/byname.h"
#include "framework/pinwheel/globe.h"

namespace {

double g_cpu_share[2] = {0, 0};

double WindowSeconds() {
  const char* text = std::getenv("QM_IDLE_SECONDS");
  const double s = text ? std::atof(text) : 10.0;
  return s > 0 ? s : 10.0;
}

void Idle(benchmark::State& state, unsigned run_mode) {
  qmObject framework = qmMakeObject(qmClassId("qmFramework"));
  qmCall(framework, "setRunMode", "u", run_mode);
  qmGlobeIdleStats stats = {};
  for (auto _ : state) qmGlobeIdle(WindowSeconds(), &stats);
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
  if (!qmGlobeStart(ctx, qmGlobeDefaultWorld(), nullptr, &view) || qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  if (g_cpu_share[1] > 0)
    std::printf("idle CPU, non-continuous / continuous: %.4f (%.3f %% vs %.3f %% of one core)\n",
                g_cpu_share[0] / g_cpu_share[1], 100.0 * g_cpu_share[0], 100.0 * g_cpu_share[1]);
  qmGlobeStop();
  return 0;
}
