// Tile requests against the scripted HTTP server, every step inline on the
// test's thread: local copies, name resolution, the results table, bad
// bodies and bad names, pause and a refused start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>

#include "framework/core/system/clock.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/scripted.server.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;
using server::TileResult;

namespace {

// Runs tile requests against one scripted peer that acts as both resolver and tile store, so
// single replies can be bent: statuses, lengths, broken bodies, unusable addresses. A test fills
// `tiles` or sets a reply switch, calls Start, queues loads with numbered processors and pumps
// until they complete. It then checks three things against each other: the outcome recorded under
// the number, the file in the cache folder and the requests the peer received. The cache folder
// and the peer outlive a server replaced within a test, so a second Start sees what the first one
// stored.
const char* const kLastModified = "Sun, 05 Mar 2023 07:08:09 GMT";

// Every reply built here carries the same Last-Modified, even the errors. The revalidation test
// expects to get this date back as If-Modified-Since.
std::string Http(int status, const std::string& body, const std::string& extra = std::string()) {
  return test::HttpResponse(status, body, std::string("Last-Modified: ") + kLastModified + "\r\n" + extra);
}

// Returns what stands between the first two blanks. For "GET /a HTTP/1.1" these are at 3 and 6, so
// 2 characters are taken from position 4: "/a".
std::string Path(const std::string& request) {
  size_t a = request.find(' ');
  size_t b = request.find(' ', a + 1);
  return request.substr(a + 1, b - a - 1);
}

// A tile server and name resolver in one scripted peer: "/resolve?..."
// answers `resolve_reply` (with the peer's own address when it is "SELF"),
// every other path its entry of `tiles` or 404.
class TileRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSeen();
    filetest::CaptureLog();
    peer = std::make_unique<test::ScriptedServer>([this](const std::string& request) { return Answer(request); });
    self = "http://127.0.0.1:" + std::to_string(peer->Port());
  }
  void TearDown() override {
    if (s) DestroyTileServer(s);
  }
  // Entries in `extra` replace the defaults of the same name. A test may call this again after
  // destroying its server: mkdir then finds the folder present and the stored tiles stay.
  void Start(std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> config = {{"load_priority", "none"},
                                                 {"post_priority", "none"},
                                                 {"net_priority", "none"},
                                                 {"name_resolve_server", self + "/resolve?"},
                                                 {"local_cache", dir.path() + "/cache"}};
    for (auto& kv : extra) config[kv.first] = kv.second;
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = MakeTileServer(config);
  }
  // The order of the checks decides what each switch reaches. Resolutions are answered first, so
  // status_override never affects them. The override comes before the lookup and so also covers
  // unknown paths, while not_modified comes after it: a path missing from `tiles` is a 404 even
  // then.
  test::Reply Answer(const std::string& request) {
    std::lock_guard<std::mutex> lock(m);
    std::string path = Path(request);
    if (path.rfind("/resolve?", 0) == 0) {
      // The padding means that tests using the default reply also depend on the address being
      // trimmed.
      std::string reply = resolve_reply == "SELF" ? "  " + self + "\r\n" : resolve_reply;
      return {resolve_status == 200 ? Http(200, reply) : Http(resolve_status, "")};
    }
    if (status_override) return {Http(status_override, "")};
    auto it = tiles.find(path);
    if (it == tiles.end()) return {Http(404, "")};
    if (not_modified) return {Http(304, "")};
    // HTTP/1.0 without a length: the body ends when the connection closes.
    if (no_length) return {"HTTP/1.0 200 OK\r\n\r\n" + it->second, true};
    // Announces more than is ever sent and leaves the connection open, so the client cannot learn
    // from a close that the body is over.
    if (huge_length)
      return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxTileBytes + 7) + "\r\n\r\n" + it->second,
              false};
    return {Http(200, it->second)};
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const std::string& r : peer->Requests()) out.push_back(Path(r));
    return out;
  }
  // Counts by prefix, so "/resolve?layer=roads" also matches resolutions that go on with
  // "&failed=...".
  int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& p : Paths()) n += p.rfind(prefix, 0) == 0;
    return n;
  }
  std::string CacheFile(const std::string& relative) {
    std::string p = dir.path() + "/cache/" + relative;
    return filetest::Exists(p) ? filetest::ReadFile(p) : std::string("<none>");
  }
  // The same relative path serves twice: after "/quillmoor/" in the request and below the cache
  // folder on disk.
  std::string TilePath(unsigned stack, unsigned format, uint64_t uid, unsigned level) {
    return base::Node::compute_path(StackNames(stack).c_str(), format, uid, level) + ".eif";
  }

  filetest::TempDir dir;
  NodeTree tree;
  std::unique_ptr<test::ScriptedServer> peer;
  std::string self;
  std::mutex m;
  std::map<std::string, std::string> tiles;  // request path -> body
  // "SELF" stands for the peer's own address; any other text is sent exactly as given.
  std::string resolve_reply = "SELF";
  int resolve_status = 200;
  // 0 means no override.
  int status_override = 0;
  bool not_modified = false;
  bool no_length = false;
  bool huge_length = false;
  server::LocalServer* s = nullptr;
};

