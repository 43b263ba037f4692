// A long flight through the program's globe library: 10,000 frames, one per
// 0.04 s tick of flight time, over a scripted path flown twice (whole earth,
// down to Europe from 2,000 km, down to the Alps at 40 km looking ahead, and
// back the same way). Prints frames, tile requests, CPU time and resident
// memory after the first settle, after the first round (the pools have then
// made what the path needs: textures and buffers are made when first
// used) and at the end, with the end / start and end / first-round ratios
// of the resident memory. The second round should not grow: tiles, nodes,
// textures and buffers are recycled, not accumulated. Run once under
// LeakSanitizer (the sanitizer build) it also shows that nothing leaks.
// With --layers the application's three layers are on, and the layer nodes
// and features every layer holds are printed at the same marks: the layer
// trees follow the tile tree, so they should not grow either.
// A timing program, run by hand; no figure is a pass mark.
//   globe_flight_bench [--fast] [--layers] [--world DIR]
// --fast runs the frames back to back instead of waiting for each tick.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/core/api/qmapi.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/pinwheel/bench/layer.census.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

// The globe without the application's layers.
const char* const kBareGlobe[] = {"app_layers=none", nullptr};


const int kFrames = 10000;
const double kTick = 0.04;

// Longitude, latitude, altitude (m), heading, pitch: the stops of the path.
const double kStops[][5] = {
    {10.0, 30.0, 14378000.0, 0.0, -90.0},  // whole earth
    {10.0, 48.0, 2000000.0, 0.0, -90.0},   // Europe
    {10.0, 46.5, 40000.0, 0.0, -30.0},     // the Alps, looking ahead
    {10.0, 48.0, 2000000.0, 0.0, -90.0},
    {10.0, 30.0, 14378000.0, 0.0, -90.0},
};
const int kLegs = 4;

const int kRounds = 2;

// The camera at frame f: linear in angles, geometric in altitude.
qmGlobeView ViewAt(int f) {
  const int per_round = kFrames / kRounds;
  const double along = double(f % per_round) / double(per_round) * kLegs;
  int leg = int(along);
  if (leg >= kLegs) leg = kLegs - 1;
  const double s = along - leg;
  const double* a = kStops[leg];
  const double* b = kStops[leg + 1];
  qmGlobeView v;
  for (int i = 0; i < 5; ++i) v.camera[i] = a[i] + (b[i] - a[i]) * s;
  v.camera[2] = a[2] * std::pow(b[2] / a[2], s);
  v.sun[0] = 10.0;
  v.sun[1] = 20.0;
  return v;
}

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Mark {
  unsigned frames = 0, requests = 0;
  double cpu = 0;
  long rss = 0;
  bench::LayerCensus layers;
};

Mark Now() {
  Mark m;
  qmGlobeFrameCounts(&m.frames, &m.requests);
  m.cpu = CpuSeconds();
  m.rss = ResidentKiB();
  m.layers = bench::TakeLayerCensus();
  return m;
}

void Print(const char* when, const Mark& m) {
  std::printf("%-6s %6u frames rendered, %6u tile requests, cpu %7.2f s, resident %7ld KiB, %5zu layer nodes, %5zu features\n",
              when, m.frames, m.requests, m.cpu, m.rss, m.layers.nodes, m.layers.features);
}

}  // namespace

int main(int argc, char** argv) {
  bool fast = false, layers = false;
  const char* world = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fast") == 0) {
      fast = true;
    } else if (std::strcmp(argv[i], "--layers") == 0) {
      layers = true;
    } else if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
      world = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--fast] [--layers] [--world DIR]\n", argv[0]);
      return 2;
    }
  }
  qmInit();
  const qmGlobeView first = ViewAt(0);
  if (!qmGlobeStart(qmCreateContext(), world ? world : qmGlobeDefaultWorld(), layers ? nullptr : kBareGlobe, &first) ||
      qmGlobeSettle(100000, 120.0) < 0) {
    std::fprintf(stderr, "the globe did not start or settle\n");
    qmGlobeStop();
    return 1;
  }
  const Mark start = Now();
  Mark round;
  const auto t0 = std::chrono::steady_clock::now();
  for (int f = 1; f <= kFrames; ++f) {
    const qmGlobeView v = ViewAt(f);
    qmGlobeSetView(&v);
    qmGlobeSettle(1, 120.0);  // one frame through the program's driver
    if (!fast) std::this_thread::sleep_until(t0 + std::chrono::duration<double>(kTick * f));
    if (f == kFrames / kRounds) round = Now();
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  qmGlobeSettle(100000, 120.0);
  const Mark end = Now();
  Print("start", start);
  Print("round", round);
  Print("end", end);
  std::printf("flight: %d frames in %.1f s of wall time (%s), %u frames rendered, %u tile requests, cpu %.2f s\n",
              kFrames, wall, fast ? "back to back" : "one per 0.04 s tick", end.frames - start.frames,
              end.requests - start.requests, end.cpu - start.cpu);
  if (start.rss > 0 && round.rss > 0)
    std::printf("resident memory, end / start: %ld / %ld KiB = %.4f; end / first round: %ld / %ld KiB = %.4f\n",
                end.rss, start.rss, double(end.rss) / double(start.rss), end.rss, round.rss,
                double(end.rss) / double(round.rss));
  bench::PrintRatio("resident memory, end / first round of the flight", double(end.rss), double(round.rss),
                    bench::AtMost(1.01));
  qmGlobeStop();
  return 0;
}
