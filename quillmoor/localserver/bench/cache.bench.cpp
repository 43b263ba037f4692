// Tiles per second read from a pack and from the disk cache through the
// server (requests carried by the inline pipeline, each finding and loading
// its tile), each beside a plain loop that reads the same bytes with pread;
// and index touches per second with 1k, 10k and 100k records, to show how
// the cost grows, each beside a bare least-recently-used list of the
// standard library (no file writes). Medians of repetitions; the ratios are
// printed at the end, the read rows' also by the process's CPU time per
// tile. With --no_cache_limit only the cache runs, without a
// limit and so without an index.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/api/api.lock.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/generic/bench/time.reporter.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/base/pack/pack.writer.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/cache.fixture.h"

namespace {

const unsigned kTiles = 256;
const uint32_t kPayload = 32824;  // a dxt1 tile
servertest::CacheFolder* g_folder = nullptr;
std::vector<std::string> g_paths;
std::string g_pack_path;
std::vector<uint64_t> g_chunk_offsets;  // where each tile's header lies in the pack
std::map<std::string, double> g_median;

// CPU seconds of every thread of the process: the server's work may run on
// its own threads, which the calling thread's CPU time would not show.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Process CPU microseconds per tile over the timed loop, as a counter.
void SetCpuPerTile(benchmark::State& state, double cpu_seconds) {
  const double tiles = double(state.iterations()) * kTiles;
  state.counters["cpu_us_per_tile"] = tiles > 0 ? cpu_seconds * 1e6 / tiles : 0;
}

// Finds and loads one cached tile on the loading side.
class CacheRead : public ILocalServerRequest {
 public:
  explicit CacheRead(uint64_t uid) : ILocalServerRequest("bench", "", nullptr) {
    m_info.uid = uid;
    m_info.depth = 5;
    m_info.stack = 0;
    m_info.format = 2;
  }
  bool Start() override {
    server::g_local_server->Enqueue(this);
    return true;
  }
  bool Update() override {
    server::CacheLoader loader;
    if (loader.Set(&m_info, server::kTileFile) && loader.Load()) ++loaded;
    if (m_info.data) mem::freev(const_cast<unsigned char*>(m_info.data));
    m_info.data = nullptr;
    return true;
  }
  ImageInfo m_info;
  static int loaded;
};
int CacheRead::loaded = 0;

// range(0): 1 reads the pack, 0 the cache (the pack is registered only then).
void BM_Server(benchmark::State& state) {
  global::g_resourcemgr.AddGlobal("load_priority", "none");
  global::g_resourcemgr.AddGlobal("post_priority", "none");
  global::g_resourcemgr.AddGlobal("network_disable", "true");
  server::LocalServer* s = mem::make<server::LocalServer>();
  s->Initialize();
  server::CacheLoader::m_cache_path = g_folder->Cache();
  static pack::PackReader* reader = nullptr;
  if (state.range(0) == 1 && !reader) reader = pack::g_pack_mgr.LoadPack(g_pack_path, false);
  if ((pack::g_pack_mgr.GetCount() > 0) != (state.range(0) == 1))
    state.SkipWithError("pack registry in the wrong state");
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    CacheRead::loaded = 0;
    for (unsigned i = 0; i < kTiles; ++i) mem::pool_new<CacheRead>(341 + i)->Start();
    AutoApiLock lock;
    while (s->GetIncomingCount() + s->GetOutgoingCount() + s->GetRequestCount()) s->Update();
    if (CacheRead::loaded != int(kTiles)) state.SkipWithError("a tile was not found");
  }
  SetCpuPerTile(state, ProcessCpuSeconds() - cpu_start);
  state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * kTiles, benchmark::Counter::kIsRate);
  s->Shutdown();
  s->~LocalServer();
  mem::free(s);
}

