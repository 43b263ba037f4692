// The terrain codec, against an encoder written here: samples packed least
// significant bit first into a little-endian bit stream, row 0 north.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/imagery/terrain.image.h"

namespace {

using base::Eif::Header;
typedef std::vector<unsigned char> Bytes;
const unsigned kSide = 33, kCount = kSide * kSide;
const float kInf = std::numeric_limits<float>::infinity();

// With no samples given, the payload is just its 28-byte head. The tests expect that head to load
// when c is not below d, and to be refused when it is.
struct Terrain {
  uint32_t kind = 1;
  uint16_t bits = 12, side = kSide;
  // Samples are quantized over [c, d], but the decoder reports [a, b] and scales the grid so that
  // a is -1 and b is +1. With these defaults a height of 900 comes back as 2 * 900 / 1000 - 1 =
  // 0.8.
  float a = 0, b = 1000, c = 100, d = 900;
  std::vector<uint64_t> samples;  // quantized, row 0 (north) first
  bool word_padded = true;
  // Must not exceed the payload's size, or the unsigned subtraction in Payload wraps to a huge
  // length.
  size_t cut = 0;  // bytes taken off the end

  // The head has kind at byte 4, bits at 8, side at 10, then a to d at 12, 16, 20 and 24; samples
  // start at 28. Tests that cut or patch the bytes directly count on these offsets.
  Bytes Payload() const {
    Bytes p;
    auto put = [&p](const void* v, size_t n) {
      const unsigned char* c = static_cast<const unsigned char*>(v);
      p.insert(p.end(), c, c + n);  // the test machine is little-endian
    };
    uint32_t unused = 0xDEADBEEF;
    put(&unused, 4);
    put(&kind, 4);
    put(&bits, 2);
    put(&side, 2);
    put(&a, 4);
    put(&b, 4);
    put(&c, 4);
    put(&d, 4);
    size_t total_bits = samples.size() * bits;
    Bytes packed((total_bits + 7) / 8, 0);
    for (size_t i = 0; i < samples.size(); ++i)
      for (unsigned k = 0; k < bits; ++k)
        if ((samples[i] >> k) & 1) {
          // Samples run on across byte borders. At 12 bits, sample 1 starts at bit 12, which is
          // bit 4 of byte 1.
          size_t bit = i * bits + k;
          packed[bit / 8] |= uint8_t(1u << (bit % 8));
        }
    if (word_padded) packed.resize((packed.size() + 3) / 4 * 4, 0);
    p.insert(p.end(), packed.begin(), packed.end());
    // The cut comes after the padding, so a test that wants to lose sample bits has to turn
    // word_padded off as well.
    p.resize(p.size() - cut);
    return p;
  }
  Bytes Tile() const {
    Header h;
    h.Set(base::Eif::kTerrain, false, false);
    Bytes t(h.m_bytes, h.m_bytes + 28);
    Bytes p = Payload();
    t.insert(t.end(), p.begin(), p.end());
    return t;
  }
};

// Heights in [c, d] over the grid, north row highest.
std::vector<double> Heights(const Terrain& t) {
  // The product of cosine and sine stays in [-1, 1], so the factor stays in [0, 1]. Quantize
  // relies on this: a height below c would turn into a huge unsigned sample.
  std::vector<double> h(kCount);
  for (unsigned row = 0; row < kSide; ++row)
    for (unsigned col = 0; col < kSide; ++col)
      h[row * kSide + col] = t.c + (t.d - t.c) * (0.5 + 0.5 * std::cos(row * 0.1) * std::sin(col * 0.2 + 1));
  return h;
}

// Rounds to the nearest step, so a sample is off by at most half a quantum. At 12 bits top is
// 4095, and a height of 500 in [100, 900] gives 2047.5, rounded to 2048. Needs t.bits set
// beforehand, and c different from d because it divides by their difference.
std::vector<uint64_t> Quantize(const std::vector<double>& h, const Terrain& t) {
  double top = std::ldexp(1.0, t.bits) - 1;
  std::vector<uint64_t> q(h.size());
  for (size_t i = 0; i < h.size(); ++i) q[i] = uint64_t(std::llround((h[i] - t.c) / (t.d - t.c) * top));
  return q;
}

class TerrainCodec : public ::testing::Test {
 protected:
  // The global may point at this fixture's own m_config, which dies with the fixture; clearing it
  // keeps the next test from reading a dead object.
  void TearDown() override { global::rscmgr = nullptr; }
  void SetMultiplier(const char* m) {
    m_config.AddGlobal("terrain_multiplier", m);
    global::rscmgr = &m_config;
  }
  core::ResourceMgr m_config;
};

TEST_F(TerrainCodec, RoundTripWithinHalfAQuantum) {
  // One bit leaves just the two heights c and d, with half a quantum of 400 m; at 32 bits the
  // quantum is so fine that the slack decides.
  for (uint16_t bits : {1, 12, 16, 32}) {
    SCOPED_TRACE(bits);
    Terrain t;
    t.bits = bits;
    std::vector<double> heights = Heights(t);
    t.samples = Quantize(heights, t);
    Bytes tile = t.Tile();
    image::Image img;
    Header h;
    Range<double> range;
    ASSERT_TRUE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 1000);
    ASSERT_EQ(img.GetImageInfo(), base::TerrainImage);
    const float* grid = static_cast<const float*>(img.GetData());
    double half_quantum = (t.d - t.c) / (std::ldexp(1.0, bits) - 1) / 2;
    double slack = 1e-4 * (t.b - t.a);  // single-precision decoding
    for (unsigned i = 0; i < kCount; ++i) {
      double elevation = range.min + (grid[i] + 1) / 2 * (range.max - range.min);
      ASSERT_NEAR(elevation, heights[i], half_quantum + slack) << i;
    }
    // Row 0 is the north edge: the encoder's first row comes back first.
    double north = range.min + (grid[5] + 1) / 2 * (range.max - range.min);
    EXPECT_NEAR(north, heights[5], half_quantum + slack);
  }
}

