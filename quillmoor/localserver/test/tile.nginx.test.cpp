// Tiles end to end against a real nginx on loopback: fetched, verified,
// post-processed and cached byte for byte, served from the cache on the next
// run, revalidated with real 304s, and a failed tile server resolved again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "framework/core/system/clock.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;
using server::TileResult;

namespace {

// Runs the tile server against an nginx that plays both the name resolver and the tile store, and
// checks results, cached files and nginx's access log together. Serve puts a body below nginx's
// root, creating the folders on the way and giving the file a fixed old date; a load is then
// queued with a numbered Processor and pumped until it completes, and SeenOf gives the outcome by
// that number. The numbers keep rising within a test, because the records are only reset in SetUp.
// Replacing the server inside a test keeps the cache folder, which is what the second run relies
// on.
void MakeFolders(const std::string& file) {
  for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) mkdir(file.substr(0, i).c_str(), 0755);
}

// Sun, 05 Mar 2023 07:08:09 GMT
void SetOldTime(const std::string& path) {
  // tm_year counts from 1900 and tm_mon from 0, so 123 and 2 mean March 2023. timegm reads the
  // fields as UTC; mktime would shift the date by the local zone and break the exact date looked
  // for in the access log.
  struct tm t = {};
  t.tm_year = 123;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  struct utimbuf u;
  u.actime = u.modtime = timegm(&t);
  utime(path.c_str(), &u);
}

class NginxTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSeen();
    filetest::CaptureLog();
    nginx = std::make_unique<test::NginxPeer>();
    // The port is needed before Start, because the configuration below writes this address into
    // the resolver's replies.
    const std::string self = "http://127.0.0.1:" + std::to_string(nginx->port());
    // Key "m1,m2": straight to this server. Key "roads": first to a dead
    // prefix, and to this server once the dead one is reported failed. Key
    // "lost": the resolver fails.
    nginx->AddServerConfig(
        "if_modified_since before;\n location = /resolve {\n if ($arg_layer = lost) { return 500; }\n"
        " if ($arg_failed) { return 200 \"" +
        self +
        "\\r\\n\"; }\n"
        " if ($arg_layer = roads) { return 200 \"  " +
        self +
        "/dead\\r\\n\"; }\n"
        " return 200 \"  " +
        self + "\\r\\n\"; }\n location /dead/ { return 503; }");
    // If this assertion fails, s is still null, which is why TearDown checks it.
    ASSERT_TRUE(nginx->Start());
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = MakeTileServer({{"load_priority", "none"},
                        {"post_priority", "none"},
                        {"net_priority", "none"},
                        {"imagery_format", "jpeg"},
                        {"name_resolve_server", self + "/resolve?"},
                        {"local_cache", dir.path() + "/cache"}});
  }
  void TearDown() override {
    if (s) DestroyTileServer(s);
  }
  // Puts a tile at its protocol path below nginx's root.
  std::string Serve(const std::string& relative, const std::string& body) {
    std::string p = nginx->www() + "/quillmoor/" + relative;
    MakeFolders(p);
    filetest::WriteFile(p, body);
    // Must follow the write, which would set the modification time to now. nginx takes
    // Last-Modified from that time.
    SetOldTime(p);
    return p;
  }
  std::string Cached(const std::string& relative) {
    std::string p = dir.path() + "/cache/" + relative;
    // The marker keeps a missing file apart from an empty one.
    return filetest::Exists(p) ? filetest::ReadFile(p) : std::string("<none>");
  }
  filetest::TempDir dir;
  NodeTree tree;
  std::unique_ptr<test::NginxPeer> nginx;
  server::LocalServer* s = nullptr;
};