// range(0): 1 reads the tiles from the pack file, 0 from the cache files.
void BM_PlainPread(benchmark::State& state) {
  std::vector<unsigned char> buffer(kPayload + 6);
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    if (state.range(0) == 1) {
      int fd = open(g_pack_path.c_str(), O_RDONLY);
      for (uint64_t at : g_chunk_offsets) {
        if (pread(fd, buffer.data(), buffer.size(), off_t(at)) != ssize_t(buffer.size())) state.SkipWithError("read");
      }
      close(fd);
      continue;
    }
    for (const std::string& p : g_paths) {
      int fd = open(p.c_str(), O_RDONLY);
      if (fd < 0 || pread(fd, buffer.data(), buffer.size(), 0) != ssize_t(buffer.size())) state.SkipWithError("read");
      close(fd);
    }
  }
  SetCpuPerTile(state, ProcessCpuSeconds() - cpu_start);
  state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * kTiles, benchmark::Counter::kIsRate);
}

// An index of n records of one name, read from bytes as "cache.dat" would be.
void FillIndex(server::CacheLoader::Tracker& index, int64_t n) {
  std::string bytes = "QMCI";
  auto u32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i)));
  };
  const std::string name = "mapA,mapB";
  u32(1);
  u32(uint32_t(name.size()));
  bytes += name;
  u32(0);
  u32(0);  // the total, recounted by the reader
  u32(uint32_t(n));
  for (int64_t i = 0; i < n; ++i) {
    const uint64_t uid = 1000000 + uint64_t(i);
    u32(1);
    u32(106);
    u32(uint32_t(uid));
    u32(uint32_t(uid >> 32));
    u32(server::kTileFile | 2 << 3);
  }
  index.Clear();
  index.Parse(bytes.data(), bytes.size());
}

// Touches of the least recently used record in an index of n records,
// timed by hand: pausing the benchmark's clock costs more than a touch.
// Every 32nd touch serializes the index for the writer thread, a cost that
// grows with the index. range(1): 0 leaves that touch out of the measured
// time, so the 31 others show what finding and moving a record costs; 1
// times all 32, the loading thread's whole cost per touch.
void BM_IndexTouch(benchmark::State& state) {
  server::CacheLoader::Tracker& index = server::CacheLoader::m_tracker;
  FillIndex(index, state.range(0));
  if (int64_t(index.Records().size()) != state.range(0)) state.SkipWithError("index not filled");
  const bool with_save = state.range(1) == 1;
  ImageInfo info;
  info.format = 2;
  info.size = 100;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 31; ++i) {
      info.uid = index.Oldest()->uid;
      index.Touch("mapA,mapB", &info, server::kTileFile);
    }
    auto end = std::chrono::steady_clock::now();
    info.uid = index.Oldest()->uid;
    index.Touch("mapA,mapB", &info, server::kTileFile);
    if (with_save) end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["touches_per_s"] =
      benchmark::Counter(double(state.iterations()) * (with_save ? 32 : 31), benchmark::Counter::kIsRate);
  index.Clear();
}

// Scatters the keys as a hash of the whole record does: the standard
// library's hash of an integer is the integer itself, which would lay
// consecutive uids in consecutive buckets and spare the bare list the cache
// misses every real index pays.
struct MixedHash {
  size_t operator()(uint64_t k) const { return size_t((k * 0x9E3779B97F4A7C15ull) >> 7); }
};

// The same touches of the oldest entry on a bare list + hash map.
void BM_BareLruTouch(benchmark::State& state) {
  std::list<uint64_t> order;
  std::unordered_map<uint64_t, std::list<uint64_t>::iterator, MixedHash> where;
  for (int64_t i = 0; i < state.range(0); ++i)
    where[1000000 + uint64_t(i)] = order.insert(order.end(), 1000000 + uint64_t(i));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 31; ++i) {
      auto at = where.find(order.front());
      order.splice(order.end(), order, at->second);
      benchmark::DoNotOptimize(at);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["touches_per_s"] = benchmark::Counter(double(state.iterations()) * 31, benchmark::Counter::kIsRate);
}