// Levels 0 to 2 hold 1 + 4 + 16 = 21 nodes, so level 3 starts at uid 21 and this is its third
// node, 23.
const uint64_t kUid = 4 * 5 + 1 + 2;  // a level-3 node
const unsigned kLevel = 3;

// A decoder that takes nothing: it records the bytes, then says no.
class RefusingProcessor : public RecordingProcessor {
 public:
  using RecordingProcessor::RecordingProcessor;
  // The base runs first so that the call and its bytes are recorded; the flag is cleared last, so
  // nothing the base does can leave the tile marked valid.
  void PostProcess(const TileHeader& header, const void* data, unsigned size) override {
    RecordingProcessor::PostProcess(header, data, size);
    Unmark(kValid);
  }
};
IPostProcessor* Refusing(int id) { return mem::make<RefusingProcessor>(id); }

TEST_F(TileRequests, FetchedTileIsVerifiedPostProcessedCachedAndThenServedFromTheCache) {
  Start({{"imagery_format", "jpeg"}});
  const std::string body = TileBody(7, JpegEif());
  const std::string rel = TilePath(0, base::Eif::kJpeg, kUid, kLevel);
  tiles["/quillmoor/" + rel] = body;
  s->LoadImagery(tree.Reach(kUid), 0, false, Processor(0), false);
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(0).post, 1);
  EXPECT_EQ(SeenOf(0).bytes, body);
  EXPECT_EQ(CacheFile(rel), body);
  // Stack 0 resolves under the key "m1,m2", the same text that appears in the tile's path.
  EXPECT_EQ(Count("/resolve?layer=m1,m2"), 1);
  // The pin that the load put on the node must be gone once the request has completed.
  EXPECT_EQ(tree.Reach(kUid)->m_refcount, 0u);

  // A second server in this process: the tile now comes from the cache.
  DestroyTileServer(s);
  s = nullptr;
  Start({{"imagery_format", "jpeg"}});
  // Taken after the second Start and compared with all paths, so even a lone name resolution would
  // fail the test.
  size_t asked = Paths().size();
  s->LoadImagery(tree.Reach(kUid), 0, false, Processor(1), false);
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(1).bytes, body);
  EXPECT_EQ(Paths().size(), asked);
}

TEST_F(TileRequests, ATileItsDecoderRefusesFailsAndIsNeitherStoredNorServedAgain) {
  Start({{"imagery_format", "jpeg"}});
  const std::string body = TileBody(7, JpegEif("a stream that does not decode"));
  const std::string rel = TilePath(0, base::Eif::kJpeg, kUid, kLevel);
  tiles["/quillmoor/" + rel] = body;
  // The bytes pass Verify and reach the processor, hence post is 1 below; only the processor's
  // refusal turns the result into Failed.
  s->LoadImagery(tree.Reach(kUid), 0, false, Refusing(0), false);
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).post, 1);
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Failed));
  EXPECT_EQ(CacheFile(rel), "<none>");
  EXPECT_TRUE(filetest::LoggedContaining("did not decode; not stored"));

  // A stored copy its decoder refuses is removed, so the next request asks
  // the server again.
  filetest::WriteFile(dir.path() + "/cache/" + rel, body);
  s->LoadImagery(tree.Reach(kUid), 0, false, Refusing(1), false);
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Failed));
  EXPECT_EQ(CacheFile(rel), "<none>");
  const int asked = Count("/quillmoor/");
  // The clock has not been advanced, so a refusal by the decoder must not put the path into
  // back-off; otherwise this load would end Cancelled without a request.
  s->LoadImagery(tree.Reach(kUid), 0, false, Processor(2), false);
  ASSERT_TRUE(PumpUntilComplete(s, 3));
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(Count("/quillmoor/"), asked + 1);
  EXPECT_EQ(CacheFile(rel), body);
}

