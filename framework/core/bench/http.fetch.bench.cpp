// Files per second fetched from a throw-away nginx on loopback: through the
// threaded HTTP manager (keep-alive, 4 slots), and by a plain loop of blocking
// sockets (one keep-alive connection, one request at a time). The ratio of the
// two is printed at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/http/http.manager.h"
#include "framework/core/system/event.h"
#include "framework/core/system/timer.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/core/test/scripted.server.h"
#include "framework/generic/bench/time.reporter.h"

namespace {

// One iteration of either benchmark fetches all 200 files, 200 * 16,384 = 3,276,800 bytes of body.
const int kFiles = 200;
const size_t kFileSize = 16 * 1024;

// Serves kFiles files of kFileSize bytes: f0, f1, ...
bool StartNginx(test::NginxPeer& nginx) {
  std::string body(kFileSize, 'q');
  // The unnamed stream is destroyed at the end of the statement, so each file is flushed and
  // closed before nginx starts.
  for (int i = 0; i < kFiles; ++i) std::ofstream(nginx.www() + "/f" + std::to_string(i), std::ios::binary) << body;
  return nginx.Start();
}

test::NginxPeer* g_nginx = nullptr;
// Files per second: [0] for the blocking sockets, [1] for the manager. A rate left at 0 means that
// benchmark gave none, for example because a filter excluded it.
double g_rate[2] = {0, 0};

// One GET over a blocking keep-alive connection; false on any error.
bool BlockingGet(int s, int i) {
  char request[128];
  int n =
      snprintf(request, sizeof(request), "GET /f%d HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n", i);
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it SIGPIPE
  // would end the process.
  if (send(s, request, n, MSG_NOSIGNAL) != n) return false;
  std::string got;
  char chunk[65536];
  size_t header_end = std::string::npos, total = 0;
  // Reads until the blank line after the headers is found, and from then on until `total` bytes
  // are in. A close by the peer before that (recv gives 0) counts as a failure.
  while (header_end == std::string::npos || got.size() < total) {
    ssize_t r = recv(s, chunk, sizeof(chunk), 0);
    if (r <= 0) return false;
    got.append(chunk, static_cast<size_t>(r));
    if (header_end == std::string::npos && (header_end = got.find("\r\n\r\n")) != std::string::npos) {
      size_t at = got.find("Content-Length: ");
      if (at == std::string::npos) return false;
      // `total` covers headers, blank line and body: with the blank line found at 230 and a length
      // of 16384 it is 230 + 4 + 16384 = 16618. The 16 skips "Content-Length: " itself.
      total = header_end + 4 + std::strtoul(got.c_str() + at + 16, nullptr, 10);
    }
  }
  return got.size() == total;
}

void BM_BlockingSockets(benchmark::State& state) {
  sockaddr_in a = test::LoopbackAddress(g_nginx->port());
  int64_t files = 0;
  for (auto _ : state) {
    // Each iteration opens one connection and sends its 200 requests over it, so the cost of
    // connecting is in the measured time.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) state.SkipWithError("connect failed");
    for (int i = 0; i < kFiles; ++i) {
      if (!BlockingGet(s, i)) {
        state.SkipWithError("blocking GET failed");
        break;
      }
      ++files;
    }
    close(s);
  }
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void BM_HttpManager(benchmark::State& state) {
  // The manager lives outside the timed loop, so its start-up is not measured and it is shared by
  // all iterations.
  http::HttpManager manager;
  core::EventSync finished;
  manager.finish_event = &finished;
  manager.keepalive_max = 100000;
  manager.Initialize(0, 4, 16, 0xFFFFFFFFu);
  std::string base = "127.0.0.1:" + std::to_string(g_nginx->port()) + "/f";
  int64_t files = 0;
  for (auto _ : state) {
    std::vector<http::Request*> inFlight;
    int next = 0, done = 0;
    // The bound on rounds ends the loop even if some fetch never reaches a final state.
    for (int round = 0; round < 1000000 && done < kFiles; ++round) {
      http::Request* r = nullptr;
      // Queues files until the manager takes no more; the refused file keeps its number and is
      // offered again in the next round.
      while (next < kFiles && manager.Get(r, (base + std::to_string(next)).c_str(), 5, nullptr, nullptr, nullptr,
                                          http::no_range, core::Date::invalid) == http::HttpManager::kQueued) {
        inFlight.push_back(r);
        ++next;
      }
      // The wait is limited to 5 ms, so the states are looked at again even when no signal comes.
      finished.WaitMSec(5);
      for (size_t i = 0; i < inFlight.size();) {
        if (!http::IsFinal(inFlight[i]->GetState())) {
          ++i;
          continue;
        }
        if (inFlight[i]->GetState() != http::kComplete || inFlight[i]->buffer->size() != kFileSize)
          state.SkipWithError("a fetch failed");
        manager.Release(inFlight[i]);
        // The next request moves into position i, so i only advances past requests that are still
        // running.
        inFlight.erase(inFlight.begin() + i);
        ++done;
      }
    }
    files += done;
  }
  // Must come before the return: `finished` is declared after the manager and so destroyed first,
  // while the manager still holds its address.
  manager.Shutdown();
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  core::Timer::Initialize();
  test::NginxPeer nginx;
  if (!StartNginx(nginx)) {
    std::fprintf(stderr, "nginx could not be started on loopback\n");
    return 1;
  }
  g_nginx = &nginx;
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) {
        auto it = run.counters.find("files_per_s");
        if (it == run.counters.end()) continue;
        // Runs are told apart by "Manager" in the name, so a renamed benchmark must keep or drop
        // that word to match. With several reports of one benchmark the last value stays.
        g_rate[run.benchmark_name().find("Manager") != std::string::npos ? 1 : 0] = it->second.value;
      }
    }
  } reporter;
  benchmark::RegisterBenchmark("BM_BlockingSockets", BM_BlockingSockets)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_HttpManager", BM_HttpManager)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintWallClockOnlyNote();
  if (g_rate[0] > 0 && g_rate[1] > 0)
    std::printf("manager / blocking sockets: %.0f / %.0f files/s = %.2f\n", g_rate[1], g_rate[0],
                g_rate[1] / g_rate[0]);
  bench::PrintRatio("manager / blocking sockets", g_rate[1], g_rate[0], bench::NoGoal());
  benchmark::Shutdown();
  return 0;
}
