// What a hosts file as people keep one to block advertisers' names (300,000
// lines, 10 MB) costs a lookup, beside glibc reading the same file: the
// first lookup (the file read into the resolver's index), a later one (a
// stat() and the index), and a later one through the resolver's thread as
// the page asks it; glibc's gethostbyname2 and getaddrinfo read the file
// at every lookup. glibc reads /etc/hosts only: the benchmark runs in a
// mount namespace of its own with the file bound over it (as root), and
// says so when it cannot. Prints the ratios, and the memory the index
// takes (resident growth and its own count) beside the file's size. The
// names asked are the file's last, which every scan reads to.
#include <benchmark/benchmark.h>
#include <netdb.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "framework/generic/bench/time.reporter.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.resolver.files.h"
#include "framework/pinwheel/platform/page/test/many.hosts.h"

namespace {

std::string g_dir, g_hosts;
bool g_glibc_reads_it = false;
std::string g_why_not_glibc;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

page::ResolverSources Sources() {
  page::ResolverSources sources;
  sources.resolv_conf = g_dir + "/resolv.conf";
  sources.hosts = g_hosts;
  return sources;
}

void Expect(benchmark::State& state, const port::NetAddress& found) {
  if (found.Text() != "10.1.0.2") state.SkipWithError("the last name was not answered");
}

void BM_FirstLookup(benchmark::State& state) {
  for (auto _ : state) {
    page::ResolverFiles files(Sources(), [](std::string_view) {});
    files.Refresh();
    Expect(state, files.Hosts().Find(pagetest::LastOfManyHosts()));
  }
}

void BM_LaterLookup(benchmark::State& state) {
  page::ResolverFiles files(Sources(), [](std::string_view) {});
  files.Refresh();
  for (auto _ : state) {
    files.Refresh();
    benchmark::DoNotOptimize(files.Hosts().Find(pagetest::LastOfManyHosts()));
  }
  Expect(state, files.Hosts().Find(pagetest::LastOfManyHosts()));
}

// As a page asks: a lookup handed to the resolver's thread, its answer
// waited for on its descriptor (no answer kept between lookups).
void BM_LaterLookupOnTheResolversThread(benchmark::State& state) {
  page::NameServers servers;
  servers.resolv_conf = g_dir + "/resolv.conf";
  servers.hosts = g_hosts;
  servers.lookups = "f";
  servers.keep_seconds = servers.keep_failed_seconds = 0;
  const auto names = std::make_shared<page::Names>(servers);
  { page::HostLookup first(names, pagetest::LastOfManyHosts()); pollfd fd{first.Descriptor(), POLLIN, 0}; poll(&fd, 1, 10000); }
  for (auto _ : state) {
    page::HostLookup lookup(names, pagetest::LastOfManyHosts());
    pollfd fd{lookup.Descriptor(), POLLIN, 0};
    poll(&fd, 1, 10000);
    if (!lookup.Done()) state.SkipWithError("no answer");
  }
}

void BM_GlibcGethostbyname2(benchmark::State& state) {
  if (!g_glibc_reads_it) return state.SkipWithError(g_why_not_glibc.c_str());
  for (auto _ : state) {
    hostent* found = gethostbyname2(pagetest::LastOfManyHosts(), AF_INET);
    if (!found) state.SkipWithError("glibc did not answer the last name");
  }
}

void BM_GlibcGetaddrinfo(benchmark::State& state) {
  if (!g_glibc_reads_it) return state.SkipWithError(g_why_not_glibc.c_str());
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  for (auto _ : state) {
    addrinfo* found = nullptr;
    if (getaddrinfo(pagetest::LastOfManyHosts(), nullptr, &hints, &found) != 0) state.SkipWithError("no answer");
    if (found) freeaddrinfo(found);
  }
}

// Binds the file over /etc/hosts, and files alone as glibc's sources, in
// a mount namespace of this process's own; false with why when it cannot.
bool GlibcReadsTheFile(std::string* why) {
  Write(g_dir + "/nsswitch.conf", "hosts: files\n");
  if (unshare(CLONE_NEWNS) != 0) return *why = std::string("no mount namespace: ") + std::strerror(errno), false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(g_hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
      mount((g_dir + "/nsswitch.conf").c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
    return *why = std::string("the file could not be bound over /etc/hosts: ") + std::strerror(errno), false;
  return true;
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char dir[] = "/tmp/qmhostsbenchXXXXXX";
  if (!mkdtemp(dir)) return std::perror("mkdtemp"), 1;
  g_dir = dir;
  g_hosts = g_dir + "/hosts";
  const std::string text = pagetest::ManyHostsText();
  Write(g_hosts, text);
  Write(g_dir + "/resolv.conf", "nameserver 127.0.0.1\n");
  g_glibc_reads_it = GlibcReadsTheFile(&g_why_not_glibc);

  // The index's memory, measured before the runs grow the heap.
  size_t index_bytes = 0;
  long grown = 0;
  {
    const long before = ResidentBytes();
    page::ResolverFiles files(Sources(), [](std::string_view) {});
    files.Refresh();
    grown = ResidentBytes() - before;
    index_bytes = files.Hosts().Bytes();
  }

  bench::TimeReporter reporter;
  for (auto* b : {benchmark::RegisterBenchmark("BM_FirstLookup", BM_FirstLookup),
                  benchmark::RegisterBenchmark("BM_GlibcGethostbyname2", BM_GlibcGethostbyname2),
                  benchmark::RegisterBenchmark("BM_GlibcGetaddrinfo", BM_GlibcGetaddrinfo)})
    b->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
  for (auto* b : {benchmark::RegisterBenchmark("BM_LaterLookup", BM_LaterLookup),
                  benchmark::RegisterBenchmark("BM_LaterLookupOnTheResolversThread", BM_LaterLookupOnTheResolversThread)})
    b->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("a hosts file of %zu lines, %zu bytes\n", pagetest::kManyHostsLines, text.size());
  if (!g_glibc_reads_it) std::printf("glibc's side not measured: %s\n", g_why_not_glibc.c_str());
  reporter.PrintTimeRatio("first lookup (the file read into the index) / glibc's gethostbyname2 (reads the file)",
                          "BM_FirstLookup", "BM_GlibcGethostbyname2", bench::AtMost(2));
  std::printf("  the same runs%s\n", reporter.CpuRatio("BM_FirstLookup", "BM_GlibcGethostbyname2").c_str());
  reporter.PrintTimeRatio("first lookup / glibc's getaddrinfo", "BM_FirstLookup", "BM_GlibcGetaddrinfo",
                          bench::AtMost(2));
  // The later lookups are in microseconds, glibc's in milliseconds.
  bench::PrintRatio("a later lookup / glibc's gethostbyname2", reporter.Time("BM_LaterLookup") / 1000,
                    reporter.Time("BM_GlibcGethostbyname2"), bench::AtMost(0.01));
  bench::PrintRatio("a later lookup on the resolver's thread / glibc's gethostbyname2",
                    reporter.Time("BM_LaterLookupOnTheResolversThread") / 1000, reporter.Time("BM_GlibcGethostbyname2"),
                    bench::AtMost(0.01));
  std::printf("the index: %zu bytes counted (%.2f of the file), resident growth %ld bytes (%.2f of the file)\n",
              index_bytes, double(index_bytes) / double(text.size()), grown, double(grown) / double(text.size()));
  benchmark::Shutdown();
  std::remove((g_dir + "/hosts").c_str());
  std::remove((g_dir + "/resolv.conf").c_str());
  std::remove((g_dir + "/nsswitch.conf").c_str());
  rmdir(g_dir.c_str());
  return 0;
}
