// Tiles per second fetched from nginx on loopback through the whole server
// (name resolution once, HTTP, verification, post-processing; the cache off),
// beside wrk walking the same tile paths against the same nginx with as many
// connections as the server has request slots and one request per
// connection, as the server asks. Repetitions; the medians' ratio and the
// Load-to-Complete latency percentiles are printed after the run.
#include <benchmark/benchmark.h>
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
const unsigned kSlots = 4;

typedef std::chrono::steady_clock Clock;

test::NginxPeer* g_nginx = nullptr;
std::vector<base::Node*> g_nodes;
std::vector<std::string> g_paths;
std::mutex g_latency_lock;
std::vector<double> g_latency_ms;
std::atomic<int> g_done{0}, g_loaded{0};

class BenchNode : public base::Node {
 public:
  base::Node* create() override { return mem::make<BenchNode>(); }
};

class Timing : public IPostProcessor {
 public:
  Timing() : m_start(Clock::now()) {}
  void Complete(unsigned result) override {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    std::lock_guard<std::mutex> lock(g_latency_lock);
    g_latency_ms.push_back(ms);
    g_loaded += result == 3;
    ++g_done;
  }
  Clock::time_point m_start;
};

void MakeFolders(const std::string& file) {
  for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) mkdir(file.substr(0, i).c_str(), 0755);
}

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

void BM_Server(benchmark::State& state) {
  server::LocalServer* s = mem::make<server::LocalServer>();
  global::local_server = s;
  s->Initialize();
  base::ImageMap& map = s->GetClientmap();
  const base::ImgStack both = {{map.AddMap("m1"), 0}, {map.AddMap("m2"), 1}};
  if (map.GetStack(both) != 0) state.SkipWithError("the stack is not number 0");
  g_loaded = 0;
  int64_t tiles = 0;
  for (auto _ : state) {
    g_done = 0;
    int next = 0, total = int(g_nodes.size());
    while (g_done < total) {
      while (next < total && s->GetIncomingCount() < 32)
        s->LoadImagery(g_nodes[next++], 0, false, mem::make<Timing>(), false);
      {
        AutoApiLock lock;
        s->Update();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    tiles += total;
  }
  if (g_loaded.load() != int(tiles)) state.SkipWithError("a tile was not loaded");
  s->Shutdown();
  global::local_server = nullptr;
  s->~LocalServer();
  mem::free(s);
  state.counters["tiles_per_s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

void BM_Wrk(benchmark::State& state) {
  const std::string wrk = test::RequirePeer("wrk");
  if (wrk.empty()) {
    state.SkipWithError("wrk is missing");
    return;
  }
  const std::string script = g_nginx->www() + "/../walk.lua";
  {
    std::ofstream lua(script);
    lua << "paths = {";
    for (const std::string& p : g_paths) lua << "\"" << p << "\",";
    lua << "}\ni = 0\nrequest = function()\n i = i % #paths + 1\n"
           " return wrk.format(\"GET\", paths[i], {[\"Connection\"] = \"close\"})\nend\n";
  }
  double rate = 0;
  for (auto _ : state) {
    std::string command = wrk + " -t 1 -c " + std::to_string(kSlots) + " -d 2s -s " + script +
                          " http://127.0.0.1:" + std::to_string(g_nginx->port()) + "/ 2>&1";
    FILE* out = popen(command.c_str(), "r");
    char line[512];
    while (out && fgets(line, sizeof(line), out)) {
      if (std::sscanf(line, "Requests/sec: %lf", &rate) == 1) break;
    }
    if (out) pclose(out);
    if (rate <= 0) state.SkipWithError("wrk gave no rate");
    state.SetIterationTime(2.0);
  }
  state.counters["tiles_per_s"] = rate;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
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
  std::string body(6, '\0');
  body.append(reinterpret_cast<const char*>(eif.m_bytes), base::Eif::kHeaderSize);
  body.append(kTileBytes, 'q');
  for (base::Node* n : g_nodes) {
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
  const std::string cache = nginx.www() + "/../cache";
  mkdir(cache.c_str(), 0755);
  const char* config[][2] = {{"name_resolve_server", nullptr}, {"local_cache", nullptr},
                             {"local_cache_disabled", "true"}, {"imagery_format", "jpeg"},
                             {"network_ports", "4"},           {"local_server_never_cancel", "true"}};
  std::string resolver = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/resolve?";
  config[0][1] = resolver.c_str();
  config[1][1] = cache.c_str();
  for (auto& kv : config) global::g_resourcemgr.AddGlobal(kv[0], kv[1]);

  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    double rate[2] = {0, 0};
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) {
        if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
        auto it = run.counters.find("tiles_per_s");
        if (it == run.counters.end()) continue;
        rate[run.benchmark_name().find("Wrk") != std::string::npos ? 1 : 0] = it->second.value;
      }
    }
  } reporter;
  benchmark::RegisterBenchmark("BM_Server", BM_Server)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
  benchmark::RegisterBenchmark("BM_Wrk", BM_Wrk)->Iterations(1)->UseManualTime()->Repetitions(5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintWallClockOnlyNote();
  if (reporter.rate[0] > 0 && reporter.rate[1] > 0)
    std::printf("server / wrk (medians): %.0f / %.0f tiles/s = %.2f\n", reporter.rate[0], reporter.rate[1],
                reporter.rate[0] / reporter.rate[1]);
  std::printf("Load to Complete: p50 %.2f ms, p95 %.2f ms, p99 %.2f ms over %zu tiles\n",
              Percentile(g_latency_ms, 0.50), Percentile(g_latency_ms, 0.95), Percentile(g_latency_ms, 0.99),
              g_latency_ms.size());
  benchmark::Shutdown();
  root.release_children(false);
  return 0;
}