TEST_F(TileRequests, ABodyOfUnknownLengthIsTakenOnlyWhenItsFormatShowsItWhole) {
  Start({{"imagery_format", "raw"}});
  no_length = true;
  struct Row {
    const char* what;
    unsigned format;
    std::string body;
    bool taken;
  };
  // Without a length, a closed connection looks the same whether the body is whole or cut, so the
  // content has to decide. The jpeg passes when it ends in the end marker FF D9 and the raw tile
  // when all its pixels are there. Strings with zero bytes are given explicit lengths, as they
  // would otherwise stop at the first zero.
  const std::vector<Row> rows = {
      {"whole raw", base::Eif::kRaw, TileBody(1, RawEif(4, 4)), true},
      {"jpeg with its end marker", base::Eif::kJpeg, TileBody(1, JpegEif("stream\xFF\xD9")), true},
      {"jpeg cut short", base::Eif::kJpeg, TileBody(1, JpegEif("stream, cut")), false},
      {"flat terrain", base::Eif::kTerrain, TileBody(1, TerrainEif() + std::string(12, '\0')), true},
      {"terrain cut in its samples", base::Eif::kTerrain,
       TileBody(1, Eif(base::Eif::kTerrain, std::string("\0\0\0\0\1\0\0\0\x08\0\x21\0", 12) +
                                                std::string("\0\0\0\0\0\0\x80\x3F\0\0\0\0\0\0\x80\x3F", 16) +
                                                std::string(100, '\x11'))),
       false},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    // A node of its own for each row, so neither a cached copy nor a back-off carries over to the
    // next one.
    const uint64_t uid = 21 + i;
    const std::string rel = TilePath(0, rows[i].format, uid, kLevel);
    tiles["/quillmoor/" + rel] = rows[i].body;
    if (rows[i].format != base::Eif::kRaw) {
      // The request asks in the configured format; the tile says its own.
      tiles["/quillmoor/" + TilePath(0, base::Eif::kRaw, uid, kLevel)] = rows[i].body;
    }
    // Terrain is asked for under its own path whatever imagery_format says; the jpeg rows are
    // asked for as raw.
    const bool terrain = rows[i].format == base::Eif::kTerrain;
    s->LoadImagery(tree.Reach(uid), 0, terrain, Processor(int(i)), false);
    ASSERT_TRUE(PumpUntil(s, [i] { return SeenOf(int(i)).complete == 1; }));
    // Stored under the format the tile says it has.
    const std::string stored = TilePath(0, rows[i].format, uid, kLevel);
    if (rows[i].taken) {
      EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Loaded));
      EXPECT_EQ(CacheFile(stored), rows[i].body);
    } else {
      EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Cancelled));
      // The body is turned away before post-processing, so the processor never sees a part of a
      // tile.
      EXPECT_EQ(SeenOf(int(i)).post, 0);
      EXPECT_EQ(CacheFile(stored), "<none>");
    }
  }
  EXPECT_TRUE(filetest::LoggedContaining("may be cut short; not used"));
}

TEST_F(TileRequests, ABodyAnnouncedLargerThanATileFailsAtOnceAndNothingIsStored) {
  Start({{"imagery_format", "jpeg"}});
  huge_length = true;
  const std::string rel = TilePath(0, base::Eif::kJpeg, kUid, kLevel);
  tiles["/quillmoor/" + rel] = TileBody(1, JpegEif());
  s->LoadImagery(tree.Reach(kUid), 0, false, Processor(0), false);
  // The connection stays open: only the announced length can end it.
  ASSERT_TRUE(PumpUntilComplete(s, 1, 3));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Cancelled));
  EXPECT_EQ(SeenOf(0).post, 0);
  EXPECT_EQ(CacheFile(rel), "<none>");
  EXPECT_TRUE(filetest::LoggedContaining("more than the 16777222 allowed"));
}

