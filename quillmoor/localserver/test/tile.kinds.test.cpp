// What differs per kind of tile request: names, request strings in path and
// script form, and the checks of arrived bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/tile.fixture.h"

using namespace servertest;
using server::LocalImageryRequest;
using server::LocalLayerRequest;

namespace {

// Builds layer and imagery requests by hand and compares what they report with tables: request
// strings, names, file types and whether arrived bytes pass Verify. No load is queued and nothing
// is pumped. The fixture still creates a server, because the choice between the path and the
// script form goes through its m_tile_script. Each request comes from the pool, borrows its
// payload through m_info where bytes are checked, and goes back through DestroyRequest.
class TileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    mkdir((dir.path() + "/cache").c_str(), 0755);
    s = MakeTileServer({{"load_priority", "none"},
                        {"post_priority", "none"},
                        {"network_disable", "true"},
                        {"local_cache", dir.path() + "/cache"}});
  }
  void TearDown() override { DestroyTileServer(s); }
  // data and size are not set here; the verify test fills them in on the request itself.
  ImageInfo Imagery(unsigned format, uint64_t uid, unsigned depth, unsigned stack = 0) {
    ImageInfo info;
    info.uid = uid;
    info.depth = uint16_t(depth);
    info.format = format;
    info.stack = stack;
    return info;
  }
  filetest::TempDir dir;
  server::LocalServer* s = nullptr;
};

