// The application's long run: scripted interaction headless on the settable
// clock (drags, pinches, double taps, holds that open labels, view-mode
// toggles, locate, settings, About and web-view round trips), 2,000 frames
// measured after a warm-up. After every tick, its flush done, the main
// thread's autorelease pool is empty, the core's live handles stay within a
// fixed band with no upward trend, the pointer registry keeps the entries it
// had once started and the label-texture cache holds at most its 32. Over
// the measured frames the tile tree's node count does not change, its
// texture and vertex-buffer pools stay within capacity and flat, and the
// resident set and the live heap stay within a few per cent.
//
// Why a warm-up of 4,000 frames: the rounds visit six places in turn, one
// per round of about 670 frames, so the tile tree's pools fill with each
// place's tiles until every place has been seen once (the node cache is
// full from the first frames; textures and buffers are made only as tiles
// first need them). Measured on the first six rounds: 22 textures and 26
// buffers at frame 250, 38 and 101 at frame 4,000, 39 and 101 at 6,000.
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

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "interfaces/framework/label.cache.h"
#include "interfaces/framework/opengl.h"
#include "framework/pinwheel/platform/app.loop.h"
#include "framework/pinwheel/platform/app.main.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"

// A small quarantine for freed memory, so the resident set shows what the
// program keeps rather than what the address checker holds back.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
// The sanitizers' count of bytes allocated and not yet freed: the live heap,
// free of the resident set's page and quarantine noise. Weak, so the soak
// also links without a sanitizer (it then reads 0).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

const unsigned kWarmFrames = 4000;
// QM_SOAK_FRAMES measures longer.
const unsigned kFrames =
    kWarmFrames + (std::getenv("QM_SOAK_FRAMES") ? unsigned(std::atoi(std::getenv("QM_SOAK_FRAMES"))) : 2000);
// Pool entries the measured frames may still add: the odd tile first seen
// late (one texture between frames 4,000 and 6,000).
const unsigned kPoolSlack = 4;
// Handles a frame may hold beyond the warm count: the pool's objects of the
// frame, labels fading in and out, tiles' objects while they load.
const unsigned kHandleBand = 600;

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapKiB() {
  return __sanitizer_get_current_allocated_bytes ? long(__sanitizer_get_current_allocated_bytes() / 1024) : 0;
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
  long heap_kib;  // bytes the program holds allocated, as the allocator counts them
  unsigned pooled;
  // The tile tree's pools and the label-texture cache: entries made so far.
  unsigned nodes, textures, buffers, labels;
};

// The caches that fill while the soak runs, with their capacities.
struct Caps {
  unsigned textures, buffers, labels;
};

Caps Capacities() {
  const base::NodeMgr* m = base::ENode::m_nodemgr;
  return {m ? m->m_textures.capacity() : 0, m ? m->m_buffers.capacity() : 0,
          global::gl && global::gl->m_label_textures ? global::gl->m_label_textures->capacity() : 0};
}

Sample Take(const platform::TickSample& t) {
  const base::NodeMgr* m = base::ENode::m_nodemgr;
  const LabelTextures* labels = global::gl ? global::gl->m_label_textures : nullptr;
  return {t.frames,
          t.handles,
          t.pointers,
          ResidentKiB(),
          HeapKiB(),
          t.pooled,
          m ? unsigned(m->m_nodes.size()) : 0,
          m ? m->m_textures.count() : 0,
          m ? m->m_buffers.count() : 0,
          labels ? unsigned(labels->size()) : 0};
}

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
  Caps caps = {};
  testing::internal::CaptureStdout();
  const int status = platform::RunApplication(int(argv.size()), argv.data(), [&](const platform::TickSample& t) {
    samples.push_back(Take(t));
    if (samples.size() == 1) caps = Capacities();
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
  const Sample* full_pool = nullptr;
  const Sample* labels_over = nullptr;
  for (const Sample& s : samples) {
    if (!full_pool && s.pooled != 0) full_pool = &s;
    if (!labels_over && s.labels > caps.labels) labels_over = &s;
  }
  EXPECT_EQ(full_pool, nullptr) << full_pool->pooled << " objects left in the autorelease pool after the flush of frame "
                                << full_pool->frames;
  EXPECT_EQ(caps.labels, 32u);
  EXPECT_EQ(labels_over, nullptr) << labels_over->labels << " label textures at frame " << labels_over->frames;
  // The live heap: mean over the second half of the measured frames against
  // the first half (single samples swing by a tenth with the tiles loading).
  double heap_early = 0, heap_late = 0;
  unsigned most_textures = 0, most_buffers = 0, most_nodes = 0;
  for (size_t i = warm; i < samples.size(); ++i) {
    (samples[i].frames < middle ? heap_early : heap_late) += double(samples[i].heap_kib);
    most_textures = std::max(most_textures, samples[i].textures);
    most_buffers = std::max(most_buffers, samples[i].buffers);
    most_nodes = std::max(most_nodes, samples[i].nodes);
  }
  early /= double(n_early);
  late /= double(n_late);
  heap_early /= double(n_early);
  heap_late /= double(n_late);
  const Sample& end = samples.back();
  std::printf("soak: %zu ticks, %u frames; handles at frame %u: %u, then %u..%u, mean %.0f before frame %u and %.0f "
              "after, %u at the end; resident %ld KiB at frame %u, %ld KiB at the end (%+.2f %%)\n",
              samples.size(), end.frames, kWarmFrames, w.handles, least, most, early, middle, late, end.handles,
              w.rss_kib, kWarmFrames, end.rss_kib, 100.0 * double(end.rss_kib - w.rss_kib) / double(w.rss_kib));
  // Every 250 frames, to tell warming caches from a leak.
  for (size_t i = 0, next = 250; i < samples.size(); ++i) {
    if (samples[i].frames < next) continue;
    const Sample& s = samples[i];
    std::printf("soak: frame %u resident %ld KiB, heap %ld KiB, handles %u, nodes %u, textures %u/%u, buffers %u/%u, "
                "labels %u/%u\n",
                s.frames, s.rss_kib, s.heap_kib, s.handles, s.nodes, s.textures, caps.textures, s.buffers,
                caps.buffers, s.labels, caps.labels);
    next += 250;
  }
  std::printf("soak: %u pointer registry entries\n", w.pointers);
  std::printf("soak: %d fixes, %d view changes, %d web-view pages\n", Lines(out, "location: "), Lines(out, "view: "),
              Lines(out, "webview: "));
  EXPECT_LE(most, w.handles + kHandleBand) << "live handles beyond the band";
  EXPECT_LE(late, early + kHandleBand / 4.0) << "live handles trend upward";
  std::printf("soak: live heap mean %.0f KiB before frame %u, %.0f KiB after\n", heap_early, middle, heap_late);
  EXPECT_LE(most_textures, caps.textures);
  EXPECT_LE(most_buffers, caps.buffers);
  EXPECT_LE(most_textures, w.textures + kPoolSlack) << "the texture pool still grows";
  EXPECT_LE(most_buffers, w.buffers + kPoolSlack) << "the vertex-buffer pool still grows";
  EXPECT_EQ(most_nodes, w.nodes) << "the tile tree made nodes after the warm-up";
  EXPECT_LE(end.rss_kib, w.rss_kib + w.rss_kib / 33) << "the resident set grew by more than 3 %";
  EXPECT_LE(heap_late, heap_early * 1.03) << "the live heap trends upward";
}

}  // namespace
