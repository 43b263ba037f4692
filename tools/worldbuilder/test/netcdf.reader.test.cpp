// The netCDF reader on a small grid file (the fuzz seed, checked with ncdump
// when it was made): values of every type, and files that lie about their
// counts, lengths, types and offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/worldbuilder/netcdf.reader.h"

namespace {

std::vector<unsigned char> Seed() {
  std::ifstream in(std::string(QM_WORLD_DIR) + "/fuzz/seeds/netcdf_reader/grid.cdf", std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutBigEndian(std::vector<unsigned char>& bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(v >> (24 - 8 * i));
}

TEST(NetCdf, ReadsDimensionsVariablesAndBigEndianValues) {
  std::vector<unsigned char> bytes = Seed();
  ASSERT_FALSE(bytes.empty());
  world::NetCdf file;
  ASSERT_TRUE(file.Parse(bytes.data(), bytes.size())) << file.GetError();
  ASSERT_EQ(file.GetDimensions().size(), 2u);
  EXPECT_EQ(file.GetDimensions()[0].name, "X");
  EXPECT_EQ(file.GetDimensions()[1].length, 3u);
  const world::NetCdf::Variable* rose = file.Find("ROSE");
  ASSERT_NE(rose, nullptr);
  EXPECT_EQ(rose->dimensions, (std::vector<unsigned>{1, 0}));
  EXPECT_EQ(rose->type, 5u);
  std::vector<double> v;
  ASSERT_TRUE(file.Read(*rose, v));
  ASSERT_EQ(v.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], i - 6);
  ASSERT_TRUE(file.Read(*file.Find("X"), v));
  EXPECT_EQ(v, (std::vector<double>{20, 110, 200, 290}));
  EXPECT_EQ(file.Find("Z"), nullptr);
}

TEST(NetCdf, EveryCutOfTheFileFailsWithAMessage) {
  std::vector<unsigned char> bytes = Seed();
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A private copy, so that the sanitizer sees any read past the cut.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + n);
    world::NetCdf file;
    EXPECT_FALSE(file.Parse(cut.data(), cut.size())) << n;
    EXPECT_NE(file.GetError().find("offset "), std::string::npos) << n;
  }
}

TEST(NetCdf, LyingFieldsAreNamedWithTheirOffset) {
  // Offsets in the seed: the version at 3, the dimension count at 12, X's
  // name length at 16 and its length at 24; ROSE's second dimension id at
  // 168, its type at 180, its begin offset at 188.
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;  // big-endian at offset (the version is one byte)
    const char* message;
  } cases[] = {
      {"format version", 3, 5, "offset 3: version 5 (expected 1 or 2"},
      {"dimension count", 12, 0x40000000, "offset 12: dimension count 1073741824 larger than the header"},
      {"name length", 16, 0xFFFFFFF0, "offset 16: name length 4294967280"},
      {"dimension id", 168, 7, "offset 168: variable ROSE dimension id 7 (expected below 2)"},
      {"variable type", 180, 0, "offset 180: variable ROSE type 0 (expected 1 to 6)"},
      {"data offset", 188, 0xFFFFFF00, "offset 188: variable ROSE data at 4294967040, 48 bytes"},
      {"dimension length", 24, 0x10000000, "variable X larger than the file"},
      {"record dimension", 24, 0, "offset 24: dimension X is the record dimension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes = Seed();
    if (c.offset == 3)
      bytes[3] = uint8_t(c.value);
    else
      PutBigEndian(bytes, c.offset, c.value);
    world::NetCdf file;
    EXPECT_FALSE(file.Parse(bytes.data(), bytes.size()));
    EXPECT_NE(file.GetError().find(c.message), std::string::npos) << file.GetError();
  }
}

}  // namespace
