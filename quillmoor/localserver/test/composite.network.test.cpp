// Composite sources that come over HTTP from a scripted tile server (with
// name resolution): driven by the composite itself, stored one by one, and
// the failure precedence of the composite's result.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.format.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/test/coverage.fixtures.h"
#include "quillmoor/localserver/test/composite.fixture.h"

using namespace comptest;

namespace {

const Rgb kRed{200, 30, 30}, kBlue{20, 40, 220}, kGreen{30, 180, 60};

// Runs composites on a server whose tiles come from a scripted HTTP peer. SetUp picks one tile
// node, lays three footprints over it and points the server at the peer. A test then fills `tiles`
// through Serve, loads a stack through Composite and can count what the server fetched with
// TileRequests.
class CompositorNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    id = covertest::TileAt(10, 10, 25);
    level = base::Node::compute_depth(id);
    node.m_id = id;
    node.m_level = static_cast<uint8_t>(level);
    r = covertest::RegionDegrees(id);
    cache = dir / "cache";
    std::filesystem::create_directories(cache);
    peer = std::make_unique<test::ScriptedServer>([this](const std::string& request) { return Answer(request); });
    // The port is known once the peer exists, so the peer has to be up before the server's
    // configuration is written.
    self = "http://127.0.0.1:" + std::to_string(peer->Port());
    // A takes the west third and B the middle third. C covers the whole tile but, last in the
    // stack, shows only east of B while A and B are drawn.
    const double third = (r.max.x - r.min.x) / 3;
    ASSERT_TRUE(WriteCover(dir.path(), {Rect("A", r.min.x - 1, r.min.y - 1, r.min.x + third, r.max.y + 1),
                                        Rect("B", r.min.x + third, r.min.y - 1, r.max.x - third, r.max.y + 1),
                                        Rect("C", r.min.x - 1, r.min.y - 1, r.max.x + 1, r.max.y + 1)}));
    s = MakeCompositeServer(cache, dir.path(),
                            {{"network_disable", "false"}, {"name_resolve_server", self + "/resolve?"}});
  }
  void TearDown() override {
    // TearDown also runs when an assertion stops SetUp early; `s` is still null then.
    if (s) DestroyServer(s);
  }
  test::Reply Answer(const std::string& request) {
    // The path stands between the first two spaces: in "GET /resolve?x HTTP/1.1" a is 3 and b is
    // 14, which leaves the ten characters "/resolve?x".
    const size_t a = request.find(' '), b = request.find(' ', a + 1);
    const std::string path = request.substr(a + 1, b - a - 1);
    // A prefix test. Every lookup is answered with the peer's own address, so tile requests come
    // back here too.
    if (path.rfind("/resolve?", 0) == 0) return {test::HttpResponse(200, self)};
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = tiles.find(path);
    // A test makes a source fail by not serving it.
    return {it == tiles.end() ? test::HttpResponse(404, "") : test::HttpResponse(200, it->second)};
  }
  // Serves `payload` as the tile of `stack` at the test's node.
  void Serve(const std::string& stack, const std::string& payload) {
    TileHeader header;
    header.SetVersion(1);
    std::lock_guard<std::mutex> lock(m_lock);
    // The key must equal the path the server asks for, or Answer replies 404. The six header bytes
    // are always sent, so a payload of "tiny" travels as ten bytes.
    tiles["/quillmoor/" + base::Node::compute_path(stack.c_str(), base::Eif::kRaw, id, level) + ".eif"] =
        std::string(reinterpret_cast<const char*>(header.m_bytes), 6) + payload;
  }
  Delivered Composite(const char* stack) {
    Delivered d;
    s->LoadImagery(&node, s->GetClientmap().GetStringStack(stack), false, mem::make<KeepingProcessor>(&d), true);
    // The processor writes into `d` through a pointer, so the load is pumped to its end before `d`
    // is handed back.
    EXPECT_TRUE(PumpUntilComplete(s, d));
    return d;
  }
  int TileRequests() {
    int n = 0;
    // Name lookups reach the same peer and must not count as tiles.
    for (const std::string& q : peer->Requests()) n += q.find("/quillmoor/") != std::string::npos;
    return n;
  }

  filetest::TempDir dir;
  std::string cache, self;
  std::unique_ptr<test::ScriptedServer> peer;
  // Guards `tiles`, which Serve fills and Answer reads.
  std::mutex m_lock;
  std::map<std::string, std::string> tiles;
  server::LocalServer* s = nullptr;
  base::Node node;
  uint64_t id = 0;
  unsigned level = 0;
  AABR<double> r;
};

TEST_F(CompositorNetwork, FetchedSourcesAreDrawnAndStoredOneByOne) {
  Serve("A", RawTile(kRed));
  Serve("B", RawTile(kBlue));
  Serve("C", RawTile(kGreen));
  const Delivered d = Composite("A,B,C");
  ASSERT_EQ(d.result, 3u);
  // A third of the tile is about 85 pixels, so columns 20, 128 and 240 fall in the shares of A, B
  // and C.
  EXPECT_EQ(PixelOf(d.bytes, 20, 128), kRed);
  EXPECT_EQ(PixelOf(d.bytes, 128, 128), kBlue);
  EXPECT_EQ(PixelOf(d.bytes, 240, 128), kGreen);
  EXPECT_EQ(TileRequests(), 3);
  for (const char* stack : {"A", "B", "C"}) {
    EXPECT_TRUE(std::filesystem::exists(CachedTilePath(cache, stack, base::Eif::kRaw, id, level))) << stack;
  }
  EXPECT_FALSE(std::filesystem::exists(CachedTilePath(cache, "A,B,C", base::Eif::kRaw, id, level)))
      << "\"local_composite_cache\" is not set";
}

TEST_F(CompositorNetwork, AStoredRestOfTheStackEndsTheSearch) {
  // (B, C) is stored and A comes over the network: two sources, C none.
  StoreTile(cache, "B,C", base::Eif::kRaw, id, level, RawTile(kBlue));
  Serve("A", RawTile(kRed));
  // C is served so that a needless fetch would succeed and show up in the request count.
  Serve("C", RawTile(kGreen));
  const Delivered d = Composite("A,B,C");
  ASSERT_EQ(d.result, 3u);
  EXPECT_EQ(TileRequests(), 1) << "only A's tile is fetched";
  EXPECT_EQ(PixelOf(d.bytes, 20, 128), kRed);
  EXPECT_EQ(PixelOf(d.bytes, 240, 128), kBlue) << "the (B, C) tile under all of it";
}

TEST_F(CompositorNetwork, OneFailedSourceFailsTheComposite) {
  Serve("A", RawTile(kRed));
  Serve("C", RawTile(kGreen));  // B is not served: 404
  const Delivered d = Composite("A,B,C");
  // A and C arrive intact, yet one 404 is enough for result 4, and the post step is not reached.
  EXPECT_EQ(d.result, 4u);
  EXPECT_EQ(d.post, 0);
}

TEST_F(CompositorNetwork, ACancelledSourceCancelsTheComposite) {
  Serve("A", RawTile(kRed));
  Serve("B", "tiny");  // shorter than a tile header: the transfer is given back
  Serve("C", RawTile(kGreen));
  const Delivered d = Composite("A,B,C");
  // B answers with status 200 here, so it is the body that turns the result into 2, where a 404
  // gives 4.
  EXPECT_EQ(d.result, 2u);
  EXPECT_EQ(d.post, 0);
}

}  // namespace
