// What the page worker costs: zlib's usage example (zlib1g-dev) laid out and
// its first screen drawn through the worker (the page sent, the layout and
// the picture awaited, the pixels read from the shared memory) beside the
// same work in this process; a worker's start (fork, exec, its fonts read,
// its filter in) up to its first answer; and one scroll step through the
// worker. Prints the first paint's ratio (goal <= 1.2) and the start's time
// (goal <= 50 ms) beside the start and end of a program that does nothing,
// which tells how loaded the machine is.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/app/page.source.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/bench/page.worker.await.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace {

constexpr int kWidth = 320;
constexpr int kViewHeight = 416;
const char kAddress[] = "http://127.0.0.1/zlib_how.html";

const std::string& Source() {
  static const std::string source =
      page::PageSource(pagebench::ReadFile("/usr/share/doc/zlib1g-dev/examples/zlib_how.html"), "text/html");
  return source;
}

using pagebench::Await;
using pagebench::Reaped;

// A benchmark's worker, ended and reaped as the benchmark ends.
struct ReapedAtEnd {
  page::PageWorker& worker;
  ~ReapedAtEnd() {
    const pid_t pid = worker.Pid();
    worker.Stop();
    Reaped(pid);
  }
};

void BM_FirstPaintInProcess(benchmark::State& state) {
  page::PageFonts fonts(QM_PAGE_FONT_DIR);
  fonts.LoadFaces();
  const page::Stylesheet stylesheet{pagebench::StylesheetText()};
  std::vector<uint8_t> shown(size_t(kWidth) * kViewHeight * 4);
  for (auto _ : state) {
    page::WebPage web(stylesheet, &fonts, kWidth, kViewHeight);
    std::string reason;
    // Laid out as the worker lays it out: at the width its viewport asks for.
    if (!web.LoadInView(Source(), kAddress, kWidth, kViewHeight, &reason)) return state.SkipWithError(reason.c_str());
    page::Canvas canvas(kWidth, kViewHeight);
    web.Draw(&canvas, 0);
    std::memcpy(shown.data(), canvas.Pixels().data(), shown.size());
    benchmark::DoNotOptimize(shown.data());
  }
}

void BM_FirstPaintThroughWorker(benchmark::State& state) {
  // The worker is kept from page to page, as the view keeps it.
  page::PageWorker worker(pagebench::StylesheetText(), QM_PAGE_FONT_DIR);
  const ReapedAtEnd reaped{worker};
  std::vector<uint8_t> shown(size_t(kWidth) * kViewHeight * 4);
  page::Reply reply;
  worker.Load(kWidth, kViewHeight, "about:blank", "");
  if (!Await(worker, &reply, state)) return;
  for (auto _ : state) {
    worker.Load(kWidth, kViewHeight, kAddress, Source());
    worker.Draw(0, 0, 1, kWidth, kViewHeight);
    if (!Await(worker, &reply, state) || !Await(worker, &reply, state)) return;
    std::memcpy(shown.data(), worker.Pixels(), shown.size());
    benchmark::DoNotOptimize(shown.data());
  }
}

double ChildrenCpuMs() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void BM_WorkerStart(benchmark::State& state) {
  // The worker's own CPU time beside the wall clock's: a loaded machine
  // stretches the one, not the other. Each worker is reaped as it ends,
  // outside the time measured (the application never waits for it).
  const double cpu_before = ChildrenCpuMs();
  for (auto _ : state) {
    pid_t pid = -1;
    {
      page::PageWorker worker(pagebench::StylesheetText(), QM_PAGE_FONT_DIR);
      page::Reply reply;
      worker.Load(kWidth, kViewHeight, "about:blank", "");
      if (!Await(worker, &reply, state)) return;
      pid = worker.Pid();
    }
    state.PauseTiming();
    Reaped(pid);
    state.ResumeTiming();
  }
  state.counters["worker_cpu_ms"] = benchmark::Counter(ChildrenCpuMs() - cpu_before, benchmark::Counter::kAvgIterations);
}

// The floor under a worker's start: a program that does nothing, started
// the way the worker is and waited for.
void BM_EmptyProgramStart(benchmark::State& state) {
  char* const argv[] = {const_cast<char*>("true"), nullptr};
  char* const envp[] = {nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, envp) != 0) return state.SkipWithError("no /bin/true");
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

void BM_ScrollStepThroughWorker(benchmark::State& state) {
  page::PageWorker worker(pagebench::StylesheetText(), QM_PAGE_FONT_DIR);
  const ReapedAtEnd reaped{worker};
  std::vector<uint8_t> shown(size_t(kWidth) * kViewHeight * 4);
  page::Reply reply;
  worker.Load(kWidth, kViewHeight, kAddress, Source());
  if (!Await(worker, &reply, state)) return;
  const int height = reply.height;
  int y = 0;
  for (auto _ : state) {
    y = (y + 7) % (height - kViewHeight);  // a finger's step
    worker.Draw(0, y, 1, kWidth, kViewHeight);
    if (!Await(worker, &reply, state)) return;
    std::memcpy(shown.data(), worker.Pixels(), shown.size());
    benchmark::DoNotOptimize(shown.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_FirstPaintInProcess", BM_FirstPaintInProcess),
                  benchmark::RegisterBenchmark("BM_FirstPaintThroughWorker", BM_FirstPaintThroughWorker),
                  benchmark::RegisterBenchmark("BM_WorkerStart", BM_WorkerStart),
                  benchmark::RegisterBenchmark("BM_EmptyProgramStart", BM_EmptyProgramStart),
                  benchmark::RegisterBenchmark("BM_ScrollStepThroughWorker", BM_ScrollStepThroughWorker)}) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double worker = reporter.times["BM_FirstPaintThroughWorker"];
  const double in_process = reporter.times["BM_FirstPaintInProcess"];
  if (worker > 0 && in_process > 0)
    std::printf(
        "zlib_how.html's first paint through the worker takes %.2fx the time of the same work in this "
        "process (goal <= 1.2x)\n",
        worker / in_process);
  if (reporter.times["BM_WorkerStart"] > 0)
    std::printf("a worker starts and answers in %.1f ms, %.1f ms of its CPU (goal <= 50 ms); a program that does "
                "nothing starts and ends in %.1f ms here now\n",
                reporter.times["BM_WorkerStart"], reporter.counters["BM_WorkerStart:worker_cpu_ms"],
                reporter.times["BM_EmptyProgramStart"]);
  reporter.PrintTimeRatio("first paint through the worker / in this process", "BM_FirstPaintThroughWorker",
                          "BM_FirstPaintInProcess", bench::AtMost(1.2));
  benchmark::Shutdown();
  return 0;
}
