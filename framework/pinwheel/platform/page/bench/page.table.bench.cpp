// What tables of spanning cells cost the page worker, in the worker's own
// CPU time (read from /proc between requests): a row of cells spanning
// 1,000 columns each over empty rows, in pages of 887 bytes and 1.7 KB,
// beside the same cells spanning one column (goal: at most 1.5x, the
// columns no cell starts in are dropped; they cost the rows times the
// columns spanned, 5 to 8 s for the 887 bytes), and the same shape in
// 20 KB, past the tables' bound, refused (goal: within a second; it took
// the worker's memory).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/bench/page.worker.await.h"

namespace {

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 416;

// A table of one row of `cells` cells spanning `colspan` columns each, and
// `empty` empty rows after it.
std::string WideOverEmptyRows(int cells, int colspan, int empty) {
  std::string html = "<table><tr>";
  for (int i = 0; i < cells; ++i) html += "<td colspan=" + std::to_string(colspan) + ">x";
  for (int i = 0; i < empty; ++i) html += "<tr>";
  return html + "</table>";
}

// The shapes: cells and empty rows (887 bytes, 1.7 KB and 20 KB spanning
// 1,000 columns), and how many times an iteration loads the page: the
// worker's clock counts in hundredths of a second.
struct Shape {
  const char* name;
  int cells, empty, loads;
};
constexpr Shape kShapes[] = {{"887_bytes", 20, 127, 20}, {"1700_bytes", 40, 244, 20}, {"20_kb", 550, 2525, 1}};

// Each iteration's time is the worker's CPU time for the page, laid out or
// refused (the counter says which), a load's share.
void BM_Table(benchmark::State& state, const std::string& html, int loads) {
  page::WorkerOptions options;
  options.seconds = 120;
  page::PageWorker worker(pagebench::StylesheetText(), QM_PAGE_FONT_DIR, options);
  if (!pagebench::StartedOnABlankPage(worker, kViewWidth, kViewHeight, state)) return;
  page::Reply reply;
  for (auto _ : state) {
    const double before = pagebench::WorkerCpuSeconds(worker.Pid());
    for (int i = 0; i < loads; ++i) {
      worker.Load(kViewWidth, kViewHeight, "http://127.0.0.1/table" + std::to_string(i) + ".html", html);
      if (!pagebench::Await(worker, &reply, state)) return;
    }
    state.SetIterationTime((pagebench::WorkerCpuSeconds(worker.Pid()) - before) / loads);
    state.counters["laid_out"] = reply.ok;
  }
  state.counters["bytes"] = double(html.size());
  const pid_t pid = worker.Pid();
  worker.Stop();
  pagebench::Reaped(pid);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (const Shape& shape : kShapes) {
    for (const int colspan : {1000, 1}) {
      const std::string name = std::string("BM_Table_") + shape.name + "/colspan_" + std::to_string(colspan);
      benchmark::RegisterBenchmark(name.c_str(), BM_Table, WideOverEmptyRows(shape.cells, colspan, shape.empty),
                                   shape.loads)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(3)
          ->ReportAggregatesOnly(true);
    }
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("times: the worker's CPU time laying the page out or refusing it\n");
  for (const Shape& shape : kShapes) {
    const std::string wide = std::string("BM_Table_") + shape.name + "/colspan_1000";
    const std::string narrow = std::string("BM_Table_") + shape.name + "/colspan_1";
    const auto laid_out = reporter.counters.find(wide + ":laid_out");
    const bool refused = laid_out != reporter.counters.end() && laid_out->second == 0;
    std::printf("%s: %.0f bytes, %s\n", shape.name, reporter.counters[wide + ":bytes"],
                refused ? "refused" : "laid out");
    if (refused) {
      bench::PrintRatio(std::string(shape.name) + " spanning 1000 columns refused / 1 s", reporter.Time(wide), 1000,
                        bench::AtMost(1));
    } else {
      reporter.PrintTimeRatio(std::string(shape.name) + " spanning 1000 columns / spanning 1", wide, narrow,
                              bench::AtMost(1.5));
    }
  }
  benchmark::Shutdown();
  return 0;
}