TEST_F(TileRequests, RequestsOfOneKeyShareOneTrimmedResolution) {
  Start();
  // 5 to 8 are the first four nodes of level 2, which begins at uid 5 after the 1 + 4 nodes above
  // it. All four loads are queued before the first pump, so they wait for the same resolution.
  for (uint64_t uid = 5; uid < 9; ++uid) {
    tiles["/quillmoor/layers/roads/" + base::Node::compute_path(uid, 2) + ".elt"] = TileBody(1, LayerFile());
    s->LoadLayer(tree.Reach(uid), "roads", 0, false, Processor(int(uid - 5)));
  }
  ASSERT_TRUE(PumpUntilComplete(s, 4));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SeenOf(i).result, unsigned(TileResult::Loaded)) << i;
  // Together with the next line this says that there was one resolution in all and that it was for
  // "roads".
  EXPECT_EQ(Count("/resolve?"), 1);
  EXPECT_EQ(Count("/resolve?layer=roads"), 1);
  EXPECT_EQ(Count("/quillmoor/layers/roads/2/"), 4);
}

// A 404 without a stored copy fails with the warning; the key's server is
// marked failed, so the next request resolves again naming the old address.
TEST_F(TileRequests, NotFoundFailsAndTheNextRequestReportsTheFailedServer) {
  Start();
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Failed));
  core::Clock::Advance(2000000);  // past the path's back-off
  EXPECT_TRUE(
      filetest::LoggedContaining("Request \"Layer Tile: layer='roads', depth='0', uid='18446744073709551615'\" from "
                                 "\"127.0.0.1\" failed! (Error #404)"));
  // Added only now: the first load had to find nothing and get the 404.
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(3, LayerFile());
  s->LoadLayerHeader("roads", 0, false, Processor(1));
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(Count("/resolve?layer=roads&failed=http%3A//127.0.0.1%3A" + std::to_string(peer->Port())), 1);
  EXPECT_EQ(CacheFile("layers/roads/header.elt"), TileBody(3, LayerFile()));
}

// The peer has no tiles, so this is the same 404 that ends as Failed in the test above; the
// setting alone changes the result.
TEST_F(TileRequests, RetryOnErrorTurnsAnHttpErrorIntoCancelled) {
  Start({{"tile_retry_on_error", "true"}});
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Cancelled));
}

TEST_F(TileRequests, ResolverErrorGivesTheKeyUpUntilRestart) {
  resolve_status = 500;
  Start();
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  // Queued along with the first, so one resolver error has to end both.
  s->LoadLayerHeader("roads", 0, false, Processor(1));
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Failed));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Failed));
  EXPECT_TRUE(filetest::LoggedContaining("Name resolve server \"" + self +
                                         "/resolve?\" returned error #500 for \"roads\"! Future attempts to get tiles "
                                         "from this layer will be stopped."));
  // Failed, not Cancelled, although the clock stands still: the key itself has been given up,
  // which is more than the back-off of a path. The count below shows that the resolver was not
  // asked again.
  s->LoadLayerHeader("roads", 0, false, Processor(2));
  ASSERT_TRUE(PumpUntilComplete(s, 3));
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Failed));
  EXPECT_EQ(Count("/resolve?"), 1);
  // A restart forgets the verdict: the key is resolved again.
  resolve_status = 200;
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(1, LayerFile());
  s->Restart();
  s->LoadLayerHeader("roads", 0, false, Processor(3));
  ASSERT_TRUE(PumpUntilComplete(s, 4));
  EXPECT_EQ(SeenOf(3).result, unsigned(TileResult::Loaded));
}