// A pack of the same tiles (their ancestors hold small tiles, as packs
// require a chunk on the way to every tile).
bool WritePack() {
  pack::PackWriter w;
  unsigned f = w.AddFile("mapA,mapB", pack::kPackImagery, core::Date::FromFileTime(1500000000));
  for (unsigned i = 0; i < kTiles; ++i) {
    servertest::TestTile t(341 + i, 1, kPayload);
    w.AddChunk(f, t.info.uid, t.info.header, t.payload.data(), kPayload);
    for (uint64_t id = (t.info.uid - 1) >> 2;; id = (id - 1) >> 2) {
      servertest::TestTile small(id, 1, 16);
      w.AddChunk(f, id, small.info.header, small.payload.data(), 16);
      if (id == 0) break;
    }
  }
  g_pack_path = g_folder->root / "bench.qmp";
  if (!w.Write(g_pack_path)) return false;
  pack::PackReader reader;
  if (!reader.Open(g_pack_path)) return false;
  for (unsigned i = 0; i < kTiles; ++i) {
    pack::PackReader::ChunkInfo c = reader.FindDataChunk(341 + i, 0);
    if (!c.node) return false;
    g_chunk_offsets.push_back(c.node->m_chunk_offsets[c.index]);
  }
  return true;
}

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Resident memory should stay flat while tiles flow: 10k tiles after a
// warm-up of the same size.
void ReportMemory() {
  global::g_resourcemgr.AddGlobal("load_priority", "none");
  global::g_resourcemgr.AddGlobal("post_priority", "none");
  global::g_resourcemgr.AddGlobal("network_disable", "true");
  server::LocalServer* s = mem::make<server::LocalServer>();
  s->Initialize();
  server::CacheLoader::m_cache_path = g_folder->Cache();
  size_t before = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) before = ResidentBytes();
    for (int n = 0; n < 10000; n += int(kTiles)) {
      for (unsigned i = 0; i < kTiles; ++i) mem::pool_new<CacheRead>(341 + i)->Start();
      AutoApiLock lock;
      while (s->GetIncomingCount() + s->GetOutgoingCount() + s->GetRequestCount()) s->Update();
    }
  }
  size_t after = ResidentBytes();
  std::printf("resident memory over 10k tiles after warm-up: %zu KiB -> %zu KiB (%+.1f %%)\n", before / 1024,
              after / 1024, before ? (double(after) - double(before)) * 100.0 / double(before) : 0.0);
  s->Shutdown();
  s->~LocalServer();
  mem::free(s);
}

}  // namespace

