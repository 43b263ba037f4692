// qmLocalServer through the exported C interface, as the shell drives it:
// the method table, the error of a missing server, the catalogue of a
// coverage shapefile, stacks by name and the active-stack slots (hostile
// indices included), and the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/test/coverage.fixtures.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/localserver.api.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/api.caller.h"

namespace {

// A signature reads result code, ":", argument codes, ";" and argument names. In
// ":uf;active_stack,resolution" there is no result, then an unsigned and a floating-point
// argument; "*" is a string and "@" an object handle.
struct Row {
  const char* name;
  const char* signature;
};

// The whole table in id order, with the signature texts the object model
// builds from the result code, the argument codes and the argument names.
const Row kMethods[] = {
    {"getRequestCount", "u:"},
    {"getIncomingCount", "u:"},
    {"getOutgoingCount", "u:"},
    {"getConnectionCount", "u:"},
    {"getConnectionStatus", "f:u;index"},
    {"getConnectionStatusString", "*:u;index"},
    {"getPostProcCount", "u:"},
    {"getPostProcStatusString", "*:"},
    {"getNetSpeed", "*:"},
    {"getNetRequestSpeed", "*:"},
    {"getCacheHitRatio", "f:"},
    {"getCacheFolder", "*:"},
    {"getServer", "*:"},
    {"getProxyServerAddress", "*:"},
    {"getProxyServerPort", "u:"},
    {"hasClientmap", "u:"},
    {"getImageryCount", "u:"},
    {"getAllImagery", "@:"},
    {"getActiveImagery", "@:u;active_stack"},
    {"setActiveImagery", ":u@;active_stack,imagery_list"},
    {"setActiveImageryString", ":u*;active_stack,imagery_list_str"},
    {"getVisibleImagery", "*:u;full"},
    {"getVisibleImageryIds", "*:u;full"},
    {"setHighestResVisible", ":uf;active_stack,resolution"},
    {"getImageryData", "*:u*;imagery_id,column_name"},
    {"getImageryColumns", "*:"},
    {"getBulkImageryData", "*:"},
    {"getBulkImageryDataDelimeters", "*:"},
    {"setImageryFallback", ":uuf;active_stack,depth,resolution"},
    {"getImageryTimestamp", "*:"},
    {"getStack", "@:*;stack_str"},
    {"addPreviewWindow", ":@;widget"},
    {"getLastPreviewWindow", "u:"},
    {"getPreviewInfo", "@:u;index"},
    {"setPause", ":u;pause"},
    {"isPaused", "u:"},
    {"getFile", ":***uu;server,request,out,callback,user"},
    {"restart", ":"},
};

// Drives a server that is built but not started, so what the methods return comes from the state
// each test puts into it.
class LocalServerApi : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    localserver_api_init();
    server = mem::make<server::LocalServer>();
    // The methods find the server through this global and not through the object they are called
    // on.
    global::local_server = server;
    cls = api.ClassId("qmLocalServer");
    ASSERT_NE(cls, 0u);
    object = api.Make(cls);
    ASSERT_NE(object, 0u);
  }
  void TearDown() override {
    // Cleared before the server is destroyed, so that the global does not point at a dead object.
    global::local_server = nullptr;
    // The memory came from mem::make, so it is destroyed and released in two steps instead of with
    // delete.
    server->~LocalServer();
    mem::free(server);
  }
  // The coverage shapefile of the coverage tests: six maps, three columns.
  void LoadCover() {
    ASSERT_TRUE(covertest::MakeFixtures(dir.path()));
    ASSERT_TRUE(server->GetClientmap().Load(dir / "cover"));
    // The ids follow the catalogue order and run from 0 to 5: world, coarse, fine, holey, empty,
    // speck. The numbers in the tests below rely on it.
    ASSERT_EQ(server->GetClientmap().GetMapCount(), 6u);
  }
  // The map ids of a slot's active stack, as getActiveImagery lists them.
  std::vector<double> Active(unsigned slot) {
    EXPECT_TRUE(api.Call(object, cls, "getActiveImagery", "u", slot));
    // The result is a flat list of id and rank in turn.
    std::vector<double> pairs = api.Numbers(api.Object());
    std::vector<double> ids;
    // Takes every second number and drops the ranks: {2, 1, 1, 2, 0, 0} gives {2, 1, 0}.
    for (size_t i = 0; i < pairs.size(); i += 2) ids.push_back(pairs[i]);
    return ids;
  }
  std::string Text(const char* method, const char* signature = "", unsigned arg = 0) {
    EXPECT_TRUE(api.Call(object, cls, method, signature, arg)) << method << ": " << api.Error();
    return api.String();
  }

  filetest::TempDir dir;
  server::LocalServer* server = nullptr;
  apitest::Caller api;
  unsigned cls = 0;
  qmHandle object = 0;
};