TEST_F(NginxTiles, TilesAreFetchedCachedAndThenServedLocally) {
  std::vector<base::Node*> nodes = tree.Level(4);
  const int n = std::min<int>(40, int(nodes.size()));
  ASSERT_GE(n, 20);
  std::vector<std::string> rels, bodies;
  for (int i = 0; i < n; ++i) {
    rels.push_back(base::Node::compute_path("m1,m2", base::Eif::kJpeg, nodes[i]->m_id, 4) + ".eif");
    // Version, text and filler letter vary with i, so a body delivered or stored for the wrong
    // tile shows up as a difference.
    bodies.push_back(
        TileBody(uint32_t(i), JpegEif("stream of tile " + std::to_string(i) + std::string(2000, char('a' + i % 26)))));
    Serve(rels.back(), bodies.back());
    s->LoadImagery(nodes[i], 0, false, Processor(i), false);
  }
  ASSERT_TRUE(PumpUntilComplete(s, n, 30));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SeenOf(i).result, unsigned(TileResult::Loaded));
    EXPECT_EQ(SeenOf(i).bytes, bodies[i]);
    EXPECT_EQ(Cached(rels[i]), bodies[i]);
  }
  EXPECT_EQ(tree.root.m_refcount, 0u);
  std::string log = nginx->AccessLog();
  EXPECT_NE(log.find("GET /resolve?layer=m1,m2 HTTP/1.1|-|200"), std::string::npos) << log;

  DestroyTileServer(s);
  // Keeps TearDown from destroying the same server twice should the test end before the next one
  // is made.
  s = nullptr;
  // No settings are passed, so the test relies on those of the first server, the cache folder
  // among them, still being in force.
  s = MakeTileServer({});
  for (int i = 0; i < n; ++i) s->LoadImagery(nodes[i], 0, false, Processor(n + i), false);
  ASSERT_TRUE(PumpUntilComplete(s, 2 * n, 30));
  for (int i = 0; i < n; ++i) EXPECT_EQ(SeenOf(n + i).bytes, bodies[i]) << i;
  // The whole log is compared, so neither a tile request nor a new name resolution may have
  // happened.
  EXPECT_EQ(nginx->AccessLog(), log);  // nothing asked
}

TEST_F(NginxTiles, OldCopiesAreRevalidatedWithRealNotModified) {
  const std::string rel = "layers/m1,m2/header.elt";
  const std::string body = TileBody(4, LayerFile());
  Serve(rel, body);
  s->LoadLayerHeader("m1,m2", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1, 20));
  ASSERT_EQ(Cached(rel), body);
  // The stored copy has version 4, below the 6 asked for here. After the 304 a plain load still
  // delivers the copy as Loaded, while the refresh below reports Unchanged.
  s->LoadLayerHeader("m1,m2", 6, false, Processor(1));  // the copy is too old: ask
  s->LoadLayerHeader("m1,m2", 6, true, Processor(2));   // refresh
  ASSERT_TRUE(PumpUntilComplete(s, 3, 20));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(1).bytes, body);
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Unchanged));
  std::string log = nginx->AccessLog();
  // The logged fields are the request, its If-Modified-Since and the status. The date is the one
  // Serve gave the file, so the cache has kept the server's time and not the time of storing.
  EXPECT_NE(log.find("GET /quillmoor/layers/m1,m2/header.elt HTTP/1.1|Sun, 05 Mar 2023 07:08:09 GMT|304"),
            std::string::npos)
      << log;
}

TEST_F(NginxTiles, FailedServerIsResolvedAgainAndResolverErrorsGiveUp) {
  Serve("layers/roads/header.elt", TileBody(1, LayerFile()));
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  s->LoadLayerHeader("lost", 0, false, Processor(1));
  ASSERT_TRUE(PumpUntilComplete(s, 2, 20));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Failed));  // 503 from the dead prefix
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Failed));
  EXPECT_TRUE(filetest::LoggedContaining("returned error #500 for \"lost\"!"));
  EXPECT_TRUE(filetest::LoggedContaining("(Error #503)"));
  core::Clock::Advance(2000000);  // past the resolver path's and the tile path's back-off
  s->LoadLayerHeader("roads", 0, false, Processor(2));
  s->LoadLayerHeader("lost", 0, false, Processor(3));
  ASSERT_TRUE(PumpUntilComplete(s, 4, 20));
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(3).result, unsigned(TileResult::Failed));
  std::string log = nginx->AccessLog();
  // The colons of the reported address are escaped and its slashes are not.
  EXPECT_NE(log.find("GET /resolve?layer=roads&failed=http%3A//127.0.0.1%3A"), std::string::npos) << log;
  size_t lost = 0;
  for (size_t at = 0; (at = log.find("layer=lost", at)) != std::string::npos; ++at) ++lost;
  // One request for two loads: after the resolver's error the second load failed without asking
  // again, even though the clock had moved on.
  EXPECT_EQ(lost, 1u);
}

}  // namespace
