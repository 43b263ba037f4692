// The layer header parse: what a good file gives, and every way a file can
// be refused without reading past its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "quillmoor/layer/format/layer.header.h"

using namespace VectorLayer;

namespace {

// The explicit length keeps zero bytes inside the result, so the key checks below can see a stored
// terminator. A null view reads as an empty string.
qm::string Text(const core::static_buffer& b) { return b.data ? qm::string(reinterpret_cast<const char*>(b.data), b.length) : ""; }

// Two columns over three buffers: one key ends without its zero, one
// buffer is empty.
LayerHeaderContent TwoColumns() {
  LayerHeaderContent h;
  h.geometry_type = 3;
  h.reserved = 77;
  h.region = AABR<double>(-1, -0.5, 1, 0.5);
  // The length of 4 keeps the zero after "pop"; without it the literal would be cut there and
  // neither key would carry its own terminator.
  h.buffers = {qm::string("name"), qm::string(""), qm::string("pop\0", 4)};
  // A record holds the bits, then the buffer indices of key, value and extra, where -1 stands for
  // no buffer. The first column's value is thus the empty buffer 1.
  h.columns.push_back(HeaderColumnRecord{0, 0, 1, -1});
  h.columns.push_back(HeaderColumnRecord{1 | 4 << 1, 2, -1, 1});
  return h;
}

// The version is dropped here, so a test that checks it calls ParseLayerHeader directly.
HeaderParse Parse(const qm::string& bytes, LayerFileInfo& info, FormatError& error) {
  uint32_t version = 0;
  return ParseLayerHeader(bytes.data(), bytes.size(), info, error, version);
}

// Overwrites four bytes in host order with no bounds check: `at` + 4 must not exceed the size.
void PutU32(qm::string& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

}  // namespace

TEST(LayerHeader, GoodFileGivesCountsRegionBuffersAndKeys) {
  LayerFileInfo info;
  FormatError error;
  // The encoded bytes are a temporary that is gone after this statement, so the views read below
  // have to point into storage that info owns.
  ASSERT_EQ(Parse(EncodeLayerHeader(TwoColumns()), info, error), HeaderParse::kOk) << error.Text();
  EXPECT_EQ(info.geometry_type, 3u);
  EXPECT_EQ(info.column_count, 2u);
  EXPECT_EQ(info.buffer_count, 3u);
  EXPECT_EQ(info.reserved, 77u);
  EXPECT_EQ(info.region, AABR<double>(-1, -0.5, 1, 0.5));
  ASSERT_EQ(info.buffers.size(), 3u);
  // The unterminated buffer is stored one byte longer, ending in a zero.
  EXPECT_EQ(info.buffers[0].size(), 5u);
  EXPECT_EQ(info.buffers[0].back(), 0);
  EXPECT_TRUE(info.buffers[1].empty());
  EXPECT_EQ(info.buffers[2].size(), 4u);
  EXPECT_EQ(Text(info.columns[0].key), qm::string("name\0", 5));
  EXPECT_EQ(info.columns[0].value.length, 0u);
  EXPECT_EQ(info.columns[1].bits, 9u);
  EXPECT_EQ(Text(info.columns[1].extra), "");
  EXPECT_EQ(info.keys.size(), 2u);
  // Lookup takes the key without its terminator, whether the file stored one ("pop") or the parse
  // added it ("name").
  EXPECT_EQ(info.keys.at("name"), 0u);
  EXPECT_EQ(info.keys.at("pop"), 1u);
}

TEST(LayerHeader, LaterColumnOfOneKeyWinsTheKeyAndBothAreListed) {
  LayerHeaderContent h;
  h.region = AABR<double>(0, 0, 1, 1);
  h.AddNumColumn("k", 1.0);
  h.AddNumColumn("k", 2.0);
  LayerFileInfo info;
  FormatError error;
  ASSERT_EQ(Parse(EncodeLayerHeader(h), info, error), HeaderParse::kOk) << error.Text();
  ASSERT_EQ(info.columns.size(), 2u);
  EXPECT_EQ(info.keys.at("k"), 1u);
  double v;
  // The double's last byte is not zero: stored with a zero after it.
  ASSERT_EQ(info.columns[1].value.length, 9u);
  std::memcpy(&v, info.columns[1].value.data, 8);
  EXPECT_EQ(v, 2.0);
}

TEST(LayerHeader, BadMagicAndVersionAreToldApartAndChangeNothing) {
  LayerFileInfo info;
  // Differs from the 3 in the encoded header, so a refused parse that still wrote its fields would
  // show at the end.
  info.geometry_type = 2;
  FormatError error;
  qm::string bytes = EncodeLayerHeader(TwoColumns());
  qm::string magic = bytes;
  magic[3] = 'X';
  EXPECT_EQ(Parse(magic, info, error), HeaderParse::kBadMagic);
  qm::string old = bytes;
  PutU32(old, 4, 16);
  uint32_t version = 0;
  EXPECT_EQ(ParseLayerHeader(old.data(), old.size(), info, error, version), HeaderParse::kBadVersion);
  EXPECT_EQ(version, 16u);
  EXPECT_EQ(info.geometry_type, 2u);
}

TEST(LayerHeader, LyingFilesAreRefusedNamingOffsetExpectedAndFound) {
  // The lengths 4, 0 and 4 put the data at 88 + 12 = 100 and the end at 108. The lengths must add
  // up to exactly the 8 bytes left, so both 1000 and 0 are refused at 100. A buffer count of
  // 0x40000000 times 4 bytes is 2^32, which would wrap to 0 in 32-bit arithmetic and pass a size
  // check.
  const qm::string good = EncodeLayerHeader(TwoColumns());
  // Column records start at 56; buffer lengths at 56 + 32 = 88.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    uint64_t offset;
  } cases[] = {
      {"column count past the bytes", 12, 1000, 56},
      {"buffer count past the bytes", 16, 0x40000000, 88},
      {"buffer length past the bytes", 88, 1000, 100},
      {"buffer lengths short of the bytes", 88, 0, 100},
      {"key index beyond the buffers", 60, 3, 60},
      {"value index below -1", 80, uint32_t(-2), 80},
  };
  for (const Case& c : cases) {
    qm::string bytes = good;
    PutU32(bytes, c.at, c.value);
    LayerFileInfo info;
    FormatError error;
    EXPECT_EQ(Parse(bytes, info, error), HeaderParse::kCorrupt) << c.what;
    EXPECT_EQ(error.offset, c.offset) << c.what << ": " << error.Text();
    EXPECT_FALSE(error.expected.empty() || error.found.empty()) << c.what;
    EXPECT_TRUE(info.columns.empty()) << c.what;
  }
  qm::string nan = good;
  double bad = std::numeric_limits<double>::quiet_NaN();
  // Byte 40 lies in the region, ahead of the column records at 56.
  std::memcpy(&nan[40], &bad, 8);
  LayerFileInfo info;
  FormatError error;
  EXPECT_EQ(Parse(nan, info, error), HeaderParse::kCorrupt);
  EXPECT_EQ(error.offset, 40u);
}

TEST(LayerHeader, EveryTruncationIsRefused) {
  const qm::string good = EncodeLayerHeader(TwoColumns());
  // Starts at 0 bytes, so input too short to hold the magic must give kCorrupt, not kBadMagic. The
  // longest cut, 107 bytes, lacks only the last byte of buffer data.
  for (size_t n = 0; n < good.size(); ++n) {
    LayerFileInfo info;
    FormatError error;
    EXPECT_EQ(Parse(good.substr(0, n), info, error), HeaderParse::kCorrupt) << n << " bytes";
  }
}
