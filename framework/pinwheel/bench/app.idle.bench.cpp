// The settled application left without input with its 25 Hz timer running,
// beside the globe mode's idle driver, each as a child process on the same
// machine one after the other: frames rendered, tile requests and the share
// of one core each used, and the ratio of the two shares (the application's
// goal: at most 1.2 times the globe's). QM_IDLE_SECONDS sets the window
// (default 60 s each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/generic/bench/ratio.line.h"

namespace {

double g_share[2] = {0, 0};

std::string WindowSeconds() {
  const char* text = std::getenv("QM_IDLE_SECONDS");
  return text && std::atof(text) > 0 ? text : "60";
}

// Runs the program and reads its "idle:" line; false without one.
bool IdleLine(const std::string& args, double* share, unsigned* frames, unsigned* requests) {
  const std::string command = std::string(QM_PROGRAM) + " " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, p)) {
    double seconds = 0, cpu = 0;
    long ticks = 0;
    if (std::sscanf(line, "idle: %lf s, %ld ticks, %u frames rendered, %u tile requests, cpu %lf s (%lf", &seconds,
                    &ticks, frames, requests, &cpu, share) == 6) {
      // The printed share has two decimals; an idle minute costs a few
      // milliseconds, so the share is taken from the seconds instead.
      if (seconds > 0) *share = 100.0 * cpu / seconds;
      found = true;
    }
  }
  return pclose(p) == 0 && found;
}

void Idle(benchmark::State& state, int which) {
  const std::string world = std::string(" --world ") + QM_WORLD;
  const std::string args = which == 0 ? "app --headless --home " + std::string(QM_HOME) + world + " --idle " + WindowSeconds()
                                      : "globe" + world + " --idle " + WindowSeconds();
  double share = 0;
  unsigned frames = 0, requests = 0;
  for (auto _ : state) {
    if (!IdleLine(args, &share, &frames, &requests)) state.SkipWithError(("no idle report from: " + args).c_str());
  }
  state.counters["frames_rendered"] = frames;
  state.counters["tile_requests"] = requests;
  state.counters["cpu_percent_of_a_core"] = share;
  g_share[which] = share;
}

void BM_ApplicationIdle(benchmark::State& state) { Idle(state, 0); }
void BM_GlobeIdle(benchmark::State& state) { Idle(state, 1); }
BENCHMARK(BM_ApplicationIdle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_GlobeIdle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_share[1] > 0)
    std::printf("application / globe CPU share while idle: %.4f %% / %.4f %% = %.2f\n", g_share[0], g_share[1],
                g_share[0] / g_share[1]);
  bench::PrintRatio("application / globe CPU share while idle", g_share[0], g_share[1], bench::AtMost(1.2));
  benchmark::Shutdown();
  return 0;
}