TEST_F(TerrainCodec, PayloadNotPaddedToWholeWords) {
  Terrain t;  // 1089 x 12 bits = 1633.5 bytes: 1634, not 1636
  t.word_padded = false;
  t.samples.assign(kCount, 4095);
  Bytes p = t.Payload();
  ASSERT_EQ(p.size(), 28u + 1634);
  std::vector<float> grid(kCount);
  Range<double> range;
  ASSERT_TRUE(base::Eif::DecompressTerrain(range, grid.data(), p.size(), p.data()));
  // Sample 4095 has all 12 bits set and decodes to D = 900. The last sample lies in bytes 1632 and
  // 1633 of the stream, where reading a whole 32-bit word would run two bytes past the end.
  EXPECT_NEAR(grid[kCount - 1], 2.0 * (900 - 0) / 1000 - 1, 1e-6);
}

TEST_F(TerrainCodec, FlatAndHeadOnlyTiles) {
  Terrain flat;
  flat.c = flat.d = 120;
  Bytes tile = flat.Tile();
  image::Image img;
  Header h;
  Range<double> range;
  ASSERT_TRUE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
  // A flat tile reports C and D, not A and B, and leaves the image empty: its height is found in
  // the range alone.
  EXPECT_EQ(range.min, 120);
  EXPECT_EQ(range.max, 120);
  EXPECT_TRUE(img.Empty());
  // Fault mended: C > D is still flat, and its range comes the right way round.
  Terrain inverted;
  inverted.c = 300;
  inverted.d = 200;
  tile = inverted.Tile();
  ASSERT_TRUE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
  EXPECT_EQ(range.min, 200);
  EXPECT_EQ(range.max, 300);
  EXPECT_TRUE(img.Empty());
  // A 20-byte payload of kind 1: an empty range, true.
  Bytes head = Terrain().Payload();
  head.resize(20);
  // 7 lies outside the grid's [-1, 1], so a decoded value could not be mistaken for it.
  std::vector<float> grid(kCount, 7.0f);
  ASSERT_TRUE(base::Eif::DecompressTerrain(range, grid.data(), head.size(), head.data()));
  EXPECT_EQ(range.min, std::numeric_limits<double>::infinity());
  EXPECT_EQ(range.max, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(grid[0], 7.0f);  // nothing decoded
  EXPECT_TRUE(base::Eif::VerifyTerrain(head.data(), head.size()));
  head[4] = 2;
  EXPECT_FALSE(base::Eif::DecompressTerrain(range, grid.data(), head.size(), head.data()));
  EXPECT_FALSE(base::Eif::VerifyTerrain(head.data(), head.size()));
  EXPECT_FALSE(base::Eif::VerifyTerrain(head.data(), 7));
}

TEST_F(TerrainCodec, MultiplierScalesTheRangeNotTheGrid) {
  Terrain t;
  t.samples = Quantize(Heights(t), t);
  Bytes tile = t.Tile();
  std::vector<float> grids[2];
  Range<double> ranges[2];
  const char* multipliers[2] = {"1.0", "2.0"};
  for (int i = 0; i < 2; ++i) {
    SetMultiplier(multipliers[i]);
    image::Image img;
    Header h;
    ASSERT_TRUE(base::Eif::LoadTerrain(img, h, ranges[i], tile.data(), tile.size()));
    const float* g = static_cast<const float*>(img.GetData());
    grids[i].assign(g, g + kCount);
  }
  EXPECT_EQ(ranges[1].min, 0);
  EXPECT_EQ(ranges[1].max, 2000);
  // The multiplier scales the bounds and the heights alike, so a height's place between the
  // bounds, which is what the grid holds, does not move.
  EXPECT_EQ(grids[0], grids[1]);
}

TEST_F(TerrainCodec, BadTilesAreRefused) {
  Terrain good;
  good.samples = Quantize(Heights(good), good);
  struct Case {
    const char* name;
    Terrain t;
  };
  std::vector<Case> cases;
  // Each case is a copy of the good tile with the named change made to it, so a refusal can be put
  // down to that change.
  auto add = [&](const char* name, auto change) {
    Terrain t = good;
    change(t);
    cases.push_back({name, t});
  };
  add("kind 2", [](Terrain& t) { t.kind = 2; });
  add("side 32", [](Terrain& t) { t.side = 32; });
  add("side 34", [](Terrain& t) { t.side = 34; });
  add("side 0", [](Terrain& t) { t.side = 0; });
  // 65535 x 65535 samples of 12 bits are about 51.5 billion bits, more than a 32-bit size can
  // hold.
  add("side 65535", [](Terrain& t) { t.side = 65535; });
  add("bits 0", [](Terrain& t) { t.bits = 0; });
  add("bits 33", [](Terrain& t) { t.bits = 33; });
  // The 1633 bytes left hold 13064 bits, four fewer than 1089 x 12 needs.
  add("samples one byte short", [](Terrain& t) { t.word_padded = false; t.cut = 1; });
  add("no samples", [](Terrain& t) { t.samples.clear(); });
  // Ordered comparisons with NaN are false, so a check written as "too low or too high" would let
  // it pass.
  add("A not a number", [](Terrain& t) { t.a = std::nanf(""); });
  add("B infinite", [](Terrain& t) { t.b = kInf; });
  add("C infinite", [](Terrain& t) { t.c = -kInf; });
  add("D not a number", [](Terrain& t) { t.d = std::nanf(""); });
  // Far beyond the earth's +-11 km: bounds that keep the tree splitting, or
  // (near the float limit) a grid of NaN.
  add("A -1e9 m", [](Terrain& t) { t.a = -1e9f; });
  add("B +1e9 m", [](Terrain& t) { t.b = 1e9f; t.d = 1e9f; });
  // B - A would be 6e38, past the largest float of about 3.4e38, so in single precision it becomes
  // infinity.
  add("all near the float limit", [](Terrain& t) { t.a = t.c = -3e38f; t.b = t.d = 3e38f; });
  add("flat at 1e9 m", [](Terrain& t) { t.c = t.d = 1e9f; t.samples.clear(); });
  // Scaling the grid to [-1, 1] divides by B - A, which is zero here.
  add("A equals B", [](Terrain& t) { t.b = t.a; });
  add("A above B", [](Terrain& t) { t.a = 2000; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly sized heap blocks: ASan sees any read past the tile.
    Bytes tile = c.t.Tile();
    image::Image img;
    Header h;
    Range<double> range(-5, 5);
    EXPECT_FALSE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
    EXPECT_TRUE(img.Empty());
    EXPECT_EQ(range.min, -5);  // untouched
  }
  // Headers: too short, wrong magic.
  Bytes tile = good.Tile();
  image::Image img;
  Header h;
  Range<double> range;
  EXPECT_FALSE(base::Eif::LoadTerrain(img, h, range, tile.data(), 27));
  // The header is whole here, but the payload ends inside the kind field at its bytes 4 to 7.
  EXPECT_FALSE(base::Eif::LoadTerrain(img, h, range, tile.data(), 28 + 7));
  tile[0] = 'X';
  Header untouched;
  EXPECT_FALSE(base::Eif::LoadTerrain(img, untouched, range, tile.data(), tile.size()));
  EXPECT_FALSE(untouched.Verify());
  // A multiplier that is not a finite number is bad data too, and so is one
  // that takes sane heights past the limit.
  SetMultiplier("inf");
  tile = good.Tile();
  EXPECT_FALSE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
  // B becomes 1000 * 1e6 = 1e9 m, a height refused above without any multiplier.
  SetMultiplier("1e6");
  EXPECT_FALSE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
  // The deepest trench and a tenfold exaggeration of the highest peak load.
  SetMultiplier("1.0");
  Terrain deep = good;
  deep.a = deep.c = -11000;
  deep.b = deep.d = 88480;
  deep.samples = Quantize(Heights(deep), deep);
  tile = deep.Tile();
  EXPECT_TRUE(base::Eif::LoadTerrain(img, h, range, tile.data(), tile.size()));
  EXPECT_EQ(range.max, 88480);
}

}  // namespace

namespace {

// The encoder beside the decoder: what it writes comes back within half a
// quantum, row 0 first; a flat grid is the head alone.
TEST(TerrainEncoder, RoundTripsThroughTheDecoder) {
  std::vector<float> heights(kCount);
  // Heights rise with the index from -7000 to about 7905.6, so the first is the minimum and the
  // last the maximum, the two values the range is checked against.
  for (unsigned i = 0; i < kCount; ++i) heights[i] = float(-7000 + 13.7 * i);
  for (unsigned bits : {1u, 7u, 16u, 32u}) {
    SCOPED_TRACE(bits);
    qm::vector<unsigned char> payload;
    ASSERT_TRUE(base::Eif::CompressTerrain(payload, heights.data(), bits));
    EXPECT_EQ(payload.size() % 4, 0u);
    // The samples are rounded up to whole 32-bit words: 1089 x 7 bits = 7623 bits take 239 words,
    // or 956 bytes, which makes 984 with the head.
    EXPECT_EQ(payload.size(), 28 + (size_t(kCount) * bits + 31) / 32 * 4);
    std::vector<float> grid(kCount);
    Range<double> range;
    ASSERT_TRUE(base::Eif::DecompressTerrain(range, grid.data(), payload.size(), payload.data()));
    EXPECT_EQ(range.min, heights.front());
    EXPECT_EQ(range.max, heights.back());
    double span = range.max - range.min;
    double tolerance = span / (std::ldexp(1.0, bits) - 1) / 2 + 1e-4 * span;
    for (unsigned i = 0; i < kCount; ++i)
      ASSERT_NEAR(range.min + (grid[i] + 1) / 2 * span, heights[i], tolerance) << i;
  }
}

TEST(TerrainEncoder, FlatGridsAndBadInput) {
  std::vector<float> flat(kCount, 1619.0f);
  qm::vector<unsigned char> payload;
  ASSERT_TRUE(base::Eif::CompressTerrain(payload, flat.data(), 16));
  ASSERT_EQ(payload.size(), 28u);
  float c, d;
  std::memcpy(&c, &payload[20], 4);
  std::memcpy(&d, &payload[24], 4);
  EXPECT_EQ(c, 1619.0f);
  EXPECT_EQ(d, 1619.0f);
  std::vector<float> grid(kCount);
  Range<double> range;
  ASSERT_TRUE(base::Eif::DecompressTerrain(range, grid.data(), payload.size(), payload.data()));
  EXPECT_EQ(range.min, 1619.0);
  EXPECT_FALSE(base::Eif::CompressTerrain(payload, flat.data(), 0));
  EXPECT_FALSE(base::Eif::CompressTerrain(payload, flat.data(), 33));
  // The other values are all equal and NaN fails every ordered comparison, so a plain minimum and
  // maximum scan could take this grid for a flat one. The encoder has to look for NaN itself.
  flat[500] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(base::Eif::CompressTerrain(payload, flat.data(), 16));
}

}  // namespace
