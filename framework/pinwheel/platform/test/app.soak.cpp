// The application's long run: 2,000 frames of scripted interaction headless
// on the settable clock (drags, pinches, double taps, holds that open
// labels, view-mode toggles, locate, settings, About and web-view round
// trips). After every tick, its flush done, the core's live handles stay
// within a fixed band of their count at frame 200 with no upward trend, the
// pointer registry keeps the entries it had once started, and at the end
// the resident set lies within 5 % of its size at frame 200.
//
// Too long for the test run (minutes under the address checker): built with
// the tests, run by hand, build/asan/bin/platform_app_soak.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/pinwheel/platform/app.loop.h"
#include "framework/pinwheel/platform/app.main.h"

// A small quarantine for freed memory, so the resident set shows what the
// program keeps rather than what the address checker holds back.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace {

// QM_SOAK_FRAMES runs longer.
const unsigned kFrames = std::getenv("QM_SOAK_FRAMES") ? unsigned(std::atoi(std::getenv("QM_SOAK_FRAMES"))) : 2000;
const unsigned kWarmFrames = 200;
// Handles a frame may hold beyond the warm count: the pool's objects of the
// frame, labels fading in and out, tiles' objects while they load.
const unsigned kHandleBand = 600;

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One round of every kind of interaction; the fix differs each round so the
// 100 m filter lets it through.
std::string Round(int i) {
  static const char* const kPlaces[] = {"-61.5167 10.6667", "-0.1276 51.5072", "139.6917 35.6895",
                                        "151.2093 -33.8688", "-74.0060 40.7128", "5.3136 52.85"};
  std::ostringstream s;
  s << "drag 60 230 260 230 10\nsettle\npinch 60 10\nsettle\npinch -60 10\nsettle\n"
       "doubletap 200 200\nsettle\nhold 160 230 1.0\nwait 2\nkey done\nsettle\n"
       "key info\ntoggle borders\nkey back\nsettle\nkey info\ntoggle borders\nkey about\nkey back\nkey back\nsettle\n"
       "location "
    << kPlaces[i % 6] << "\nkey locate\nsettle\nkey view\nsettle\ndrag2 10 30 10\nsettle\nkey view\nsettle\n";
  return s.str();
}

// Lines of the program's output that start with `prefix`.
int Lines(const std::string& out, const std::string& prefix) {
  int n = 0;
  for (size_t at = out.find("\n" + prefix); at != std::string::npos; at = out.find("\n" + prefix, at + 1)) ++n;
  return n;
}

struct Sample {
  unsigned frames;
  unsigned handles;
  unsigned pointers;
  long rss_kib;
};

TEST(AppSoak, TwoThousandFramesKeepHandlesAndMemoryFlat) {
  filetest::TempDir dir;
  std::string script;
  for (int i = 0; i < 60; ++i) script += Round(i);
  filetest::WriteFile(dir / "soak.script", script);
  std::vector<std::string> args = {"--headless",        "--world", QM_WORLD_BUNDLE, "--home", dir / "home",
                                   "--script", dir / "soak.script"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());

  std::vector<Sample> samples;
  testing::internal::CaptureStdout();
  const int status = platform::RunApplication(int(argv.size()), argv.data(), [&](const platform::TickSample& t) {
    samples.push_back({t.frames, t.handles, t.pointers, ResidentKiB()});
    if (t.frames >= kFrames) platform::RequestLoopEnd();
  });
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  ASSERT_FALSE(samples.empty());
  ASSERT_GE(samples.back().frames, kFrames) << "the script ended first";

  size_t warm = 0;
  while (samples[warm].frames < kWarmFrames) ++warm;
  const Sample& w = samples[warm];
  unsigned most = w.handles, least = w.handles;
  double early = 0, late = 0;
  size_t n_early = 0, n_late = 0;
  const unsigned middle = (kWarmFrames + kFrames) / 2;
  for (size_t i = warm; i < samples.size(); ++i) {
    most = std::max(most, samples[i].handles);
    least = std::min(least, samples[i].handles);
    if (samples[i].frames < middle) {
      early += samples[i].handles, ++n_early;
    } else {
      late += samples[i].handles, ++n_late;
    }
  }
  // Subscriptions are made while the engine starts and its first frames
  // run; after that none comes or goes.
  for (size_t i = warm; i < samples.size(); ++i) {
    if (samples[i].pointers != w.pointers) {
      ADD_FAILURE() << "pointer registry entries " << w.pointers << " at frame " << kWarmFrames << ", "
                    << samples[i].pointers << " at frame " << samples[i].frames;
      break;
    }
  }
  early /= double(n_early);
  late /= double(n_late);
  const Sample& end = samples.back();
  std::printf("soak: %zu ticks, %u frames; handles at frame %u: %u, then %u..%u, mean %.0f before frame %u and %.0f "
              "after, %u at the end; resident %ld KiB at frame %u, %ld KiB at the end (%+.2f %%)\n",
              samples.size(), end.frames, kWarmFrames, w.handles, least, most, early, middle, late, end.handles,
              w.rss_kib, kWarmFrames, end.rss_kib, 100.0 * double(end.rss_kib - w.rss_kib) / double(w.rss_kib));
  // The resident set every 500 frames, to tell warming caches from a leak.
  for (size_t i = 0, next = 500; i < samples.size(); ++i) {
    if (samples[i].frames < next) continue;
    std::printf("soak: frame %u resident %ld KiB\n", samples[i].frames, samples[i].rss_kib);
    next += 500;
  }
  std::printf("soak: %u pointer registry entries\n", w.pointers);
  std::printf("soak: %d fixes, %d view changes, %d web-view pages\n", Lines(out, "location: "), Lines(out, "view: "),
              Lines(out, "webview: "));
  EXPECT_LE(most, w.handles + kHandleBand) << "live handles beyond the band";
  EXPECT_LE(late, early + kHandleBand / 4.0) << "live handles trend upward";
  EXPECT_LE(end.rss_kib, w.rss_kib + w.rss_kib / 20) << "the resident set grew by more than 5 %";
}

}  // namespace