TEST_F(LocalServerApi, MethodTableFollowsTheOrderWithSignaturesAndHelp) {
  ASSERT_EQ(api.MethodCount(cls), sizeof kMethods / sizeof kMethods[0]);
  // Method ids start at 1 and the table at 0, so id 1 is compared with kMethods[0].
  for (unsigned m = 1; m <= api.MethodCount(cls); ++m) {
    EXPECT_EQ(api.MethodName(cls, m), kMethods[m - 1].name) << "id " << m;
    EXPECT_EQ(api.Signature(cls, m), kMethods[m - 1].signature) << kMethods[m - 1].name;
  }
  // Help texts are compared letter by letter, spelling included, so a change of wording has to be
  // made in both places.
  EXPECT_EQ(api.Help(cls, api.MethodId(cls, "getCacheHitRatio")),
            "Get the current ratio of cache hits to total requests. -1.0 means there is no cache.");
  EXPECT_EQ(api.Help(cls, api.MethodId(cls, "getBulkImageryDataDelimeters")),
            "Retrieve the delimeters that will be used to seperate imagery data in getBulkImageryData().");
  EXPECT_EQ(api.Help(cls, api.MethodId(cls, "setImageryFallback")),
            "Setup imagery fallback. Any tiles above 'depth' will use 'resolution' as it's highest resolution.");
  EXPECT_EQ(api.Help(cls, api.MethodId(cls, "getFile")),
            "Request a file to be downloaded via http and saved to 'out'. If 'out' is empty then file is as a string "
            "in the 'out' parameter.");
  // Registered right after qmTileInfo, in one go.
  EXPECT_EQ(cls, api.ClassId("qmTileInfo") + 1);
}

TEST_F(LocalServerApi, EveryMethodButTheDelimitersNeedsTheServer) {
  // Only the global is cleared; TearDown still destroys the server through the fixture's own
  // pointer.
  global::local_server = nullptr;
  const qmHandle list = api.Array({});
  for (const Row& row : kMethods) {
    // Cuts the argument codes out of the signature: "f:u;index" becomes "u;index" and then "u".
    // Without a ";" the whole rest is kept, so "u:" gives an empty text.
    const std::string sig = std::string(row.signature).substr(std::string(row.signature).find(':') + 1);
    const std::string codes = sig.substr(0, sig.find(';'));
    bool ok = true;
    // A method with a new combination of codes needs its own branch here, or the test fails at the
    // last one.
    if (codes.empty())
      ok = api.Call(object, cls, row.name, "");
    else if (codes == "u")
      ok = api.Call(object, cls, row.name, "u", 0u);
    else if (codes == "u@")
      ok = api.Call(object, cls, row.name, "u@", 0u, list);
    else if (codes == "u*")
      ok = api.Call(object, cls, row.name, "u*", 0u, "x");
    else if (codes == "uf")
      ok = api.Call(object, cls, row.name, "uf", 0u, 1.0);
    else if (codes == "uuf")
      ok = api.Call(object, cls, row.name, "uuf", 0u, 1u, 1.0);
    else if (codes == "*")
      ok = api.Call(object, cls, row.name, "*", "x");
    else if (codes == "@")
      ok = api.Call(object, cls, row.name, "@", list);
    else if (codes == "***uu")
      ok = api.Call(object, cls, row.name, "***uu", "a", "b", "", 0u, 0u);
    else
      ADD_FAILURE() << "no call for " << codes;
    // The delimiters are fixed text and need no server, so this is the one call that must succeed.
    if (std::string(row.name) == "getBulkImageryDataDelimeters") {
      EXPECT_TRUE(ok);
      EXPECT_EQ(api.String(), "\xB0,\xB2");
    } else {
      EXPECT_FALSE(ok) << row.name;
      EXPECT_EQ(api.Error(), "Failed to access local server!") << row.name;
    }
  }
}

