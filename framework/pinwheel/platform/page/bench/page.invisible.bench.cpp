// What invisible characters cost beside spaces, in this process's CPU time:
// a 2 MB page of words joined by zero width spaces beside the same words
// joined by spaces (both past the bound of elements and words, so refused),
// and draws of a paragraph of 14,000 words each ending in a soft hyphen
// beside the same words spaced, drawn screen by screen down the page as a
// drag shows it. Prints the ratios; goal: at most 1.5x spaces for each (the
// cut scanned the rest of the text for each piece before the bound could
// refuse the page, and each draw looked every soft-hyphen word up among its
// siblings).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/shared/web.page.h"

namespace {

constexpr int kWidth = 980;
constexpr int kViewHeight = 416;
// 250,000 words of five letters and a joiner of three bytes: 2 MB.
constexpr int kPageWords = 250000;
// Within the bound: one element and a word each.
constexpr int kDrawnWords = 14000;
constexpr int kScreens = 30;

const page::Stylesheet& TheStylesheet() {
  static const page::Stylesheet stylesheet = [] {
    std::ifstream in(QM_PAGE_STYLESHEET, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return page::Stylesheet{text.str()};
  }();
  return stylesheet;
}

page::PageFonts& Fonts() {
  static page::PageFonts fonts(QM_PAGE_FONT_DIR);
  return fonts;
}

std::string Joined(const char* joiner, int words) {
  std::string html = "<!DOCTYPE html><body><p>";
  html.reserve(size_t(words) * 8 + 64);
  for (int i = 0; i < words; ++i) (html += "words") += joiner;
  return html;
}

void Refused(benchmark::State& state, const char* joiner) {
  const std::string html = Joined(joiner, kPageWords);
  for (auto _ : state) {
    page::WebPage web(TheStylesheet(), &Fonts(), kWidth, kViewHeight);
    std::string reason;
    if (web.Load(html, "http://127.0.0.1/joined.html", &reason)) state.SkipWithError("the page was not refused");
  }
}
void BM_LoadZeroWidthJoined(benchmark::State& state) { Refused(state, "\u200B"); }
void BM_LoadSpaceJoined(benchmark::State& state) { Refused(state, " "); }

// Each iteration draws the laid-out page a screen at a time from its top.
void Drawn(benchmark::State& state, const char* joiner) {
  page::WebPage web(TheStylesheet(), &Fonts(), kWidth, kViewHeight);
  std::string reason;
  if (!web.Load(Joined(joiner, kDrawnWords), "http://127.0.0.1/words.html", &reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  page::Canvas canvas(kWidth, kViewHeight);
  for (auto _ : state)
    for (int screen = 0; screen < kScreens; ++screen) web.Draw(&canvas, screen * kViewHeight / 4);
}
void BM_DrawSoftHyphenWords(benchmark::State& state) { Drawn(state, "\u00AD"); }
void BM_DrawSpacedWords(benchmark::State& state) { Drawn(state, " "); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_LoadZeroWidthJoined", BM_LoadZeroWidthJoined),
                  benchmark::RegisterBenchmark("BM_LoadSpaceJoined", BM_LoadSpaceJoined),
                  benchmark::RegisterBenchmark("BM_DrawSoftHyphenWords", BM_DrawSoftHyphenWords),
                  benchmark::RegisterBenchmark("BM_DrawSpacedWords", BM_DrawSpacedWords)})
    b->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTimeRatio("2 MB page refused: words joined by zero width spaces / by spaces", "BM_LoadZeroWidthJoined",
                          "BM_LoadSpaceJoined", bench::AtMost(1.5));
  std::printf("  the same runs%s\n", reporter.CpuRatio("BM_LoadZeroWidthJoined", "BM_LoadSpaceJoined").c_str());
  reporter.PrintTimeRatio("14000 words drawn down the page: each ending in a soft hyphen / spaced",
                          "BM_DrawSoftHyphenWords", "BM_DrawSpacedWords", bench::AtMost(1.5));
  std::printf("  the same runs%s\n", reporter.CpuRatio("BM_DrawSoftHyphenWords", "BM_DrawSpacedWords").c_str());
  benchmark::Shutdown();
  return 0;
}
