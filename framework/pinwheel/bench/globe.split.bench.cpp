// The first frame after a camera move that splits the world's borders down
// to a continent view, beside the same frame of the globe without layers.
// The borders are one root tile that is cut locally into the children of
// every tile the planet draws, once per tile; this is the frame that pays
// for it. Each side runs in its own child process, the two alternating for
// a few rounds, and each does the same: settle over the whole earth, visit
// six continents once with the borders off (so both sides have the same
// tiles in memory), turn the borders on over the whole earth, then time the
// first frame (rendered and finished) at each continent again. Prints the
// layer nodes that frame made, the medians and the ratio per round.
// A timing program, run by hand; no figure is a pass mark.
//   globe_split_bench [--rounds N] [--world DIR]
#include <GLES/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/core/api/qmapi.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/pinwheel/bench/layer.census.h"
#include "framework/pinwheel/globe.h"

namespace {

const qmGlobeView kWholeEarth = {{10.0, 30.0, 14378000.0, 0.0, -90.0}, {10.0, 20.0}};
// Longitude and latitude of six continents, seen from 4,000 km.
const double kContinents[][2] = {{10.0, 48.0},  {20.0, 5.0},  {-60.0, -15.0},
                                 {-100.0, 40.0}, {90.0, 40.0}, {135.0, -25.0}};
const int kContinentCount = int(sizeof kContinents / sizeof kContinents[0]);

qmGlobeView Continent(int i) {
  return {{kContinents[i][0], kContinents[i][1], 4000000.0, 0.0, -90.0}, {10.0, 20.0}};
}

bool SettleAt(const qmGlobeView& view) { return qmGlobeSetView(&view) && qmGlobeSettle(100000, 120.0) >= 0; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct SideResult {
  double median_ms = 0;
  double nodes_made = 0;  // layer nodes the timed frames made, in all
};

// One side, in a child process; false when the globe does not start or settle.
bool RunSide(bool borders, const char* world, SideResult* out) {
  const char* const settings[] = {borders ? "app_layers=borders" : "app_layers=none", nullptr};
  qmInit();
  if (!qmGlobeStart(qmCreateContext(), world, settings, &kWholeEarth) || qmGlobeSettle(100000, 120.0) < 0) return false;
  qmGLViewSetCapture(nullptr, nullptr);  // frames are not read back while measured
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  VectorLayer::Layer* layer = borders && !mgr.lines.enabled().empty() ? mgr.lines.enabled().back() : nullptr;
  if (borders && !layer) return false;
  if (layer) mgr.lines.disable(layer);
  for (int i = 0; i < kContinentCount; ++i)
    if (!SettleAt(Continent(i)) || !SettleAt(kWholeEarth)) return false;
  if (layer) mgr.lines.enable(layer);
  if (qmGlobeSettle(100000, 120.0) < 0) return false;

  std::vector<double> times;
  for (int i = 0; i < kContinentCount; ++i) {
    const qmGlobeView view = Continent(i);
    const size_t before = bench::TakeLayerCensus().nodes;
    qmGlobeSetView(&view);
    const auto t0 = std::chrono::steady_clock::now();
    qmGlobeSettle(1, 120.0);  // exactly one frame: the first is not paced
    glFinish();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    out->nodes_made += double(bench::TakeLayerCensus().nodes - before);
    if (qmGlobeSettle(100000, 120.0) < 0 || !SettleAt(kWholeEarth)) return false;
  }
  out->median_ms = Median(times);
  qmGlobeStop();
  return true;
}

// Runs one side in a child process and reads its result through a pipe.
bool RunChild(bool borders, const char* world, SideResult* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    SideResult r;
    const bool ok = RunSide(borders, world, &r);
    const ssize_t written = ok ? write(fds[1], &r, sizeof r) : 0;
    _exit(written == ssize_t(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  const ssize_t got = read(fds[0], out, sizeof *out);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == ssize_t(sizeof *out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  const char* world = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
      world = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--world DIR]\n", argv[0]);
      return 2;
    }
  }
  if (!world) world = qmGlobeDefaultWorld();
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    SideResult bare, split;
    // Alternate which side goes first, so neither always meets a warmer machine.
    const bool ok = r % 2 == 0 ? RunChild(false, world, &bare) && RunChild(true, world, &split)
                               : RunChild(true, world, &split) && RunChild(false, world, &bare);
    if (!ok || bare.median_ms <= 0) {
      std::fprintf(stderr, "round %d: a side did not start or settle\n", r + 1);
      return 1;
    }
    ratios.push_back(split.median_ms / bare.median_ms);
    std::printf("round %d: first frame at a continent, median of %d: with the borders %.2f ms (%.0f layer nodes made), "
                "without layers %.2f ms; ratio %.2f\n",
                r + 1, kContinentCount, split.median_ms, split.nodes_made, bare.median_ms, ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("first frame after a move that splits the borders / the same frame without layers: min %.2f, median %.2f, "
              "max %.2f over %d rounds\n",
              ratios.front(), ratios[ratios.size() / 2], ratios.back(), rounds);
  bench::PrintRatio("first frame after a move that splits the borders / without layers", bench::MedianOf(ratios), 1,
                    bench::NoGoal());
  return 0;
}