// Bodies that must never reach the processor or the cache: each ends
// Cancelled, marks the server failed and leaves no cache file. A body
// shorter than the tile header sits in an allocation of its own size, so
// under ASan any read of the header past it fails the test.
TEST_F(TileRequests, BadBodiesAreCancelledAndNeverCached) {
  Start();
  struct Row {
    const char* what;
    std::string body;
    // Null where only the result is checked and no message.
    const char* warning;
  };
  // Valid but for byte 6, so nothing else can be the reason for the refusal.
  base::Eif::Header bad_version;
  bad_version.Set(base::Eif::kJpeg, false, false);
  bad_version.m_bytes[6] = 2;
  const std::string invalid = "Invalid data received from \"127.0.0.1\"";
  // The rows go from the outside in: shorter than the 6-byte tile header, that header with nothing
  // behind it, a damaged EIF header, then contents that do not fit a good header. The last row is
  // an error text sent with status 200, which only its wording gives away.
  const std::vector<Row> rows = {
      {"3 bytes", "abc", "Invalid data received"},
      {"5 bytes", "abcde", "Invalid data received"},
      {"header only", TileBody(1, ""), nullptr},
      {"27-byte EIF", TileBody(1, JpegEif("").substr(0, 27)), "Imagery tile too small: \"imagery/dxt1/m1,m2/"},
      {"bad magic", TileBody(1, "XX" + JpegEif().substr(2)), "Invalid data received"},
      {"EIF version 2", TileBody(1, std::string(reinterpret_cast<const char*>(bad_version.m_bytes), 28) + "jpeg"),
       "Invalid data received"},
      {"terrain kind 0", TileBody(1, TerrainEif(0)), "Invalid data received"},
      {"raw pixels missing", TileBody(1, RawEif(4, 4, 1)), "Invalid data received"},
      {"Error body", "Error: the tile store is down", "Internal server error on request"},
  };
  std::vector<std::string> rels;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Each row fails and puts its path into back-off, so each needs a path of its own.
    uint64_t uid = 21 + i;  // level 3 nodes
    rels.push_back(TilePath(0, base::Eif::kDxt1, uid, kLevel));
    tiles["/quillmoor/" + rels.back()] = rows[i].body;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    // Several rows expect the same words, so an earlier row's message must not satisfy a later
    // one.
    filetest::Logged().clear();
    s->LoadImagery(tree.Reach(21 + i), 0, false, Processor(int(i)), false);
    ASSERT_TRUE(PumpUntil(s, [i] { return SeenOf(int(i)).complete == 1; }));
    EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Cancelled));
    EXPECT_EQ(SeenOf(int(i)).post, 0);
    EXPECT_EQ(CacheFile(rels[i]), "<none>");
    if (rows[i].warning) {
      EXPECT_TRUE(filetest::LoggedContaining(rows[i].warning));
    }
  }
  // Every failure made the next request resolve again.
  EXPECT_EQ(Count("/resolve?"), int(rows.size()));
}

TEST_F(TileRequests, ValidLayerAndTerrainAndRawTilesPass) {
  Start();
  const std::string raw = TileBody(1, RawEif(4, 4));
  const std::string terrain = TileBody(2, TerrainEif());
  tiles["/quillmoor/" + TilePath(0, base::Eif::kTerrain, kUid, kLevel)] = terrain;
  s->LoadImagery(tree.Reach(kUid), 0, true, Processor(0), false);
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(0).bytes, terrain);
  // The imagery format is passed when the server is made, so asking for raw needs a new one.
  // Terrain did not need it, as it is selected by the argument of LoadImagery.
  DestroyTileServer(s);
  s = nullptr;
  Start({{"imagery_format", "raw"}});
  tiles["/quillmoor/" + TilePath(0, base::Eif::kRaw, kUid, kLevel)] = raw;
  s->LoadImagery(tree.Reach(kUid), 0, false, Processor(1), false);
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(1).bytes, raw);
}

// A reply that is not one plain URL would break or extend the tile's
// request line: the request is cancelled and no tile is asked for.
TEST_F(TileRequests, UnusableResolutionRepliesSendNoTileRequest) {
  Start();
  // In order: empty, blank only, another scheme, no host, then an inner blank, a line break, a tab
  // and a control character. The last four begin with a working address, so checking only the
  // start of the reply would let them through.
  const std::vector<std::string> replies = {"",
                                            "   \r\n",
                                            "ftp://127.0.0.1",
                                            "http://",
                                            self + "/a b",
                                            self + "\r\nX-Injected: 1",
                                            self + "/p\tq",
                                            self + "/p\x01q"};
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    resolve_reply = replies[i];
    s->LoadLayerHeader("roads", 0, false, Processor(int(i)));
    ASSERT_TRUE(PumpUntil(s, [i] { return SeenOf(int(i)).complete == 1; }));
    EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Cancelled));
  }
  EXPECT_EQ(Count("/quillmoor/"), 0);
  EXPECT_EQ(Paths().size(), size_t(Count("/resolve?")));  // nothing but resolutions reached the peer
  EXPECT_TRUE(filetest::LoggedContaining("sent no usable address for \"roads\""));
}

