// Tiles through the server's own threads, from its disk cache and from a
// scripted HTTP peer at once: whichever thread post-processes a tile, each
// receiver gets at most one PostProcess, never two receivers at the same
// time, none after it withdrew, its Complete on the main thread, and only a
// tile its decoder took is stored.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;
using server::TileResult;

namespace {

enum class Mode { Take, Refuse, Withdrawn };

struct Record {
  int post = 0, complete = 0;
  unsigned result = 0;
  pthread_t post_thread{};
  bool completed_on_main = false;
};

std::mutex g_lock;
std::map<int, Record> g_records;
std::atomic<int> g_running{0}, g_most_running{0};
pthread_t g_main;

// Sleeps in PostProcess so that another thread starting one meanwhile is
// seen; counts how many run at once.
class SlowProcessor : public IPostProcessor {
 public:
  SlowProcessor(int id, Mode mode, int ms) : m_id(id), m_mode(mode), m_ms(ms) {
    if (mode == Mode::Withdrawn) Mark(kWithdrawn);
  }
  void PostProcess(const TileHeader&, const void*, unsigned) override {
    int now = ++g_running;
    int most = g_most_running.load();
    while (now > most && !g_most_running.compare_exchange_weak(most, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_ms));
    if (m_mode == Mode::Refuse) Unmark(kValid);
    --g_running;
    std::lock_guard<std::mutex> lock(g_lock);
    g_records[m_id].post++;
    g_records[m_id].post_thread = pthread_self();
  }
  void Complete(unsigned result) override {
    std::lock_guard<std::mutex> lock(g_lock);
    g_records[m_id].complete++;
    g_records[m_id].result = result;
    g_records[m_id].completed_on_main = pthread_equal(pthread_self(), g_main) != 0;
  }
  int m_id;
  Mode m_mode;
  int m_ms;
};

std::string Path(const std::string& request) {
  size_t a = request.find(' ');
  size_t b = request.find(' ', a + 1);
  return request.substr(a + 1, b - a - 1);
}

void WriteFile(const std::string& file, const std::string& bytes) {
  for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) mkdir(file.substr(0, i).c_str(), 0755);
  std::ofstream(file, std::ios::binary) << bytes;
}

class PostSide : public ::testing::Test {
 protected:
  void SetUp() override {
    g_main = pthread_self();
    filetest::CaptureLog();
    peer = std::make_unique<test::ScriptedServer>([this](const std::string& request) {
      std::string path = Path(request);
      if (path.rfind("/resolve?", 0) == 0) return test::Reply{test::HttpResponse(200, self + "\r\n")};
      std::lock_guard<std::mutex> lock(m);
      auto it = tiles.find(path);
      return test::Reply{it == tiles.end() ? test::HttpResponse(404, "") : test::HttpResponse(200, it->second)};
    });
    self = "http://127.0.0.1:" + std::to_string(peer->Port());
    nodes = tree.Level(kLevel);
  }
  void TearDown() override {
    if (s) DestroyTileServer(s);
  }
  std::string Rel(int id) {
    return base::Node::compute_path(StackNames(0).c_str(), base::Eif::kJpeg, nodes[id]->m_id, kLevel) + ".eif";
  }
  // Each tile's body differs, so a stored copy shows whose it is.
  std::string Body(int id) { return TileBody(7, JpegEif("stream " + std::to_string(id))); }
  std::string Stored(int id) {
    std::string p = dir.path() + "/cache/" + Rel(id);
    return filetest::Exists(p) ? filetest::ReadFile(p) : std::string("<none>");
  }
  void Load(int id, Mode mode, int ms) {
    s->LoadImagery(nodes[id], 0, false, mem::make<SlowProcessor>(id, mode, ms), false);
  }
  bool AllComplete(int count) {
    return PumpUntil(s, [count] {
      std::lock_guard<std::mutex> lock(g_lock);
      for (int i = 0; i < count; ++i) {
        if (g_records[i].complete == 0) return false;
      }
      return true;
    });
  }

  static const unsigned kLevel = 3;
  filetest::TempDir dir;
  NodeTree tree;
  std::vector<base::Node*> nodes;
  std::unique_ptr<test::ScriptedServer> peer;
  std::string self;
  std::mutex m;
  std::map<std::string, std::string> tiles;  // request path -> body
  server::LocalServer* s = nullptr;
};

TEST_F(PostSide, TilesFromTheNetworkAndTheCacheArePostProcessedOneAtATimeAndStoredOnlyWhenTaken) {
  // Tile 0 is in the cache and keeps the post-processing thread busy, with
  // its queue empty, while tiles 1-11 arrive from the network; tiles 12-20
  // come when it is idle.
  const int kCached = 1, kBusyEnd = 12, kCount = 21;
  ASSERT_GE(nodes.size(), size_t(kCount));
  for (int i = 0; i < kCount; ++i) {
    if (i < kCached) {
      WriteFile(dir.path() + "/cache/" + Rel(i), Body(i));
    } else {
      tiles["/quillmoor/" + Rel(i)] = Body(i);
    }
  }
  s = MakeTileServer({{"imagery_format", "jpeg"},
                      {"name_resolve_server", self + "/resolve?"},
                      {"local_server_never_cancel", "true"},
                      {"local_cache", dir.path() + "/cache"}});
  const Mode kModes[] = {Mode::Take, Mode::Refuse, Mode::Withdrawn};
  auto mode_of = [&](int id) { return id < kCached ? Mode::Take : kModes[id % 3]; };
  for (int i = 0; i < kBusyEnd; ++i) Load(i, mode_of(i), i < kCached ? 150 : 2);
  ASSERT_TRUE(AllComplete(kBusyEnd));
  for (int i = kBusyEnd; i < kCount; ++i) {
    Load(i, mode_of(i), 2);
    // One at a time, so that each finds the post-processing side idle.
    ASSERT_TRUE(AllComplete(i + 1));
  }
  std::lock_guard<std::mutex> lock(g_lock);
  EXPECT_EQ(g_most_running.load(), 1);
  std::set<pthread_t> idle_side;
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE("tile " + std::to_string(i));
    const Record& r = g_records[i];
    EXPECT_EQ(r.complete, 1);
    EXPECT_TRUE(r.completed_on_main);
    switch (mode_of(i)) {
      case Mode::Take:
        EXPECT_EQ(r.post, 1);
        EXPECT_EQ(r.result, unsigned(TileResult::Loaded));
        EXPECT_EQ(Stored(i), Body(i));
        break;
      case Mode::Refuse:
        EXPECT_EQ(r.post, 1);
        EXPECT_EQ(r.result, unsigned(TileResult::Failed));
        EXPECT_EQ(Stored(i), "<none>");
        break;
      case Mode::Withdrawn:
        EXPECT_EQ(r.post, 0);
        EXPECT_EQ(Stored(i), "<none>");
        break;
    }
    if (i >= kBusyEnd && r.post == 1) idle_side.insert(r.post_thread);
  }
  // The idle side's tiles were not all handed to the thread that took the
  // cached ones: the road without a hand-off was taken.
  const pthread_t post_thread = g_records[0].post_thread;
  EXPECT_TRUE(std::any_of(idle_side.begin(), idle_side.end(),
                          [&](pthread_t t) { return !pthread_equal(t, post_thread) && !pthread_equal(t, g_main); }));
}

}  // namespace