TEST_F(LocalServerApi, CatalogueOfTheCoverageShapefile) {
  // No maps yet: no records at all.
  EXPECT_EQ(Text("getBulkImageryData"), "");
  EXPECT_EQ(Text("getImageryColumns"), "");
  LoadCover();
  ASSERT_TRUE(api.Call(object, cls, "getImageryCount", ""));
  EXPECT_EQ(api.Integer(), 6u);
  EXPECT_EQ(Text("getImageryColumns"), "map_name,res,timestamp");
  // The newest timestamp in the catalogue: the largest of 100, 150, 200, 120, 1 and 1.
  EXPECT_EQ(Text("getImageryTimestamp"), "200");
  // Id 2 is "fine", with a resolution of 10.
  ASSERT_TRUE(api.Call(object, cls, "getImageryData", "u*", 2u, "res"));
  EXPECT_EQ(api.String(), "10");
  // Ids end at 5, so 6 is the first one outside. The call still succeeds and returns an empty
  // text, as it does for an unknown column.
  ASSERT_TRUE(api.Call(object, cls, "getImageryData", "u*", 6u, "res"));
  EXPECT_EQ(api.String(), "") << "an id past the last map";
  ASSERT_TRUE(api.Call(object, cls, "getImageryData", "u*", 0u, "nope"));
  EXPECT_EQ(api.String(), "");

  // Values between 0xB0, maps between 0xB2, nothing after the last.
  const std::string d = "\xB0", m = "\xB2";
  EXPECT_EQ(Text("getBulkImageryData"), "world" + d + "1000" + d + "100" + m + "coarse" + d + "100" + d + "150" + m +
                                            "fine" + d + "10" + d + "200" + m + "holey" + d + "50" + d + "120" + m +
                                            "empty" + d + "5" + d + "1" + m + "speck" + d + "1" + d + "1");

  ASSERT_TRUE(api.Call(object, cls, "getAllImagery", ""));
  const qmHandle names = api.Object();
  const unsigned array = api.ClassId("qmArray"), text = api.ClassId("qmString");
  ASSERT_TRUE(api.Call(names, array, "count", ""));
  ASSERT_EQ(api.Integer(), 6u);
  // Positions count from 0, so 3 is the fourth map.
  ASSERT_TRUE(api.Call(names, array, "itemAt", "u", 3u));
  ASSERT_TRUE(api.Call(api.Object(), text, "get", ""));
  EXPECT_EQ(api.String(), "holey");
}

TEST_F(LocalServerApi, BulkDataOfMapsWithoutColumnsIsTheirSeparators) {
  server->GetClientmap().AddMap("a");
  server->GetClientmap().AddMap("b");
  // Each map gives an empty record, and two empty records have a single map separator between
  // them.
  EXPECT_EQ(Text("getBulkImageryData"), "\xB2");
}

TEST_F(LocalServerApi, StacksByName) {
  LoadCover();
  struct Case {
    const char* names;
    std::vector<double> ids;
  } cases[] = {
      {"", {}}, {"nowhere", {}}, {"fine,nowhere", {}}, {"fine,world", {2, 0}}, {"world, fine", {0, 2}}, {"speck", {5}},
  };
  // One unknown name empties the whole stack, so "fine,nowhere" does not give 2. The order follows
  // the text and not the catalogue, and a space after a comma is ignored.
  for (const Case& c : cases) {
    ASSERT_TRUE(api.Call(object, cls, "getStack", "*", c.names)) << api.Error();
    EXPECT_EQ(api.Numbers(api.Object()), c.ids) << "\"" << c.names << "\"";
  }
}

