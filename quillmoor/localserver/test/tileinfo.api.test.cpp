// qmTileInfo through the exported C interface: its method table, the uid as
// the nearest double, the source and format names, the cache path, and the
// default tile a script makes.
#include <gtest/gtest.h>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.api.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/api.caller.h"

namespace {

// Each test gets its own LocalServer, published through global::local_server, and reaches tile
// objects by handle: Tile makes one from a chosen ImageInfo and source, then Text or Integer calls
// a getter on it and reads the result back from api.
class TileInfoApi : public ::testing::Test {
 protected:
  // The interface is initialised before the class id is looked up by name, and 0 means the name
  // was not found. The server is stored before that check because gtest still runs TearDown after
  // a fatal failure here.
  void SetUp() override {
    localserver_api_init();
    server = mem::make<server::LocalServer>();
    global::local_server = server;
    cls = api.ClassId("qmTileInfo");
    ASSERT_NE(cls, 0u);
  }
  // The global is cleared first, so nothing can reach the server through it during destruction.
  // The destructor is run by hand before the memory is given back.
  void TearDown() override {
    global::local_server = nullptr;
    server->~LocalServer();
    mem::free(server);
  }
  // A tile object the way getPreviewInfo makes one.
  qmHandle Tile(const ImageInfo& info, server::Source source) {
    // Held until return, so that creating, retaining and taking the handle happen under one lock.
    AutoApiLock lock;
    qmTileInfo* t = mem::pool_new<qmTileInfo>(info, source);
    t->retain();
    return t->getHandle();
  }
  // The empty last argument means the method takes no arguments. The check is EXPECT because
  // gtest's ASSERT macros need a function returning void, so after a failed call the test carries
  // on with whatever api holds.
  std::string Text(qmHandle tile, const char* method) {
    EXPECT_TRUE(api.Call(tile, cls, method, ""));
    return api.String();
  }
  unsigned Integer(qmHandle tile, const char* method) {
    EXPECT_TRUE(api.Call(tile, cls, method, ""));
    EXPECT_EQ(api.ResultType(), QM_RESULT_INTEGER);
    return api.Integer();
  }

