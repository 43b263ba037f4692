// Tiles per second fetched from nginx on loopback through the whole server
// (name resolution once, HTTP, verification, post-processing; the cache off),
// beside wrk walking the same tile paths against the same nginx with as many
// connections as the server has request slots and one request per
// connection, as the server asks. Repetitions; the medians' ratio and the
// Load-to-Complete latency percentiles are printed after the run. Then the
// two in turns: a window of each back to back, alternating which goes first,
// so that both meet the same load on a shared machine; the ratio of each
// turn, and the client CPU per tile of each side (this process's threads
// against wrk's), are printed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/core/test/test.peer.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/generic/bench/time.reporter.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/localserver.h"

namespace {

const unsigned kLevel = 5;
const size_t kTileBytes = 16 * 1024;
// This number only feeds wrk's -c option. The server's own count is the separate "network_ports"
// entry in main, so change the two together or the comparison is no longer like for like.
const unsigned kSlots = 4;

typedef std::chrono::steady_clock Clock;

test::NginxPeer* g_nginx = nullptr;
std::vector<base::Node*> g_nodes;
std::vector<std::string> g_paths;
std::mutex g_latency_lock;
std::vector<double> g_latency_ms;
// g_done counts every completion whatever its result and restarts with each FetchLevel. g_loaded
// counts only result 3 and restarts with each BM_Server call.
std::atomic<int> g_done{0}, g_loaded{0};

class BenchNode : public base::Node {
 public:
  base::Node* create() override { return mem::make<BenchNode>(); }
};

class Timing : public IPostProcessor {
 public:
  // The clock starts when FetchLevel builds the argument for LoadImagery, so the latency includes
  // the time a tile waits for a free slot.
  Timing() : m_start(Clock::now()) {}
  void Complete(unsigned result) override {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    std::lock_guard<std::mutex> lock(g_latency_lock);
    g_latency_ms.push_back(ms);
    g_loaded += result == 3;
    // Counted last: once FetchLevel sees the full count, the latency and the result of every tile
    // are already recorded.
    ++g_done;
  }
  Clock::time_point m_start;
};

void MakeFolders(const std::string& file) {
  // Starting at 1 skips the leading slash: "/a/b/c.eif" makes "/a", then "/a/b", and leaves the
  // last part to be the file. A folder that already exists makes mkdir fail, which is harmless
  // here.
  for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) mkdir(file.substr(0, i).c_str(), 0755);
}

// Expands the tree one whole level at a time and returns the last one, so level 0 gives just the
// root. The pointers belong to the tree, not to the vector.
std::vector<base::Node*> Level(base::Node* root, unsigned level) {
  std::vector<base::Node*> nodes{root};
  for (unsigned l = 0; l < level; ++l) {
    std::vector<base::Node*> next;
    for (base::Node* n : nodes) {
      n->create_children();
      for (base::Node* c : n->m_children) {
        if (c) next.push_back(c);
      }
    }
    nodes.swap(next);
  }
  return nodes;
}

// A started server whose stack 0 is "m1,m2"; null when it is not.
server::LocalServer* StartServer() {
  server::LocalServer* s = mem::make<server::LocalServer>();
  global::local_server = s;
  s->Initialize();
  base::ImageMap& map = s->GetClientmap();
  const base::ImgStack both = {{map.AddMap("m1"), 0}, {map.AddMap("m2"), 1}};
  // FetchLevel asks for stack 0 by number, while the files main writes are named after "m1,m2";
  // the two only meet if this stack got number 0.
  if (map.GetStack(both) == 0) return s;
  std::fprintf(stderr, "the stack is not number 0\n");
  return nullptr;
}

void StopServer(server::LocalServer* s) {
  s->Shutdown();
  global::local_server = nullptr;
  // The object came from mem::make, so it is destroyed by hand and its memory goes back through
  // mem::free, not delete.
  s->~LocalServer();
  mem::free(s);
}