TEST_F(LocalServerApi, SetActiveImageryChecksItsListAndKeepsTheSlotOnError) {
  LoadCover();
  ASSERT_TRUE(api.Call(object, cls, "setActiveImagery", "u@", 1u, api.Array({api.Number(2.9), api.Number(0)})));
  std::vector<double> before = Active(1);
  // getActiveImagery orders by resolution, so the ids are sorted to compare only which maps are in
  // the slot.
  std::sort(before.begin(), before.end());
  EXPECT_EQ(before, (std::vector<double>{0, 2})) << "2.9 is map 2";

  // A string anywhere fails the call and changes nothing, numbers before it included.
  EXPECT_FALSE(api.Call(object, cls, "setActiveImagery", "u@", 1u, api.Array({api.Number(3), api.Text("4")})));
  EXPECT_EQ(api.Error(), "Parameter is not a qmNumber!");
  EXPECT_FALSE(api.Call(object, cls, "setActiveImagery", "u@", 1u, api.Number(3)));
  EXPECT_EQ(api.Error(), "Parameter is not a qmArray!");
  // Handle 0 names no object and gives the same error as an object of the wrong class.
  EXPECT_FALSE(api.Call(object, cls, "setActiveImagery", "u@", 1u, 0u));
  EXPECT_EQ(api.Error(), "Parameter is not a qmArray!");
  std::vector<double> after = Active(1);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);

  // Slot 4 does not exist: success, no change anywhere.
  EXPECT_TRUE(api.Call(object, cls, "setActiveImagery", "u@", 4u, api.Array({api.Number(1)})));
  EXPECT_TRUE(Active(4).empty());
  // An empty list empties the slot.
  EXPECT_TRUE(api.Call(object, cls, "setActiveImagery", "u@", 1u, api.Array({})));
  EXPECT_TRUE(Active(1).empty());
}

TEST_F(LocalServerApi, HostileImageryIdsAreSkippedWithAWarning) {
  LoadCover();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // The ids that exist are 0 to 5. Converting NaN, an infinity or 1e12 to a 32-bit integer is
  // undefined in C++, so the range has to be checked on the double, before the conversion.
  ASSERT_TRUE(api.Call(object, cls, "setActiveImagery", "u@", 0u,
                       api.Array({api.Number(-1), api.Number(nan), api.Number(6), api.Number(1e12), api.Number(inf),
                                  api.Number(-inf), api.Number(4), api.Number(-0.5)})))
      << api.Error();
  // -0.5 truncates to 0, a real map; every other id but 4 names no map.
  std::vector<double> ids = Active(0);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<double>{0, 4}));
  EXPECT_TRUE(filetest::LoggedContaining("is not one of the 6 imagery sets"));

  // 4294967295 is what -1 turns into as a 32-bit unsigned value, so both spellings are tried; only
  // 5 names a map.
  ASSERT_TRUE(api.Call(object, cls, "setActiveImageryString", "u*", 2u, "-1, 99,4294967295, 5"));
  EXPECT_EQ(Active(2), (std::vector<double>{5}));
  // Nothing valid at all leaves the slot empty rather than reading past the maps.
  ASSERT_TRUE(api.Call(object, cls, "setActiveImageryString", "u*", 2u, "-1"));
  EXPECT_TRUE(Active(2).empty());
}

TEST_F(LocalServerApi, SetActiveImageryStringSplitsAtCommas) {
  LoadCover();
  // The blank piece between the commas is skipped and not read as 0, unlike the "x" further down.
  ASSERT_TRUE(api.Call(object, cls, "setActiveImageryString", "u*", 3u, "3, ,5"));
  std::vector<double> ids = Active(3);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<double>{3, 5}));
  ASSERT_TRUE(api.Call(object, cls, "setActiveImageryString", "u*", 3u, "x"));
  EXPECT_EQ(Active(3), (std::vector<double>{0})) << "a piece without digits is map 0";
}