  server::LocalServer* server = nullptr;
  apitest::Caller api;
  unsigned cls = 0;
};

TEST_F(TileInfoApi, MethodTable) {
  // Order matters, since rows are matched by method index. In a signature the result type stands
  // before the colon (f float, u integer, * string) and nothing follows it, as no getter takes
  // arguments.
  const char* const rows[][3] = {
      {"getUid", "f:", "Get the unique ID of the tile."},
      {"getDepth", "u:", "Get the tree depth of the tile."},
      {"getSource", "*:", "Get the type of source the tile data came from."},
      {"getDataFormat", "*:", "Get the data format the tile data came from."},
      {"isComplete", "u:", "Determine if the tile was composited from complete data or not."},
      {"getPath", "*:", "Get the file path of the tile."},
      {"isTerrain", "u:", "Determine if a tile is terrain data or imagery data."},
  };
  ASSERT_EQ(api.MethodCount(cls), 7u);
  // Method indexes start at 1, so method 1 is compared with rows[0] and method 7 with rows[6].
  for (unsigned m = 1; m <= 7; ++m) {
    EXPECT_EQ(api.MethodName(cls, m), rows[m - 1][0]);
    EXPECT_EQ(api.Signature(cls, m), rows[m - 1][1]);
    EXPECT_EQ(api.Help(cls, m), rows[m - 1][2]);
  }
}

TEST_F(TileInfoApi, UidIsTheNearestDouble) {
  struct Case {
    uint64_t uid;
    // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53. Above 2^63 doubles
    // are 2048 apart, so 2^63 + 1025 is just past the middle and rounds up to 2^63 + 2048. The
    // largest uid becomes 2^64, which a signed conversion would turn into -1.
    double value;
  } cases[] = {{0, 0.0},
               {~uint64_t(0), 18446744073709551616.0},
               {(uint64_t(1) << 53) + 1, 9007199254740992.0},
               {(uint64_t(1) << 63) + 1025, 9223372036854777856.0}};
  for (const Case& c : cases) {
    ImageInfo info;
    info.uid = c.uid;
    qmHandle t = Tile(info, server::Source::Cache);
    ASSERT_TRUE(api.Call(t, cls, "getUid", ""));
    EXPECT_EQ(api.Float(), c.value) << c.uid;
  }
}

TEST_F(TileInfoApi, SourceFormatAndFlags) {
  // Indexed by the numeric source value; 5 and 6 lie past Pack and read as None, like 0.
  const char* const sources[] = {"None", "Compositor", "Network", "Cache", "Pack", "None", "None"};
  for (unsigned s = 0; s < 7; ++s) {
    EXPECT_EQ(Text(Tile(ImageInfo(), static_cast<server::Source>(s)), "getSource"), sources[s]) << s;
  }
  // Indexed by format number; 8 to 15 have no name of their own and read as none.
  const char* const formats[] = {"none", "raw",  "dxt1", "jpeg", "terrain", "png",  "pvr2", "pvr4",
                                 "none", "none", "none", "none", "none",    "none", "none", "none"};
  for (unsigned f = 0; f < 16; ++f) {
    ImageInfo info;
    info.format = f;
    qmHandle t = Tile(info, server::Source::Network);
    EXPECT_EQ(Text(t, "getDataFormat"), formats[f]) << f;
    EXPECT_EQ(Integer(t, "isTerrain"), f == 4 ? 1u : 0u) << f;
  }
  // Complete depends on the incomplete flag alone.
  ImageInfo info;
  // Stays set for both isComplete checks, so only the incomplete flag differs between them.
  info.terminal = 1;
  info.format = 3;
  EXPECT_EQ(Integer(Tile(info, server::Source::Compositor), "isComplete"), 1u);
  info.incomplete = 1;
  EXPECT_EQ(Integer(Tile(info, server::Source::Compositor), "isComplete"), 0u);
  // The largest 16-bit value must come back unsigned and unchanged.
  info.depth = 65535;
  EXPECT_EQ(Integer(Tile(info, server::Source::Compositor), "getDepth"), 65535u);
}

TEST_F(TileInfoApi, PathIsTheCacheName) {
  base::ImageMap& map = server->GetClientmap();
  map.AddMap("m1");
  map.AddMap("m2");
  // The stack names its maps in the opposite order to the AddMap calls, and the path must keep the
  // stack's order.
  const uint32_t stack = map.GetStringStack("m2,m1");
  ImageInfo info;
  info.uid = 2;
  info.depth = 1;
  const std::string node = base::Node::compute_path(2, 1) + ".eif";
  info.format = 3;
  info.stack = stack;
  EXPECT_EQ(Text(Tile(info, server::Source::Cache), "getPath"), "imagery/jpeg/m2,m1/" + node);
  info.stack = 77;  // a stack the coverage map does not have
  EXPECT_EQ(Text(Tile(info, server::Source::Cache), "getPath"), "imagery/jpeg//" + node);
  // Format 4 changes two parts of the path: the top folder, from imagery to terrain, and the
  // format folder.
  info.format = 4;
  info.stack = stack;
  EXPECT_EQ(Text(Tile(info, server::Source::Cache), "getPath"), "terrain/terrain/m2,m1/" + node);
}

TEST_F(TileInfoApi, ScriptMadeObjectIsTheDefaultTile) {
  qmHandle t = api.Make(cls);
  ASSERT_NE(t, 0u);
  ASSERT_TRUE(api.Call(t, cls, "getUid", ""));
  EXPECT_EQ(api.Float(), 0.0);
  // An untouched tile has depth 65534, not 0, which is a real tree depth.
  EXPECT_EQ(Integer(t, "getDepth"), 65534u);
  EXPECT_EQ(Text(t, "getSource"), "None");
  EXPECT_EQ(Text(t, "getDataFormat"), "none");
  EXPECT_EQ(Integer(t, "isComplete"), 1u);
  EXPECT_EQ(Integer(t, "isTerrain"), 0u);
  // rfind from position 0 tests for a prefix. The stack name is empty, hence the double slash; the
  // node part after the depth is left unchecked.
  EXPECT_EQ(Text(t, "getPath").rfind("imagery/none//65534/", 0), 0u);

  // The server's preview list stays empty: getPreviewInfo gives the same record.
  const unsigned ls = api.ClassId("qmLocalServer");
  qmHandle s = api.Make(ls);
  // Index 3 is beyond the end of the empty list, yet the call succeeds and returns a tile object.
  ASSERT_TRUE(api.Call(s, ls, "getPreviewInfo", "u", 3u));
  qmHandle preview = api.Object();
  EXPECT_EQ(qmGetObjectClass(api.ctx(), preview), cls);
  EXPECT_EQ(Integer(preview, "getDepth"), 65534u);
  EXPECT_EQ(Text(preview, "getSource"), "None");
}

}  // namespace
