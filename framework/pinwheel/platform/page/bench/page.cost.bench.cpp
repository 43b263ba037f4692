// What a page's shape costs the page worker, in the worker's own CPU time
// (read from /proc between requests): lines ended by <br> and lines ended by
// <hr> beside the same lines as <div>s, and tables nested in a cell at
// growing depths. Prints the ratios; goals: a line break costs no more than
// 1.5x an empty block a line high, and a level of nested tables adds a
// bounded cost rather than multiplying it (depth 20 over depth 10 <= 4x).
// A line ended by a rule costs a constant factor more than the line as a
// div (the rule is a block of its own beside the line's text): its ratio
// has no goal, but must not grow with the page. Boxes that shrink to their
// content nested 23 deep (floats, inline-blocks, CSS tables, inline tables,
// nested tables with a positioned spanning cell, table parts without their
// table alone and between inline-blocks or floats, inline tables around
// boxes of a share of their width, a smallest or largest width or lines
// that do not wrap) beside the same boxes one after another: a bounded
// multiple (each took the worker's whole 10 s), and one such nesting
// within half a second of the worker's CPU. The nestings that grew by a
// factor a level while boxes kept the widths they were offered (tables
// beside words that wrap, spanning cells, floats of a word) as deep as
// the engine lets them nest, beside the same boxes one after another, and
// each within half a second of the worker's CPU.
// And the worker's memory over 100 pages of line breaks, after the 100th
// beside after the 10th: flat within 10 %.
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