TEST_F(LocalServerApi, ActiveImageryListsIdAndRankSortedByResolution) {
  LoadCover();
  // world (1000), fine (10), coarse (100): the finest first, ranks from the list order.
  ASSERT_TRUE(
      api.Call(object, cls, "setActiveImagery", "u@", 0u, api.Array({api.Number(0), api.Number(2), api.Number(1)})));
  ASSERT_TRUE(api.Call(object, cls, "getActiveImagery", "u", 0u));
  // The list 0, 2, 1 gives world rank 0, fine rank 1 and coarse rank 2. Sorted by resolution 10,
  // 100, 1000, the pairs are (2, 1), (1, 2) and (0, 0).
  EXPECT_EQ(api.Numbers(api.Object()), (std::vector<double>{2, 1, 1, 2, 0, 0}));
  // The stack the shell asks for by name goes straight into a slot.
  ASSERT_TRUE(api.Call(object, cls, "getStack", "*", "coarse,speck"));
  // The handle returned by getStack is passed straight on, so both methods have to agree on the
  // kind of list.
  ASSERT_TRUE(api.Call(object, cls, "setActiveImagery", "u@", 0u, api.Object()));
  ASSERT_TRUE(api.Call(object, cls, "getActiveImagery", "u", 0u));
  // coarse has rank 0 and speck rank 1, but speck is finer (1 against 100) and so comes first.
  EXPECT_EQ(api.Numbers(api.Object()), (std::vector<double>{5, 1, 1, 0}));
}

TEST_F(LocalServerApi, VisibleImageryMergesTheFrameStacks) {
  LoadCover();
  base::ImageMap& map = server->GetClientmap();
  EXPECT_EQ(Text("getVisibleImagery", "u", 0u), "") << "before the first frame";
  // Fills the frame lists by hand, as no frame is drawn here. Argument 0 reads the MinStackList
  // and 1 the FullStackList.
  server->MinStackList().push_back(map.GetStringStack("fine,world"));
  server->MinStackList().push_back(map.GetStringStack("coarse,fine"));
  server->FullStackList().push_back(map.GetStringStack("speck"));
  // "fine" is in both stacks but is listed once. The result follows neither stack's own order:
  // coarsest first, which for these maps is also the order of their ids.
  EXPECT_EQ(Text("getVisibleImagery", "u", 0u), "world,coarse,fine");
  EXPECT_EQ(Text("getVisibleImageryIds", "u", 0u), "0,1,2");
  EXPECT_EQ(Text("getVisibleImageryIds", "u", 1u), "5");
}

TEST_F(LocalServerApi, StatusTexts) {
  // The unit changes at 1024: 1536 / 1024 gives 1.50KB, while 1023.9 stays in bytes and loses its
  // fraction. A negative speed gives no text, and NaN reads as zero.
  struct Case {
    double speed;
    const char* text;
  } cases[] = {{-1.0, ""},
               {0.0, "0B/sec"},
               {1536.0, "1.50KB/sec"},
               {1023.9, "1023B/sec"},
               {3.0 * 1048576, "3.00MB/sec"},
               {std::nan(""), "0B/sec"}};
  for (const Case& c : cases) {
    // Both fields get the same speed, so one expected text serves both methods.
    server->m_http.throughput = c.speed;
    server->m_http.last_rate = c.speed;
    EXPECT_EQ(Text("getNetSpeed"), c.text) << c.speed;
    EXPECT_EQ(Text("getNetRequestSpeed"), c.text) << c.speed;
  }
  EXPECT_EQ(Text("getPostProcStatusString"), "Idle");
  // A value other than 0 or 1 on purpose: isPaused must answer 1 and not hand back the 7.
  ASSERT_TRUE(api.Call(object, cls, "setPause", "u", 7u));
  ASSERT_TRUE(api.Call(object, cls, "isPaused", ""));
  EXPECT_EQ(api.Integer(), 1u);
  ASSERT_TRUE(api.Call(object, cls, "getLastPreviewWindow", ""));
  EXPECT_EQ(api.Integer(), 255u) << "no preview shown";
  // The argument is a number object instead of a widget, and the call is still expected to
  // succeed.
  ASSERT_TRUE(api.Call(object, cls, "addPreviewWindow", "@", api.Number(1)));
  // The cache folder is the server's once it started; none before.
  server::CacheLoader::m_cache_path.clear();
  EXPECT_FALSE(api.Call(object, cls, "getCacheFolder", ""));
  EXPECT_EQ(api.Error(), "No cache folder has been set!");
}

}  // namespace