TEST_F(TileKinds, RequestStringsAndNames) {
  struct Row {
    const char* script;
    bool layer;
    unsigned format;
    const char* name;
    uint64_t uid;
    unsigned depth;
    const char* want;
  };
  // Level 3 begins at uid 21 (1 + 4 + 16 nodes lie above it), so uid 26 is number 5 there and the
  // path ends in 3/05. The script form sends the uid itself in hex: 26 is 1A. Names are escaped in
  // both forms, but the comma of "m1,m2" stays as it is.
  const Row rows[] = {
      {"", false, base::Eif::kJpeg, "", 26, 3, "/quillmoor/imagery/jpeg/m1,m2/3/05.eif"},
      {"", false, base::Eif::kTerrain, "", 26, 3, "/quillmoor/terrain/terrain/m1,m2/3/05.eif"},
      {"", true, 0, "roads", kHeaderUid, 0, "/quillmoor/layers/roads/header.elt"},
      {"", true, 0, "roads", 26, 3, "/quillmoor/layers/roads/3/05.elt"},
      {"", true, 0, "a b#c&d", kHeaderUid, 0, "/quillmoor/layers/a%20b%23c%26d/header.elt"},
      {"http://h/t.php", false, base::Eif::kJpeg, "", 26, 3,
       "http://h/t.php?type=IMAGERY&elevation=0&stack=m1,m2&format=jpeg&depth=3&uid=1A"},
      {"http://h/t.php", false, base::Eif::kTerrain, "", 26, 3,
       "http://h/t.php?type=IMAGERY&elevation=1&stack=m1,m2&format=terrain&depth=3&uid=1A"},
      {"http://h/t.php", true, 0, "roads", kHeaderUid, 0,
       "http://h/t.php?type=LAYER&name=roads&depth=0&uid=FFFFFFFFFFFFFFFF"},
      {"http://h/t.php", true, 0, "x&y", 26, 3, "http://h/t.php?type=LAYER&name=x%26y&depth=3&uid=1A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    // An empty script selects the path form. It is set before the request is built, so the row
    // holds whether the string is composed in the constructor or on the call.
    s->m_tile_script = r.script;
    server::ILocalTileRequest* q;
    if (r.layer) {
      q = mem::pool_new<LocalLayerRequest>(LayerInfo(r.name, r.uid, r.depth), 0u, false, nullptr);
    } else {
      q = mem::pool_new<LocalImageryRequest>(nullptr, Imagery(r.format, r.uid, r.depth), 0u, false, nullptr);
    }
    EXPECT_EQ(q->GetRequestString(), r.want);
    server::DestroyRequest(q);
  }
  s->m_tile_script.clear();
  auto* header = mem::pool_new<LocalLayerRequest>(LayerInfo("roads", kHeaderUid, 0), 0u, false, nullptr);
  // Identify prints the uid in decimal; this is the same value the script form above sends as
  // FFFFFFFFFFFFFFFF.
  EXPECT_EQ(header->Identify(), "Layer Tile: layer='roads', depth='0', uid='18446744073709551615'");
  EXPECT_EQ(header->GetRequestName(), "roads");
  EXPECT_EQ(header->GetFileType(), 2u);
  server::DestroyRequest(header);
  // This constructor takes a request name of its own, and GetRequestName must return it instead of
  // one derived from the tile. Stack 3 shows up as 'm12' in Identify.
  auto* imagery = mem::pool_new<LocalImageryRequest>(nullptr, Imagery(2, 26, 3, 3), "given", 0u, false, nullptr);
  EXPECT_EQ(imagery->Identify(), "Imagery Tile: imagery='m12', depth='3', uid='26'");
  EXPECT_EQ(imagery->GetRequestName(), "given");
  EXPECT_EQ(imagery->GetFileType(), 1u);
  server::DestroyRequest(imagery);
}

TEST_F(TileKinds, ImageryVerifyTable) {
  struct Row {
    const char* what;
    std::string payload;
    bool ok;
  };
  // A header that is valid except for byte 6, so the "version 2" row can only be refused for that
  // byte.
  base::Eif::Header v2;
  v2.Set(base::Eif::kJpeg, false, false);
  v2.m_bytes[6] = 2;
  // The first two rows bracket the minimum size: 27 bytes fail, while 28, a bare header with no
  // stream, pass for jpeg. The raw rows do the same for the pixel data, where a single missing
  // byte is enough to refuse.
  const Row rows[] = {
      {"27 bytes", JpegEif("").substr(0, 27), false},
      {"28 bytes, jpeg", JpegEif(""), true},
      {"bad magic", "QX" + JpegEif().substr(2), false},
      {"version 2", std::string(reinterpret_cast<const char*>(v2.m_bytes), 28), false},
      {"terrain kind 1", TerrainEif(1), true},
      {"terrain kind 0", TerrainEif(0), false},
      {"terrain too short", Eif(base::Eif::kTerrain, "abc"), false},
      {"raw complete", RawEif(8, 4), true},
      {"raw one byte short", RawEif(8, 4, 1), false},
      {"raw without its description", Eif(base::Eif::kRaw, "0123"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Cleared per row, so the "too small" message has to come from this row's Verify.
    filetest::Logged().clear();
    auto* q = mem::pool_new<LocalImageryRequest>(nullptr, Imagery(2, 26, 3), 0u, false, nullptr);
    q->m_info.data = reinterpret_cast<const unsigned char*>(r.payload.data());
    q->m_info.size = uint32_t(r.payload.size());
    EXPECT_EQ(q->Verify(), r.ok);
    if (r.payload.size() < 28) {
      // The name in the message follows the requested format 2, which prints as dxt1, not the
      // format of the payload.
      EXPECT_TRUE(filetest::LoggedContaining("Imagery tile too small: \"imagery/dxt1/m1,m2/3/05.eif\"!"));
    }
    if (r.ok) {
      // A successful Verify replaces the requested format with the one in header byte 24, so a
      // tile asked for as dxt1 that arrives as jpeg is treated as jpeg from then on.
      EXPECT_EQ(q->m_info.format, unsigned(static_cast<unsigned char>(r.payload[24])));
    }
    // The bytes belong to the row, not to the request, so the pointer is dropped before the
    // request is destroyed.
    q->m_info.data = nullptr;
    server::DestroyRequest(q);
  }
}

TEST_F(TileKinds, LayerVerifyTable) {
  // 17 passes while 16 and 18 fail, so the value must match exactly and is no mere lower bound.
  // The literal "QMVL\x11\0\0" becomes a std::string only up to its first zero byte, so that row
  // is 5 bytes long. The "XMVL" row differs from a valid file in its first letter alone.
  const struct {
    std::string payload;
    bool ok;
  } rows[] = {{LayerFile(17), true},
              {LayerFile(16), false},
              {LayerFile(18), false},
              {"QMVL", false},
              {"QMVL\x11\0\0", false},
              {"XMVL" + LayerFile().substr(4), false},
              {"", false}};
  for (const auto& r : rows) {
    auto* q = mem::pool_new<LocalLayerRequest>(LayerInfo("roads", 26, 3), 0u, false, nullptr);
    q->m_info.data = reinterpret_cast<const unsigned char*>(r.payload.data());
    q->m_info.size = uint32_t(r.payload.size());
    EXPECT_EQ(q->Verify(), r.ok) << r.payload.size();
    q->m_info.data = nullptr;
    server::DestroyRequest(q);
  }
}

}  // namespace