// Names with characters that break a request line are escaped; names that
// could leave the cache folder are refused before anything is sent.
TEST_F(TileRequests, NamesAreEscapedInRequestsOrRefused) {
  Start();
  const std::string odd = "a b&c#d";
  tiles["/quillmoor/layers/a%20b%26c%23d/header.elt"] = TileBody(1, LayerFile());
  s->LoadLayerHeader(odd, 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(Count("/resolve?layer=a%20b%26c%23d"), 1);
  // Escaping is for the request alone; on disk the folder keeps the name as given.
  EXPECT_EQ(CacheFile("layers/a b&c#d/header.elt"), TileBody(1, LayerFile()));
  for (const std::string& r : peer->Requests()) {
    std::string line = r.substr(0, r.find("\r\n"));
    // One blank after the method and one before the protocol. A third would mean that a name had
    // reached the request line unescaped.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 2) << line;
  }
  // Parent folders, an absolute path, a line break, and a name that only climbs out of the folder
  // after a harmless first part.
  const std::vector<std::string> unsafe = {"..", "../../etc", "/abs", "x\r\nHost: evil", "a/../../b"};
  size_t asked = Paths().size();
  for (size_t i = 0; i < unsafe.size(); ++i) s->LoadLayerHeader(unsafe[i], 0, false, Processor(int(1 + i)));
  ASSERT_TRUE(PumpUntilComplete(s, int(1 + unsafe.size())));
  for (size_t i = 0; i < unsafe.size(); ++i) EXPECT_EQ(SeenOf(int(1 + i)).result, unsigned(TileResult::Failed)) << i;
  // Compares all paths, so the refusal must come before the name is resolved.
  EXPECT_EQ(Paths().size(), asked);
  // Equal counts mean that no file was left in the temporary folder outside the cache.
  EXPECT_EQ(filetest::ListFiles(dir.path()).size(), filetest::ListFiles(dir.path() + "/cache").size());
}

TEST_F(TileRequests, PauseRefusesTileLoadsAtOnceButQueuesHeaders) {
  Start();
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(1, LayerFile());
  s->SetPause(true);
  base::Node* node = tree.Reach(kUid);
  s->LoadImagery(node, 0, false, Processor(0), false);
  // Checked before any pump: while paused, a tile load completes inside the call itself, and its
  // node ends up unpinned.
  EXPECT_EQ(SeenOf(0).complete, 1);
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Cancelled));
  s->LoadLayer(node, "roads", 0, false, Processor(1));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Cancelled));
  EXPECT_EQ(node->m_refcount, 0u);
  s->LoadLayerHeader("roads", 0, false, Processor(2));
  EXPECT_EQ(SeenOf(2).complete, 0);
  // The condition is true at once, so these calls give the server turns without waiting for a
  // result; the header must still be held back after 20 of them.
  for (int i = 0; i < 20; ++i) PumpUntil(s, [] { return true; });
  EXPECT_EQ(SeenOf(2).complete, 0);
  s->SetPause(false);
  ASSERT_TRUE(PumpUntilComplete(s, 3));
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Loaded));
}

TEST_F(TileRequests, SixtyFifthWaitingRequestIsRefusedWithItsNodeUnpinned) {
  // With the network off and an empty cache, nothing completes before the first pump, so all 64
  // requests are waiting when the next one comes.
  Start({{"network_disable", "true"}});
  base::Node* node = tree.Reach(kUid);
  for (int i = 0; i < 64; ++i) s->LoadImagery(node, 0, false, Processor(i), false);
  EXPECT_EQ(node->m_refcount, 64u);
  s->LoadImagery(node, 0, false, Processor(64), false);
  // Refused inside the call. The count of 64 below shows that the refused request gave its own pin
  // back and left those of the others alone.
  EXPECT_EQ(SeenOf(64).complete, 1);
  EXPECT_EQ(SeenOf(64).result, unsigned(TileResult::Cancelled));
  EXPECT_EQ(node->m_refcount, 64u);
  ASSERT_TRUE(PumpUntilComplete(s, 64));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Failed));  // nothing local, network off
  EXPECT_EQ(node->m_refcount, 0u);
  EXPECT_EQ(tree.root.m_refcount, 0u);
}

