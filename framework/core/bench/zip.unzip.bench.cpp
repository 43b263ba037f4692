// Unpacking a zip archive and opening its last entry by name, for archives
// of 1,000, 10,000 and 100,000 small entries side by side. Each entry is
// reached from its listed position, so unpacking grows with the entry count
// and opening one entry does not grow at all.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/bench/growth.report.h"
#include "framework/core/file/file.h"
#include "framework/core/file/file.mgr.h"

namespace {

std::string g_root;

void RemoveTree(const std::string& path) {
  nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 64,
       FTW_DEPTH | FTW_PHYS);
}

// An archive of `count` stored one-line entries spread over 100 folders,
// written by Python: minizip's writer leaves a wrong entry count in archives
// of more than 65,535 entries.
std::string Archive(int count) {
  std::string path = g_root + "/a" + std::to_string(count) + ".zip";
  std::string command = "python3 -c \"import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "  for i in range(int(sys.argv[2])):\n"
                        "    n = 'd%d/e%d' % (i % 100, i)\n"
                        "    z.writestr(n, n)\" '" +
                        path + "' " + std::to_string(count);
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

void BM_UnzipAll(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::string archive = Archive(count), out = g_root + "/out";
  for (auto _ : state) {
    qm::vector<qm::string> paths;
    if (!core::FileMgr::UnzipAll(paths, archive, out) || paths.size() != static_cast<size_t>(count)) {
      state.SkipWithError("unpacking failed");
      break;
    }
    state.PauseTiming();
    RemoveTree(out);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_OpenLastEntry(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::string archive = Archive(count);
  core::FileMgr::AddSearchPath(archive, true);
  std::string last = "d" + std::to_string((count - 1) % 100) + "/e" + std::to_string(count - 1);
  for (auto _ : state) {
    core::File f;
    f.SetPath(last);
    char bytes[32];
    if (!f.OpenReadOnly(false) || f.Read(sizeof(bytes), bytes) != last.size()) {
      state.SkipWithError("no entry");
      break;
    }
  }
  core::FileMgr::RemoveSearchPath(archive);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  g_root = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmzipbenchXXXXXX";
  if (!mkdtemp(&g_root[0])) return 1;
  core::FileMgr::SetCurrentPath(g_root);
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_UnzipAll", BM_UnzipAll)
      ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  benchmark::RegisterBenchmark("BM_OpenLastEntry", BM_OpenLastEntry)
      ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
  bench::GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  RemoveTree(g_root);
  return 0;
}
