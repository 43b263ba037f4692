// What a page's shape costs the page worker, in the worker's own CPU time
// (read from /proc between requests): lines ended by <br> and lines ended by
// <hr> beside the same lines as <div>s, and tables nested in a cell at
// growing depths. Prints the ratios; goals: a line break costs no more than
// 1.5x an empty block a line high, and a level of nested tables adds a
// bounded cost rather than multiplying it (depth 20 over depth 10 <= 4x).
// A line ended by a rule costs a constant factor more than the line as a
// div (the rule is a block of its own beside the line's text): its ratio
// has no goal, but must not grow with the page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/app/page.worker.h"
#include "framework/pinwheel/platform/page/bench/page.worker.await.h"

namespace {

constexpr int kViewWidth = 980;
constexpr int kViewHeight = 416;
// Within the worker's bounds of elements and words: 24,000 breaks alone, or
// 9,500 lines of a word each.
constexpr int kBreaks = 24000;
constexpr int kLines = 9500;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const std::string& StylesheetText() {
  static const std::string text = ReadFile(QM_PAGE_STYLESHEET);
  return text;
}

// The worker's user and system time, in seconds.
double WorkerCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Each iteration's time is the worker's CPU time for laying the page out.
void LaidOutByWorker(benchmark::State& state, const std::string& html) {
  page::WorkerOptions options;
  options.seconds = 120;
  page::PageWorker worker(StylesheetText(), QM_PAGE_FONT_DIR, options);
  page::Reply reply;
  worker.Load(kViewWidth, kViewHeight, "about:blank", "");
  if (!pagebench::Await(worker, &reply, state)) return;
  for (auto _ : state) {
    const double before = WorkerCpuSeconds(worker.Pid());
    worker.Load(kViewWidth, kViewHeight, "http://127.0.0.1/cost.html", html);
    if (!pagebench::Await(worker, &reply, state)) return;
    state.SetIterationTime(WorkerCpuSeconds(worker.Pid()) - before);
  }
  const pid_t pid = worker.Pid();
  worker.Stop();
  pagebench::Reaped(pid);
}

std::string Repeated(const char* head, const std::string& line, int count) {
  std::string html = std::string("<!DOCTYPE html><head>") + head + "</head><body>";
  for (int i = 0; i < count; ++i) html += line;
  return html;
}

// Each level: a row of two cells, then a cell across both holding a list
// whose item holds the next level.
std::string NestedTables(int depth) {
  std::string html = "<!DOCTYPE html><body>";
  for (int i = 0; i < depth; ++i) html += "<table><tr><td>a<td>b<tr><td colspan=2><ul><li>x";
  return html;
}

// Empty lines: breaks, and blocks a line high (a <dd> needs no end tag,
// which the worker's bound of tags would count).
void BM_Breaks(benchmark::State& state) { LaidOutByWorker(state, Repeated("", "<br>", kBreaks)); }
void BM_EmptyBlocks(benchmark::State& state) {
  LaidOutByWorker(state, Repeated("<style>dd { margin: 0; height: 1.15em }</style>", "<dd>", kBreaks));
}
// Lines of a word: each ended by a rule, or each a div.
void BM_LinesEndedByRules(benchmark::State& state) { LaidOutByWorker(state, Repeated("", "line<hr>", kLines)); }
void BM_LinesAsDivs(benchmark::State& state) { LaidOutByWorker(state, Repeated("", "<div>line</div>", kLines)); }
void BM_NestedTables(benchmark::State& state) { LaidOutByWorker(state, NestedTables(int(state.range(0)))); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_Breaks", BM_Breaks),
                  benchmark::RegisterBenchmark("BM_EmptyBlocks", BM_EmptyBlocks),
                  benchmark::RegisterBenchmark("BM_LinesEndedByRules", BM_LinesEndedByRules),
                  benchmark::RegisterBenchmark("BM_LinesAsDivs", BM_LinesAsDivs),
                  benchmark::RegisterBenchmark("BM_NestedTables", BM_NestedTables)->Arg(10)->Arg(14)->Arg(20)->Arg(30)->Arg(40)}) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("times: the worker's CPU time laying the page out\n");
  reporter.PrintTimeRatio("24000 line breaks / empty blocks a line high", "BM_Breaks", "BM_EmptyBlocks",
                          bench::AtMost(1.5));
  reporter.PrintTimeRatio("9500 lines ended by hr / as divs", "BM_LinesEndedByRules", "BM_LinesAsDivs",
                          bench::NoGoal());
  reporter.PrintTimeRatio("nested tables depth 20 / depth 10", "BM_NestedTables/20", "BM_NestedTables/10",
                          bench::AtMost(4));
  benchmark::Shutdown();
  return 0;
}
