// Frames and seconds the globe takes to settle after a scripted camera move
// (whole earth from 20 000 km, settled, then a continent from 2 000 km), as
// the program runs it, with its tiles served two ways in one run: from the
// sample world's pack, and by the tile server fetching them over HTTP from
// nginx on loopback (the pack's tiles written out at their protocol paths,
// no pack). Each way runs in its own process (the globe starts once per
// process) with an empty tile cache. Prints frames, wall seconds, tile load
// slots taken and HTTP requests nginx answered, and nginx / pack ratios.
// A timing program, run by hand; no figure is a pass mark.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "framework/core/api/qmapi.h"
#include "framework/core/test/nginx.peer.h"
#include "framework/generic/bench/ratio.line.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/pack/pack.reader.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

const qmGlobeView kWholeEarth = {{10.0, 30.0, 20000000.0, 0.0, -90.0}, {10.0, 20.0}};
const qmGlobeView kContinent = {{15.0, 48.0, 2000000.0, 0.0, -90.0}, {15.0, 40.0}};

struct Settle {
  int ok = 0;
  int start_frames = 0;
  double start_seconds = 0;
  int move_frames = 0;
  double move_seconds = 0;
  unsigned move_requests = 0;
};

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void MakeFolders(const std::string& file) {
  for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) mkdir(file.substr(0, i).c_str(), 0755);
}

// Writes every tile below `id` as nginx serves it: the tile header, then
// the payload, at the path the tile server asks for.
unsigned WriteTiles(pack::PackReader& reader, unsigned file, const std::string& stack, uint64_t id, unsigned level,
                    const std::string& www) {
  pack::PackReader::ChunkInfo chunk = reader.FindDataChunk(id, file);
  const pack::PackDataHeader* info = reader.GetDataChunkInfo(chunk);
  if (!info) return 0;
  const unsigned mask = info->header.GetChildMask();
  std::string body(6 + info->size, '\0');
  TileHeader header;
  if (!reader.ReadDataChunk(&header, &body[6], chunk, 0, info->size) || info->size < base::Eif::kHeaderSize) return 0;
  std::copy(header.m_bytes, header.m_bytes + 6, body.begin());
  const unsigned format = static_cast<unsigned char>(body[6 + 24]);
  const std::string path = www + "/quillmoor/" + base::Node::compute_path(stack.c_str(), format, id, level).c_str() + ".eif";
  MakeFolders(path);
  std::ofstream(path, std::ios::binary) << body;
  unsigned n = 1;
  for (unsigned c = 0; c < 4; ++c)
    if ((mask >> c) & 1) n += WriteTiles(reader, file, stack, 4 * id + 1 + c, level + 1, www);
  return n;
}

int ExportPack(const std::string& world, const std::string& www) {
  qmInit();
  pack::PackReader reader;
  if (!reader.Open((world + "/packs/world.qmp").c_str())) {
    std::fprintf(stderr, "cannot open %s/packs/world.qmp\n", world.c_str());
    return 1;
  }
  for (unsigned f = 0; f < reader.GetFileCount(); ++f) {
    const pack::PackReader::FileEntry& entry = reader.GetFileInfo(f);
    if (entry.type != pack::kPackImagery) continue;
    const unsigned n = WriteTiles(reader, f, entry.name.c_str(), 0, 0, www);
    std::printf("served %u tiles of %s\n", n, entry.name.c_str());
  }
  return 0;
}

Settle Measure(const char* world, const char* const* settings) {
  Settle r;
  qmInit();
  const qmHandle ctx = qmCreateContext();
  auto t = std::chrono::steady_clock::now();
  if (!qmGlobeStart(ctx, world, settings, &kWholeEarth)) return r;
  r.start_frames = qmGlobeSettle(100000, 120.0);
  r.start_seconds = Since(t);
  unsigned frames = 0, requests_before = 0, requests_after = 0;
  qmGlobeFrameCounts(&frames, &requests_before);
  t = std::chrono::steady_clock::now();
  qmGlobeSetView(&kContinent);
  r.move_frames = qmGlobeSettle(100000, 120.0);
  r.move_seconds = Since(t);
  qmGlobeFrameCounts(&frames, &requests_after);
  r.move_requests = requests_after - requests_before;
  r.ok = r.start_frames >= 0 && r.move_frames >= 0;
  qmGlobeStop();
  return r;
}

// Runs `measure` in a child process and returns what it measured.
template <typename F>
Settle InChild(F measure) {
  int fds[2];
  Settle r;
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Settle s = measure();
    if (write(fds[1], &s, sizeof s) != ssize_t(sizeof s)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], &r, sizeof r) != ssize_t(sizeof r)) r = Settle();
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return r;
}

void Print(const char* name, const Settle& s) {
  std::printf("%-6s start: %d frames %.3f s; move to the continent: %d frames, %.3f s, %u tile load slots\n", name,
              s.start_frames, s.start_seconds, s.move_frames, s.move_seconds, s.move_requests);
}

unsigned Lines(const std::string& text) {
  unsigned n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

int main() {
  const std::string world = qmGlobeDefaultWorld();
  test::NginxPeer nginx;
  const std::string self = "http://127.0.0.1:" + std::to_string(nginx.port());
  nginx.AddServerConfig("location = /resolve { return 200 \"" + self + "\\r\\n\"; }");
  const std::string www = nginx.www();
  const Settle exported = InChild([&] {
    Settle s;
    std::fflush(stdout);
    s.ok = ExportPack(world, www) == 0;
    std::fflush(stdout);
    return s;
  });
  if (!exported.ok || !nginx.Start()) {
    std::fprintf(stderr, "could not serve the sample world's tiles from nginx\n");
    return 1;
  }
  const std::string empty = www + "/no-packs";
  mkdir(empty.c_str(), 0755);
  const std::string packs = "local_packs=" + empty, resolve = "name_resolve_server=" + self + "/resolve?";
  const char* const bare[] = {"app_layers=none", nullptr};
  const char* const http[] = {"app_layers=none", packs.c_str(), "network_disable=false", resolve.c_str(), nullptr};

  const Settle from_pack = InChild([&] { return Measure(world.c_str(), bare); });
  const unsigned served_before = Lines(nginx.AccessLog());
  const Settle from_nginx = InChild([&] { return Measure(world.c_str(), http); });
  const std::string log = nginx.AccessLog();
  unsigned not_found = 0;
  for (size_t i = 0; (i = log.find("|404\n", i)) != std::string::npos; ++i) ++not_found;
  if (!from_pack.ok || !from_nginx.ok) {
    std::fprintf(stderr, "the globe did not start or settle (pack %d, nginx %d)\n", from_pack.ok, from_nginx.ok);
    return 1;
  }
  Print("pack", from_pack);
  Print("nginx", from_nginx);
  std::printf("nginx answered %u HTTP requests (%u not found)\n", Lines(log) - served_before, not_found);
  if (from_pack.move_frames > 0 && from_pack.move_seconds > 0)
    std::printf("settling after the move, nginx / pack: frames %.2f, seconds %.2f\n",
                double(from_nginx.move_frames) / from_pack.move_frames, from_nginx.move_seconds / from_pack.move_seconds);
  bench::PrintRatio("settling after the move, frames, nginx / pack", from_nginx.move_frames, from_pack.move_frames,
                    bench::NoGoal());
  bench::PrintRatio("settling after the move, seconds, nginx / pack", from_nginx.move_seconds,
                    from_pack.move_seconds, bench::NoGoal());
  return 0;
}
