// The GPC0 record: round trips, and hostile records that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "framework/core/gpc/gpc.core.h"
#include "framework/core/test/gpc.test.helpers.h"

using namespace gpctest;

namespace {

// Lays each word out low byte first, whatever the host's byte order, so 0x30435047 becomes the
// characters GPC0 and 0x31435047 differs only in the last.
std::vector<unsigned char> Record(const std::vector<uint32_t>& words) {
  std::vector<unsigned char> out;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(w >> (8 * i)));
  }
  return out;
}

TEST(GpcRecord, RoundTripKeepsContoursHolesAndVertices) {
  Poly p;
  Add(&p, Box(0, 0, 4, 4));
  Add(&p, {{1.5, 1.25}, {2, 3.125}, {-1e300, 1e-300}}, 1);
  std::vector<unsigned char> bytes;
  core::GPC::save(p.p, bytes);
  // Twelve bytes hold the magic, version and contour count; each contour then takes eight for its
  // hole flag and vertex count, and 16 per vertex. Four and three vertices give 64 and 48, so 140
  // in all.
  ASSERT_EQ(12u + 8 + 64 + 8 + 48, bytes.size());
  EXPECT_EQ(0, std::memcmp(bytes.data(), "GPC0\0\0\0\0\2\0\0\0", 12));

  Poly back;
  size_t used = 0;
  ASSERT_TRUE(core::GPC::load(back.p, bytes.data(), bytes.size(), &used));
  EXPECT_EQ(bytes.size(), used);
  ASSERT_EQ(2, back.p.num_contours);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(p.p.hole[c], back.p.hole[c]);
    ASSERT_EQ(p.p.contour[c].num_vertices, back.p.contour[c].num_vertices);
    // Vertices are compared as raw bytes, two 8-byte doubles each, so even 1e-300 must come back
    // exactly.
    EXPECT_EQ(0, std::memcmp(p.p.contour[c].vertex, back.p.contour[c].vertex, 16 * p.p.contour[c].num_vertices));
  }
}

TEST(GpcRecord, FileRoundTripLeavesThePositionAfterTheRecord) {
  Poly p{Box(0, 0, 1, 1)};
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(core::GPC::save(p.p, f));
  ASSERT_TRUE(core::GPC::save(p.p, f));
  std::rewind(f);
  Poly a, b;
  EXPECT_TRUE(core::GPC::load(a.p, f));
  EXPECT_TRUE(core::GPC::load(b.p, f));
  EXPECT_EQ(1, b.p.num_contours);
  // Each one-square record is 84 bytes, so two end at 168; reading ahead in the first load would
  // misplace the second.
  EXPECT_EQ(std::ftell(f), 2L * (12 + 8 + 64));
  std::fclose(f);
}

TEST(GpcRecord, EmptyContoursAreSkipped) {
  // Two contours are announced, a plain one and a hole, each with zero vertices.
  std::vector<unsigned char> bytes = Record({0x30435047, 0, 2, 0, 0, 1, 0});
  Poly p;
  ASSERT_TRUE(core::GPC::load(p.p, bytes.data(), bytes.size()));
  EXPECT_EQ(0, p.p.num_contours);
}

// Every bad record fails with a log line and leaves the polygon as it was.
TEST(GpcRecord, BadRecordsFailAndLeaveThePolygonUnchanged) {
  // The message is looked for inside a log line, so part of one is enough. Counts must agree with
  // the bytes that follow: three vertices need 48 bytes, where the truncated record has 24.
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* message;
  } cases[] = {
      {"bad magic", Record({0x31435047, 0, 0}), "Gpc polygon being read from file has a bad fourcc!\n"},
      {"version 1", Record({0x30435047, 1, 0}),
       "Gpc polygon being read from file has version 1, when version 0 is expected!\n"},
      {"empty", {}, "corrupt"},
      {"no count", Record({0x30435047, 0}), "corrupt"},
      {"negative count", Record({0x30435047, 0, 0xFFFFFFFFu}), "corrupt"},
      {"huge count", Record({0x30435047, 0, 0x7FFFFFFF}), "corrupt"},
      {"huge vertex count", Record({0x30435047, 0, 1, 0, 0x7FFFFFFF, 0, 0, 0, 0}), "corrupt"},
      {"negative vertex count", Record({0x30435047, 0, 1, 0, 0x80000000u}), "corrupt"},
      {"truncated vertices", Record({0x30435047, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0}), "corrupt"},
      {"second contour missing", Record({0x30435047, 0, 2, 0, 0}), "corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCatcher log;
    // Starting from a box shows whether a failing load clears or overwrites the polygon before it
    // has checked the record.
    Poly p{Box(0, 0, 1, 1)};
    EXPECT_FALSE(core::GPC::load(p.p, c.bytes.data(), c.bytes.size()));
    EXPECT_TRUE(log.Has(c.message));
    ASSERT_EQ(1, p.p.num_contours);
    EXPECT_EQ(4, p.p.contour[0].num_vertices);
  }
}

}  // namespace