// Each iteration's time is the worker's CPU time for laying the page out.
void LaidOutByWorker(benchmark::State& state, const std::string& html) {
  page::WorkerOptions options;
  options.seconds = 120;
  page::PageWorker worker(pagebench::StylesheetText(), QM_PAGE_FONT_DIR, options);
  if (!pagebench::StartedOnABlankPage(worker, kViewWidth, kViewHeight, state)) return;
  page::Reply reply;
  for (auto _ : state) {
    const double before = pagebench::WorkerCpuSeconds(worker.Pid());
    worker.Load(kViewWidth, kViewHeight, "http://127.0.0.1/cost.html", html);
    if (!pagebench::Await(worker, &reply, state)) return;
    state.SetIterationTime(pagebench::WorkerCpuSeconds(worker.Pid()) - before);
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

// The worker's resident memory, in megabytes.
double WorkerMegabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Boxes that shrink to their content: each level's markup, and what closes
// it to make the boxes siblings instead.
struct Shape {
  const char* name;
  const char* level;
  const char* close;
};
constexpr Shape kShapes[] = {
    {"floats", "words <div style='float:left'>", "</div>"},
    {"inline_blocks", "words <span style='display:inline-block'>", "</span>"},
    {"css_tables", "<div style='display:table'><div style='display:table-cell'>x ", "</div></div>"},
    {"inline_tables", "x <div style='display:inline-table'>y ", "</div>"},
    {"positioned_cells", "<table><tr><td>a<td>b<tr><td colspan=2 style='position:relative;top:2px'><ul><li>x",
     "</ul></table>"},
    // Table parts without their table, which the engine wraps in tables of
    // its own, alone and between inline-blocks or floats.
    {"lone_cells", "<div style='display:table-cell'>x ", "</div>"},
    {"lone_rows", "<div style='display:table-row'>x ", "</div>"},
    {"lone_row_groups", "<div style='display:table-row-group'>x ", "</div>"},
    {"lone_cells_inline_blocks", "<div style='display:table-cell'>x <span style='display:inline-block'>y ",
     "</span></div>"},
    {"lone_rows_floats", "<div style='display:table-row'>x <div style='float:left'>y ", "</div></div>"},
    {"lone_row_groups_inline_blocks", "<div style='display:table-row-group'>x <span style='display:inline-block'>y ",
     "</span></div>"},
    // Inline tables around a box of a share of their width, a smallest or
    // largest width, or lines that do not wrap.
    {"inline_tables_shares", "x <div style='display:inline-table'>y <div style='width:50%'>z ", "</div></div>"},
    {"inline_tables_min_widths", "x <div style='display:inline-table'>y <div style='min-width:30px'>z ",
     "</div></div>"},
    {"inline_tables_max_widths", "x <div style='display:inline-table'>y <div style='max-width:300px'>z ",
     "</div></div>"},
    {"inline_tables_nowrap", "x <div style='display:inline-table'>y <div style='white-space:nowrap'>z ",
     "</div></div>"},
};
constexpr int kDepth = 23;

// Copies of the shape 23 deep, or of its 23 boxes one after another: the
// worker's clock counts in hundredths of a second.
constexpr int kCopies = 60;
std::string NestedShape(const Shape& shape, bool nested, int depth = kDepth, int copies = kCopies) {
  std::string html = "<!DOCTYPE html><body>";
  for (int copy = 0; copy < copies; ++copy) {
    for (int i = 0; i < depth; ++i) html += shape.level + std::string(nested ? "" : std::string("end") + shape.close);
    if (nested) {
      html += "end";
      for (int i = 0; i < depth; ++i) html += shape.close;
    }
  }
  return html;
}

// The nestings that grew by a factor a level while a box kept the eight
// widths it was offered last, as deep as the engine's bound on nesting
// lets them go (64 levels; 62 for tables, four elements a level), beside
// the same boxes one after another.
const struct DeepShape {
  const char* name;
  const char* level;
  const char* close;
  int depth;
} kDeepShapes[] = {
    {"tables_beside_wrapping_words", "<table><tr><td>a word wrapping longerword text, in the m <td>", "</table>", 62},
    {"spanning_cells", "<table><tr><td colspan=6>a few words<tr><td>a<td>b<td>c<td>d<td>e<td>f<tr><td>", "</table>",
     62},
    {"floats_of_a_word", "<div style='float:left'>word ", "</div>", 64},
};

std::string DeepShapePage(const DeepShape& shape, bool nested) {
  return NestedShape(Shape{shape.name, shape.level, shape.close}, nested, shape.depth, 1);
}

void BM_Deep(benchmark::State& state, const DeepShape& shape) { LaidOutByWorker(state, DeepShapePage(shape, true)); }
void BM_DeepFlat(benchmark::State& state, const DeepShape& shape) {
  LaidOutByWorker(state, DeepShapePage(shape, false));
}

void BM_Nested(benchmark::State& state, const Shape& shape) { LaidOutByWorker(state, NestedShape(shape, true)); }
void BM_Flat(benchmark::State& state, const Shape& shape) { LaidOutByWorker(state, NestedShape(shape, false)); }

// One worker shown 100 pages of line breaks; its memory after the 10th
// and after the 100th (what one page kept for its breaks' places stayed
// for the worker's life).
void BM_WorkerMemory(benchmark::State& state) {
  page::WorkerOptions options;
  options.seconds = 120;
  page::PageWorker worker(pagebench::StylesheetText(), QM_PAGE_FONT_DIR, options);
  page::Reply reply;
  const std::string html = Repeated("", "<p>line<br>line<br>line</p>", 2000);
  for (auto _ : state) {
    for (int page = 1; page <= 100; ++page) {
      worker.Load(kViewWidth, kViewHeight, "http://127.0.0.1/breaks" + std::to_string(page) + ".html", html);
      if (!pagebench::Await(worker, &reply, state)) return;
      if (page == 10) state.counters["mb_after_10"] = WorkerMegabytes(worker.Pid());
    }
    state.counters["mb_after_100"] = WorkerMegabytes(worker.Pid());
  }
  const pid_t pid = worker.Pid();
  worker.Stop();
  pagebench::Reaped(pid);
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
                  benchmark::RegisterBenchmark("BM_NestedTables", BM_NestedTables)
                      ->Arg(10)
                      ->Arg(14)
                      ->Arg(20)
                      ->Arg(30)
                      ->Arg(40)}) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  for (const Shape& shape : kShapes) {
    for (auto* b : {benchmark::RegisterBenchmark((std::string("BM_Nested_") + shape.name).c_str(), BM_Nested, shape),
                    benchmark::RegisterBenchmark((std::string("BM_Flat_") + shape.name).c_str(), BM_Flat, shape)})
      b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  for (const DeepShape& shape : kDeepShapes) {
    for (auto* b : {benchmark::RegisterBenchmark((std::string("BM_Deep_") + shape.name).c_str(), BM_Deep, shape),
                    benchmark::RegisterBenchmark((std::string("BM_DeepFlat_") + shape.name).c_str(), BM_DeepFlat,
                                                 shape)})
      b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  benchmark::RegisterBenchmark("BM_WorkerMemory", BM_WorkerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("times: the worker's CPU time laying the page out\n");
  reporter.PrintTimeRatio("24000 line breaks / empty blocks a line high", "BM_Breaks", "BM_EmptyBlocks",
                          bench::AtMost(1.5));
  reporter.PrintTimeRatio("9500 lines ended by hr / as divs", "BM_LinesEndedByRules", "BM_LinesAsDivs",
                          bench::NoGoal());
  reporter.PrintTimeRatio("nested tables depth 20 / depth 10", "BM_NestedTables/20", "BM_NestedTables/10",
                          bench::AtMost(4));
  for (const Shape& shape : kShapes) {
    reporter.PrintTimeRatio(std::string(shape.name) + " 60 nested 23 deep / as many one after another",
                            std::string("BM_Nested_") + shape.name, std::string("BM_Flat_") + shape.name,
                            bench::AtMost(10));
    // One page of the shape nested 23 deep within half a second.
    bench::PrintRatio(std::string(shape.name) + " one nested 23 deep / 0.5 s",
                      reporter.Time(std::string("BM_Nested_") + shape.name) / kCopies, 500, bench::AtMost(1));
  }
  for (const DeepShape& shape : kDeepShapes) {
    const std::string nested = std::string("BM_Deep_") + shape.name, flat = std::string("BM_DeepFlat_") + shape.name;
    reporter.PrintTimeRatio(std::string(shape.name) + " " + std::to_string(shape.depth) +
                                " deep / as many one after another",
                            nested, flat, bench::NoGoal());
    bench::PrintRatio(std::string(shape.name) + " " + std::to_string(shape.depth) + " deep / 0.5 s",
                      reporter.Time(nested), 500, bench::AtMost(1));
  }
  const auto megabytes = [&reporter](const char* counter) {
    const auto found = reporter.counters.find(std::string("BM_WorkerMemory:") + counter);
    return found == reporter.counters.end() ? 0.0 : found->second;
  };
  std::printf("worker memory: %.1f MB after 10 pages of line breaks, %.1f MB after 100\n", megabytes("mb_after_10"),
              megabytes("mb_after_100"));
  bench::PrintRatio("worker memory after 100 pages / after 10", megabytes("mb_after_100"), megabytes("mb_after_10"),
                    bench::AtMost(1.1));
  benchmark::Shutdown();
  return 0;
}
