// "tile_script" mode end to end against nginx: tiles and layer files are
// asked for by query ("<script>?type=...&uid=<hex>"), nginx maps the query
// to a file, and what arrives is verified, delivered and cached at the
// usual cache paths, from where the next run takes it.
#include <gtest/gtest.h>

#include <cstdio>

#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

using namespace servertest;
using server::TileResult;

namespace {

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

class TileScript : public NginxTileTest {
 protected:
  // The file nginx answers a query with.
  void ServeQuery(const std::string& file, const std::string& body) {
    std::string p = nginx->www() + "/script/" + file;
    MakeFolders(p);
    filetest::WriteFile(p, body);
  }
};

TEST_F(TileScript, QueriesFetchTilesAndLayerFilesThatAreThenCached) {
  // The script's answer is the file named by the query's fields; anything
  // else (a field missing, a file not there) is a 404.
  Begin(
      "location = /tiles.cgi {\n"
      " if ($arg_type = IMAGERY) { rewrite ^ /script/i/$arg_elevation/$arg_stack/$arg_format/$arg_depth/$arg_uid? "
      "last; }\n"
      " if ($arg_type = LAYER) { rewrite ^ /script/l/$arg_name/$arg_depth/$arg_uid? last; }\n"
      " return 404; }",
      {{"load_priority", "none"}, {"post_priority", "none"}, {"net_priority", "none"}, {"tile_script", "/tiles.cgi"}});
  base::Node* day = tree.Level(3)[9];
  base::Node* ground = tree.Level(4)[30];
  const std::string imagery = TileBody(3, JpegEif("day tile of " + Hex(day->m_id)));
  const std::string terrain = TileBody(4, TerrainEif());
  const std::string header = TileBody(5, LayerFile());
  ServeQuery("i/0/m1,m2/jpeg/3/" + Hex(day->m_id), imagery);
  ServeQuery("i/1/m1,m2/terrain/4/" + Hex(ground->m_id), terrain);
  ServeQuery("l/roads/0/FFFFFFFFFFFFFFFF", header);

  s->LoadImagery(day, 0, false, Processor(0), false);
  s->LoadImagery(ground, 0, true, Processor(1), false);
  s->LoadLayerHeader("roads", 0, false, Processor(2));
  s->LoadLayerHeader("rivers", 0, false, Processor(3));  // no such file
  ASSERT_TRUE(PumpUntilComplete(s, 4, 20));
  const std::string want[] = {imagery, terrain, header};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SeenOf(i).result, unsigned(TileResult::Loaded)) << i;
    EXPECT_EQ(SeenOf(i).bytes, want[i]) << i;
  }
  EXPECT_EQ(SeenOf(3).result, unsigned(TileResult::Failed));
  EXPECT_TRUE(filetest::LoggedContaining("(Error #404)"));

  const std::string log = nginx->AccessLog();
  for (const std::string& line :
       {"GET /tiles.cgi?type=IMAGERY&elevation=0&stack=m1,m2&format=jpeg&depth=3&uid=" + Hex(day->m_id) +
            " HTTP/1.1|-|200",
        "GET /tiles.cgi?type=IMAGERY&elevation=1&stack=m1,m2&format=terrain&depth=4&uid=" + Hex(ground->m_id) +
            " HTTP/1.1|-|200",
        std::string("GET /tiles.cgi?type=LAYER&name=roads&depth=0&uid=FFFFFFFFFFFFFFFF HTTP/1.1|-|200")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // Cached where path mode caches them: the next run asks nothing.
  const std::string cache = CacheFolder() + "/";
  EXPECT_EQ(filetest::ReadFile(cache + base::Node::compute_path("m1,m2", base::Eif::kJpeg, day->m_id, 3) + ".eif"),
            imagery);
  EXPECT_EQ(
      filetest::ReadFile(cache + base::Node::compute_path("m1,m2", base::Eif::kTerrain, ground->m_id, 4) + ".eif"),
      terrain);
  EXPECT_EQ(filetest::ReadFile(cache + "layers/roads/header.elt"), header);
  DestroyTileServer(s);
  s = MakeTileServer({});
  s->LoadImagery(day, 0, false, Processor(4), false);
  s->LoadImagery(ground, 0, true, Processor(5), false);
  s->LoadLayerHeader("roads", 0, false, Processor(6));
  ASSERT_TRUE(PumpUntilComplete(s, 7, 20));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SeenOf(4 + i).bytes, want[i]) << i;
  EXPECT_EQ(nginx->AccessLog(), log);
}

}  // namespace