// Every tile of the level once through the server; the count.
int FetchLevel(server::LocalServer* s) {
  // Safe to reset because the previous call returned only after all its tiles had completed.
  g_done = 0;
  int next = 0, total = int(g_nodes.size());
  while (g_done < total) {
    // Tops the server up to 32 incoming requests, well above its 4 slots, so that a slot need not
    // idle until the next pass of this loop.
    while (next < total && s->GetIncomingCount() < 32)
      s->LoadImagery(g_nodes[next++], 0, false, mem::make<Timing>(), false);
    {
      // The inner block releases the lock before the sleep, so other threads can take it in the
      // meantime.
      AutoApiLock lock;
      s->Update();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return total;
}

void BM_Server(benchmark::State& state) {
  server::LocalServer* s = StartServer();
  if (!s) {
    state.SkipWithError("the stack is not number 0");
    return;
  }
  // The library calls this function several times, for calibration and repetitions, and the global
  // would carry over the earlier counts.
  g_loaded = 0;
  int64_t tiles = 0;
  for (auto _ : state) tiles += FetchLevel(s);
  if (g_loaded.load() != int(tiles)) state.SkipWithError("a tile was not loaded");
  StopServer(s);
  state.counters["tiles_per_s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

std::string WrkScript() { return g_nginx->www() + "/../walk.lua"; }

// wrk's requests a second over `seconds` (0 when it gave none), and the CPU
// seconds it spent.
double RunWrk(const std::string& wrk, int seconds, double* cpu) {
  // With one thread there is a single Lua state, so one counter walks the path list in order.
  std::string command = wrk + " -t 1 -c " + std::to_string(kSlots) + " -d " + std::to_string(seconds) + "s -s " +
                        WrkScript() + " http://127.0.0.1:" + std::to_string(g_nginx->port()) + "/ 2>&1";
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  double rate = 0;
  FILE* out = popen(command.c_str(), "r");
  char line[512];
  while (out && fgets(line, sizeof(line), out)) {
    if (std::sscanf(line, "Requests/sec: %lf", &rate) == 1) break;
  }
  // RUSAGE_CHILDREN covers only children that have been waited for. pclose does the waiting, so
  // the second reading must come after it or wrk's time would be missing.
  if (out) pclose(out);
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds_of = [](const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  };
  if (cpu) *cpu = seconds_of(after) - seconds_of(before);
  return rate;
}

void BM_Wrk(benchmark::State& state) {
  const std::string wrk = test::RequirePeer("wrk");
  if (wrk.empty()) {
    state.SkipWithError("wrk is missing");
    return;
  }
  double rate = 0;
  for (auto _ : state) {
    rate = RunWrk(wrk, 2, nullptr);
    if (rate <= 0) state.SkipWithError("wrk gave no rate");
    // Must equal the seconds given to RunWrk, as the benchmark uses manual time.
    state.SetIterationTime(2.0);
  }
  // A plain counter: wrk already reports a rate, so it must not be divided by time again.
  state.counters["tiles_per_s"] = rate;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The medians of the turns' ratios: tiles a second and client CPU per tile,
// server / wrk; 0 when no turn ran.
struct TurnRatios {
  double rate = 0, cpu = 0;
};

// Turns of a one-second window each, server and wrk back to back, the first
// alternating. Prints each turn's ratio and their min/median/max.
TurnRatios InTurns(int turns) {
  const std::string wrk = test::RequirePeer("wrk");
  server::LocalServer* s = wrk.empty() ? nullptr : StartServer();
  if (!s) {
    std::printf("in turns: not run (wrk is missing or the server did not start)\n");
    return {};
  }
  std::vector<double> ratios, cpu_ratios;
  for (int turn = 0; turn < turns; ++turn) {
    double server_rate = 0, server_cpu = 0, wrk_rate = 0, wrk_cpu = 0;
    auto run_server = [&] {
      int tiles = 0;
      const double cpu0 = ProcessCpuSeconds();
      const Clock::time_point t0 = Clock::now();
      double elapsed = 0;
      while (elapsed < 1.0) {
        // Only whole levels are fetched, so a window may overrun its second, and the rate uses the
        // true elapsed time. With 1000 tiles taking 0.4 s a level, it stops after 1.2 s and gives
        // 3000 / 1.2 = 2500 tiles/s.
        tiles += FetchLevel(s);
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
      }
      server_rate = tiles / elapsed;
      server_cpu = (ProcessCpuSeconds() - cpu0) / tiles;
    };
    auto run_wrk = [&] {
      wrk_rate = RunWrk(wrk, 1, &wrk_cpu);
      // The window is one second, so the rate stands for the number of requests: 0.5 CPU seconds
      // at 10000 requests/s is 50 us each. Another window length would need a factor here.
      wrk_cpu = wrk_rate > 0 ? wrk_cpu / wrk_rate : 0;
    };
    if (turn % 2 == 0) {
      run_server();
      run_wrk();
    } else {
      run_wrk();
      run_server();
    }
    // A turn without a wrk rate is left out of both lists, which also avoids dividing by zero.
    if (wrk_rate <= 0) continue;
    ratios.push_back(server_rate / wrk_rate);
    cpu_ratios.push_back(server_cpu / wrk_cpu);
    std::printf("turn %d: server %.0f tiles/s, wrk %.0f/s: %.2f; client CPU per tile %.1f us vs wrk %.1f us\n", turn,
                server_rate, wrk_rate, ratios.back(), 1e6 * server_cpu, 1e6 * wrk_cpu);
  }
  StopServer(s);
  if (ratios.empty()) return {};
  // Front, back and median below rely on sorted lists. Each list is sorted by itself, so equal
  // positions need not come from the same turn.
  std::sort(ratios.begin(), ratios.end());
  std::sort(cpu_ratios.begin(), cpu_ratios.end());
  auto median = [](const std::vector<double>& v) {
    size_t n = v.size();
    // Ten turns average v[4] and v[5]; nine take v[4].
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  };
  std::printf("server / wrk in turns (min/median/max of %zu): %.2f / %.2f / %.2f\n", ratios.size(), ratios.front(),
              median(ratios), ratios.back());
  std::printf("client CPU per tile, server / wrk in turns (min/median/max): %.2f / %.2f / %.2f\n", cpu_ratios.front(),
              median(cpu_ratios), cpu_ratios.back());
  return {median(ratios), median(cpu_ratios)};
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Takes an existing sample without interpolating: p 0.5 of 10 values is index 5, the sixth
  // smallest. The clamp keeps p = 1 inside the vector.
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  core::Timer::Initialize();
  test::NginxPeer nginx;
  nginx.AddServerConfig("location = /resolve { return 200 \"http://127.0.0.1:" + std::to_string(nginx.port()) +
                        "\\r\\n\"; }");
  BenchNode root;
  root.setup_root();
  g_nodes = Level(&root, kLevel);
  base::Eif::Header eif;
  eif.Set(base::Eif::kJpeg, false, false);
  // The body is laid out like a stored tile: a 6-byte header, the EIF header, then filler that is
  // no real JPEG data.
  std::string body(6, '\0');
  body.append(reinterpret_cast<const char*>(eif.m_bytes), base::Eif::kHeaderSize);
  body.append(kTileBytes, 'q');
  for (base::Node* n : g_nodes) {
    // Stack name, format and level must match what the server requests, or nginx has no file to
    // answer with.
    std::string path = "/quillmoor/" + base::Node::compute_path("m1,m2", base::Eif::kJpeg, n->m_id, kLevel) + ".eif";
    g_paths.push_back(path);
    MakeFolders(nginx.www() + path);
    std::ofstream(nginx.www() + path, std::ios::binary) << body;
  }
  if (!nginx.Start()) {
    std::fprintf(stderr, "nginx could not be started on loopback\n");
    return 1;
  }
  g_nginx = &nginx;
  {
    // The block closes the stream, so the script is fully written before wrk reads it.
    std::ofstream lua(WrkScript());
    lua << "paths = {";
    for (const std::string& p : g_paths) lua << "\"" << p << "\",";
    // The index wraps round: with 3 paths it runs 1, 2, 3, 1.
    lua << "}\ni = 0\nrequest = function()\n i = i % #paths + 1\n"
           " return wrk.format(\"GET\", paths[i], {[\"Connection\"] = \"close\"})\nend\n";
  }
  const std::string cache = nginx.www() + "/../cache";
  mkdir(cache.c_str(), 0755);
  // The two null values are filled in below by position, so these rows must stay first.
  const char* config[][2] = {{"name_resolve_server", nullptr}, {"local_cache", nullptr},
                             {"local_cache_disabled", "true"}, {"imagery_format", "jpeg"},
                             {"network_ports", "4"},           {"local_server_never_cancel", "true"}};
  // nginx matches the exact location without the query, so anything appended after the question
  // mark gets the same answer.
  std::string resolver = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/resolve?";
  config[0][1] = resolver.c_str();
  config[1][1] = cache.c_str();
  for (auto& kv : config) global::g_resourcemgr.AddGlobal(kv[0], kv[1]);

  // A filtered run (a profile of one side) leaves the turns out.
  bool filtered = false;
  // Has to run before Initialize, which removes the flags it recognises from argv.
  for (int i = 1; i < argc; ++i) filtered |= std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    double rate[2] = {0, 0};
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) {
        // Single runs are taken too, so a run without repetitions still gives a rate; with
        // repetitions the median is reported later and overwrites them.
        if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
        auto it = run.counters.find("tiles_per_s");
        if (it == run.counters.end()) continue;
        rate[run.benchmark_name().find("Wrk") != std::string::npos ? 1 : 0] = it->second.value;
      }
    }
  } reporter;
  // Real time makes the rate counter divide by wall clock; the CPU time of this mostly sleeping
  // thread would inflate it.
  benchmark::RegisterBenchmark("BM_Server", BM_Server)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("BM_Wrk", BM_Wrk)->Iterations(1)->UseManualTime()->Repetitions(5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintWallClockOnlyNote();
  if (reporter.rate[0] > 0 && reporter.rate[1] > 0)
    std::printf("server / wrk (medians): %.0f / %.0f tiles/s = %.2f\n", reporter.rate[0], reporter.rate[1],
                reporter.rate[0] / reporter.rate[1]);
  // Covers every BM_Server call, calibration included, but not the turns, which run afterwards.
  std::printf("Load to Complete: p50 %.2f ms, p95 %.2f ms, p99 %.2f ms over %zu tiles\n",
              Percentile(g_latency_ms, 0.50), Percentile(g_latency_ms, 0.95), Percentile(g_latency_ms, 0.99),
              g_latency_ms.size());
  const TurnRatios turns = filtered ? TurnRatios() : InTurns(10);
  bench::PrintRatio("tiles over HTTP, server / wrk", reporter.rate[0], reporter.rate[1], bench::AtLeast(0.8));
  if (!filtered) {
    // The value is already a ratio, hence the divisor 1.
    bench::PrintRatio("tiles over HTTP in turns, server / wrk", turns.rate, 1, bench::AtLeast(0.8));
    bench::PrintRatio("client CPU per tile in turns, server / wrk", turns.cpu, 1, bench::AtMost(1.25));
  }
  benchmark::Shutdown();
  // g_nodes points into this tree, so it is released only after the last fetch.
  root.release_children(false);
  return 0;
}