// A stored copy below the minimum version is revalidated with its time;
// in refresh mode a 304 leaves it Unchanged and raises its version.
TEST_F(TileRequests, StoredCopiesAreRevalidatedWithIfModifiedSince) {
  Start();
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(2, LayerFile());
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  ASSERT_EQ(SeenOf(0).result, unsigned(TileResult::Loaded));

  not_modified = true;
  // 5 is above the stored version 2, so the server is asked; its 304 confirms the copy, which is
  // delivered still carrying version 2.
  s->LoadLayerHeader("roads", 5, false, Processor(1));  // copy has version 2
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(1).version, 2u);
  std::vector<std::string> asked = peer->Requests();
  EXPECT_NE(asked.back().find(std::string("If-Modified-Since: ") + kLastModified), std::string::npos) << asked.back();

  s->LoadLayerHeader("roads", 9, true, Processor(2));
  ASSERT_TRUE(PumpUntilComplete(s, 3));
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Unchanged));
  // Unchanged hands over no data: the caller is only told that what it has is current.
  EXPECT_EQ(SeenOf(2).post, 0);
  std::string stored = CacheFile("layers/roads/header.elt");
  ASSERT_GE(stored.size(), 6u);
  TileHeader h;
  memcpy(h.m_bytes, stored.data(), 6);
  // The 304 brings no body, so the 9 can only come from the minimum version of the request,
  // written into the stored header. Later loads asking for up to 9 can then use the copy.
  EXPECT_EQ(h.GetVersion(), 9u);

  not_modified = false;
  // Version 12 now comes with a 200, so the same kind of refresh ends as Loaded and replaces the
  // file.
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(12, LayerFile());
  s->LoadLayerHeader("roads", 9, true, Processor(3));
  ASSERT_TRUE(PumpUntilComplete(s, 4));
  EXPECT_EQ(SeenOf(3).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(CacheFile("layers/roads/header.elt"), TileBody(12, LayerFile()));
}

TEST_F(TileRequests, RefreshWithTheNetworkDisabledFailsDespiteACopy) {
  Start();
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(2, LayerFile());
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  DestroyTileServer(s);
  s = nullptr;
  Start({{"network_disable", "true"}});
  // A refresh asks whether there is something newer, which a copy cannot answer, so it fails. The
  // plain load after it shows that the copy is there and usable.
  s->LoadLayerHeader("roads", 0, true, Processor(1));
  s->LoadLayerHeader("roads", 0, false, Processor(2));
  ASSERT_TRUE(PumpUntilComplete(s, 3));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Failed));
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Loaded));
}

// A time-out of a revalidation delivers the stored copy.
TEST_F(TileRequests, FailedTransferFallsBackToTheStoredCopy) {
  Start();
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(2, LayerFile());
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  // The failure is produced by a 503 on the tile; resolutions keep working.
  status_override = 503;
  // The minimum of 4 rules out taking the version 2 copy directly, so the server is asked first
  // and the copy is used only after the error.
  s->LoadLayerHeader("roads", 4, false, Processor(1));
  ASSERT_TRUE(PumpUntilComplete(s, 2));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(1).bytes, TileBody(2, LayerFile()));
}

TEST_F(TileRequests, WithoutANameServerNothingIsAskedAndTheRequestFails) {
  // Replaces the address that Start would otherwise set, so the peer is running but unknown to the
  // server.
  std::map<std::string, std::string> none = {{"name_resolve_server", ""}};
  Start(none);
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Failed));
  EXPECT_TRUE(peer->Requests().empty());
  EXPECT_TRUE(filetest::LoggedContaining("Name resolution is not configured"));
}

}  // namespace

namespace {

// A tile server whose name does not resolve: the transfer fails without a
// status, the request ends Cancelled, and the next one resolves again.
TEST_F(TileRequests, UnresolvableTileServerIsCancelledAndResolvedAgain) {
  // The top-level domain "invalid" is reserved and never resolves, so the lookup fails on any
  // machine.
  resolve_reply = "http://name.invalid";
  Start();
  s->LoadLayerHeader("roads", 0, false, Processor(0));
  ASSERT_TRUE(PumpUntilComplete(s, 1, 20));
  // No status arrived, so this is Cancelled, whereas a 404 or 503 without a stored copy is Failed.
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Cancelled));
  // The back-off is the path's, whichever server answers it: wait it out.
  core::Clock::Advance(2000000);
  resolve_reply = "SELF";
  tiles["/quillmoor/layers/roads/header.elt"] = TileBody(1, LayerFile());
  s->LoadLayerHeader("roads", 0, false, Processor(1));
  ASSERT_TRUE(PumpUntilComplete(s, 2, 20));
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Loaded));
  // A transfer that never reached a server still marks the address as failed, and the new
  // resolution reports it.
  EXPECT_EQ(Count("/resolve?layer=roads&failed=http%3A//name.invalid"), 1);
}

}  // namespace