int main(int argc, char** argv) {
  // --no_cache_limit: the cache without a limit, so without an index (the
  // limits are read once per process). Only the cache runs then.
  bool limited = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--no_cache_limit") continue;
    limited = false;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    break;
  }
  servertest::CacheFolder folder;
  g_folder = &folder;
  if (limited) global::g_resourcemgr.AddGlobal("local_cache_tile_limit", "1000000");
  for (unsigned i = 0; i < kTiles; ++i) {
    servertest::TestTile t(341 + i, 1, kPayload);
    if (!servertest::SaveTile(t)) {
      std::fprintf(stderr, "could not fill the cache\n");
      return 1;
    }
    ImageInfo info = t.info;
    server::CacheLoader loader;
    loader.Set(&info, server::kTileFile);
    g_paths.push_back(folder.Cache() + loader.GetPath());
  }
  server::CacheLoader::m_tracker.Clear();
  if (!WritePack()) {
    std::fprintf(stderr, "could not write the pack\n");
    return 1;
  }
  ReportMemory();
  // Not interleaved by default: the pack, once registered, would serve the
  // cache runs. For interleaved cache figures run with
  // --benchmark_filter=/0/ --benchmark_enable_random_interleaving=true.
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) {
        if (run.aggregate_name != "median") continue;
        for (const char* key : {"tiles_per_s", "touches_per_s"}) {
          auto it = run.counters.find(key);
          if (it != run.counters.end()) g_median[run.run_name.str()] = it->second.value;
        }
        auto cpu = run.counters.find("cpu_us_per_tile");
        if (cpu != run.counters.end()) g_median[run.run_name.str() + ":cpu"] = cpu->second.value;
      }
    }
  } reporter;
  // The cache runs first: the pack, once registered, serves every tile.
  const std::vector<int> sources = limited ? std::vector<int>{0, 1} : std::vector<int>{0};
  for (int source : sources) {
    for (auto* b : {benchmark::RegisterBenchmark("BM_PlainPread", BM_PlainPread),
                    benchmark::RegisterBenchmark("BM_Server", BM_Server)}) {
      b->Arg(source)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
    }
  }
  if (limited) {
    // A fixed count: the index's saves run on the writer thread beside the
    // touches, and a large index takes long to write.
    auto* touches = benchmark::RegisterBenchmark("BM_IndexTouch", BM_IndexTouch);
    for (int64_t with_save : {0, 1})
      for (int64_t n : {1000, 10000, 100000}) touches->Args({n, with_save});
    auto* bare = benchmark::RegisterBenchmark("BM_BareLruTouch", BM_BareLruTouch);
    bare->Arg(1000)->Arg(10000)->Arg(100000);
    for (auto* b : {touches, bare}) b->Iterations(500)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime();
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintWallClockOnlyNote();
  for (int source : sources) {
    std::string arg = std::to_string(source);
    double pread = g_median["BM_PlainPread/" + arg + "/repeats:5/real_time"];
    double server = g_median["BM_Server/" + arg + "/repeats:5/real_time"];
    const char* what = source ? "pack" : limited ? "cache" : "cache without a limit";
    if (pread > 0 && server > 0)
      std::printf("%s through the server / plain pread: %.0f / %.0f tiles/s = %.2f\n", what, server, pread,
                  server / pread);
    double pread_cpu = g_median["BM_PlainPread/" + arg + "/repeats:5/real_time:cpu"];
    double server_cpu = g_median["BM_Server/" + arg + "/repeats:5/real_time:cpu"];
    if (pread_cpu > 0 && server_cpu > 0)
      std::printf("%s, process CPU per tile, plain pread / through the server: %.2f / %.2f us = %.2f\n", what,
                  pread_cpu, server_cpu, pread_cpu / server_cpu);
  }
  auto touch_rate = [](const std::string& n, const char* with_save) {
    return g_median["BM_IndexTouch/" + n + "/" + with_save + "/iterations:500/repeats:3/manual_time"];
  };
  for (const char* with_save : {"0", "1"}) {
    const char* what = *with_save == '1' ? "with the 32nd, which serializes the index" : "the 32nd left out";
    double t1 = touch_rate("1000", with_save);
    for (const char* n : {"10000", "100000"}) {
      double t = touch_rate(n, with_save);
      if (t1 > 0 && t > 0)
        std::printf("index touches at %s / at 1000 records (%s): %.0f / %.0f per s = %.3f\n", n, what, t, t1, t / t1);
    }
  }
  for (const char* n : {"1000", "10000", "100000"}) {
    double ours = touch_rate(n, "0");
    double bare = g_median[std::string("BM_BareLruTouch/") + n + "/iterations:500/repeats:3/manual_time"];
    if (ours > 0 && bare > 0)
      std::printf("index touches / bare list at %s records (the 32nd left out): %.0f / %.0f per s = %.3f\n", n, ours,
                  bare, ours / bare);
  }
  for (int source : sources) {
    const std::string arg = std::to_string(source);
    const std::string name = source ? "pack" : limited ? "cache" : "cache without a limit";
    bench::PrintRatio(name + " through the server / plain pread, tiles a second",
                      g_median["BM_Server/" + arg + "/repeats:5/real_time"],
                      g_median["BM_PlainPread/" + arg + "/repeats:5/real_time"], bench::AtLeast(0.8));
  }
  for (const char* n : {"1000", "10000", "100000"}) {
    bench::PrintRatio(std::string("index touches / bare list, ") + n + " records", touch_rate(n, "0"),
                      g_median[std::string("BM_BareLruTouch/") + n + "/iterations:500/repeats:3/manual_time"],
                      bench::NoGoal());
  }
  benchmark::Shutdown();
  return 0;
}
