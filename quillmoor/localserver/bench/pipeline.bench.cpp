// The post-processing queue keeps requests sorted by inserting from the back,
// so a push costs O(Q) when each arrives below everything queued. Pushes and pops with
// Q requests queued, beside a std::multimap keyed by priority (O(log Q)) in
// the same run; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/core/system/memory.h"
#include "framework/generic/bench/pair.ratio.h"
#include "framework/generic/bench/ratio.line.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/localserver/post.queue.h"
#include "quillmoor/localserver/requests/request.h"

namespace {

class Waiting : public ILocalServerRequest {
 public:
  explicit Waiting(uint32_t priority) : ILocalServerRequest("bench", "", mem::make<IPostProcessor>()) {
    m_processor->m_priority = priority;
  }
  ~Waiting() override { DestroyProcessor(); }
  bool Start() override { return true; }
  bool Update() override { return true; }
};

std::vector<Waiting*> MakeRequests(int64_t q) {
  std::vector<Waiting*> all;
  // Descending: every push scans the whole queue, the worst case.
  for (int64_t i = 0; i < q; ++i) all.push_back(new Waiting(static_cast<uint32_t>(q - i)));
  return all;
}

// Median operations per second (the rate counter counts CPU time) and the
// same runs' times, by queue length.
std::map<int64_t, double> g_queue, g_map;
std::map<int64_t, bench::RunTimes> g_queue_times, g_map_times;

void BM_PostProcessQueue(benchmark::State& state) {
  std::vector<Waiting*> all = MakeRequests(state.range(0));
  for (auto _ : state) {
    server::PostProcessQueue q;
    for (Waiting* r : all) q.Push(r);
    while (q.Pop()) {
    }
  }
  state.counters["ops_per_s"] =
      benchmark::Counter(double(state.iterations()) * double(all.size()), benchmark::Counter::kIsRate);
  for (Waiting* r : all) delete r;
}

void BM_MultiMap(benchmark::State& state) {
  std::vector<Waiting*> all = MakeRequests(state.range(0));
  for (auto _ : state) {
    std::multimap<uint32_t, ILocalServerRequest*> q;
    for (Waiting* r : all) q.emplace(r->m_processor->m_priority, r);
    while (!q.empty()) q.erase(std::prev(q.end()));
  }
  state.counters["ops_per_s"] =
      benchmark::Counter(double(state.iterations()) * double(all.size()), benchmark::Counter::kIsRate);
  for (Waiting* r : all) delete r;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) {
        if (run.aggregate_name != "median") continue;
        auto it = run.counters.find("ops_per_s");
        if (it == run.counters.end()) continue;
        std::string name = run.run_name.function_name;
        int64_t q = std::stoll(run.run_name.args);
        (name == "BM_MultiMap" ? g_map : g_queue)[q] = it->second.value;
        (name == "BM_MultiMap" ? g_map_times : g_queue_times)[q] = bench::RunTimes{
            run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), bench::TimedOnTheWallClock(run.run_name.time_type)};
      }
    }
  } reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_PostProcessQueue", BM_PostProcessQueue),
                  benchmark::RegisterBenchmark("BM_MultiMap", BM_MultiMap)}) {
    b->Arg(16)->Arg(256)->Arg(4096)->Repetitions(3)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& kv : g_queue) {
    double m = g_map[kv.first];
    if (m > 0)
      std::printf("queue / multimap with %lld queued: %.0f / %.0f push+pop per s = %.2f in CPU time; wall clock %.2f\n",
                  static_cast<long long>(kv.first), kv.second, m, kv.second / m,
                  bench::RatioOf(g_map_times[kv.first], g_queue_times[kv.first]).wall);
  }
  for (const auto& kv : g_queue)
    bench::PrintRatio("post queue / multimap, " + std::to_string(kv.first) + " queued", kv.second, g_map[kv.first],
                      bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
