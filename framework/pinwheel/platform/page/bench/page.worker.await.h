#pragma once
// What the page worker's benchmarks share: waiting for the worker's next
// reply as the run loop waits, reaping a worker once it is stopped,
// reading its CPU time, and the style sheet it is started with.
// The benchmark's main thread; the worker is the caller's.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.worker.h"

namespace pagebench {

// Waits, as the run loop does, for the worker's next reply; false on a
// failure (named in the benchmark's error).
inline bool Await(page::PageWorker& worker, page::Reply* reply, benchmark::State& state) {
  for (;;) {
    std::string failure;
    switch (worker.Step(reply, &failure)) {
      case page::PageWorker::Event::kReply:
        return true;
      case page::PageWorker::Event::kFailed:
        state.SkipWithError(failure.c_str());
        return false;
      case page::PageWorker::Event::kNone:
        break;
    }
    std::vector<pollfd> fds;
    uint64_t due = UINT64_MAX;
    worker.WakeSources(&fds, &due);
    poll(fds.data(), fds.size(), 10);
  }
}

// A worker's first page, blank, awaited: a benchmark times it from its
// second. False on a failure (named in the benchmark's error).
inline bool StartedOnABlankPage(page::PageWorker& worker, int width, int height, benchmark::State& state) {
  page::Reply reply;
  worker.Load(width, height, "about:blank", "");
  return Await(worker, &reply, state);
}

// Waits for the worker `pid`, sent SIGKILL as its PageWorker ended, so that
// no worker is left a zombie and its CPU time counts among the children's.
inline void Reaped(pid_t pid) {
  if (pid <= 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The user-agent style sheet's text.
inline const std::string& StylesheetText() {
  static const std::string text = ReadFile(QM_PAGE_STYLESHEET);
  return text;
}

// The worker's user and system time, in seconds (read from /proc).
inline double WorkerCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace pagebench
