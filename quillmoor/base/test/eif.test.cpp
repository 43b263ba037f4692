// The tile header, EIF headers and the imagery reader. JPEG payloads were
// written by cjpeg (fixtures/make.fixtures.sh); the reference pixels come
// from djpeg at test time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "framework/image/image.h"
#include "interfaces/tile.header.h"
#include "quillmoor/base/imagery/eif.h"

namespace {

using base::Eif::Header;
typedef std::vector<unsigned char> Bytes;

std::string Fixture(const std::string& name) { return std::string(QM_BASE_FIXTURES) + "/" + name; }

// Wraps any payload, however malformed, in a valid header with neither flag set, so a refusal
// comes from the format or the payload unless a test then alters the header.
Bytes Tile(unsigned format, const Bytes& payload) {
  Header h;
  h.Set(format, false, false);
  // Sized once: GCC 12 at -O2 takes the reallocation of a range insert here
  // for a copy past the header's bytes (a false -Warray-bounds).
  Bytes t(sizeof h.m_bytes + payload.size());
  std::memcpy(t.data(), h.m_bytes, sizeof h.m_bytes);
  std::copy(payload.begin(), payload.end(), t.begin() + sizeof h.m_bytes);
  return t;
}

// Lowest byte first whatever the host's order: 0x12345678 goes out as 78 56 34 12.
void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

TEST(TileHeader, ChildMaskAndVersion) {
  TileHeader t;
  // The child mask is the low nibble of byte 0, and the version fills bytes 2 to 5, lowest byte
  // first.
  const unsigned char wire[6] = {0xA5, 0x7E, 0x78, 0x56, 0x34, 0x12};
  std::memcpy(&t, wire, 6);
  EXPECT_EQ(t.GetChildMask(), 5u);
  EXPECT_EQ(t.GetVersion(), 0x12345678u);
  // Only the low four bits are taken: 0xF3 stores 3, and the 0xA in the upper half of the byte
  // stays.
  t.SetChildMask(0xF3);
  t.SetVersion(7);
  const unsigned char after[6] = {0xA3, 0x7E, 7, 0, 0, 0};  // the other bits carried
  EXPECT_EQ(std::memcmp(&t, after, 6), 0);
}

TEST(EifHeader, ByteLayout) {
  Header h;
  // A header that was never set is all 0xFF and fails Verify; later tests use this to see that a
  // refused tile left the header alone.
  EXPECT_FALSE(h.Verify());
  for (unsigned char b : h.m_bytes) EXPECT_EQ(b, 0xFF);
  h.Set(3, true, false);
  // Byte 24 is the format and byte 25 the flags: 0x02 for terminal, 0x08 for incomplete. Verify
  // checks byte 6 as well as the magic, so a 2 there is refused below.
  const unsigned char expected[28] = {'Q', 'M', '_', 'I', 'M', 'G', 3, 5, 0, 0, 0, 0,    0, 0,
                                      0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 3, 0x02, 0, 0};
  EXPECT_EQ(std::memcmp(h.m_bytes, expected, 28), 0);
  EXPECT_TRUE(h.Verify());
  h.Set(4, false, true);
  EXPECT_EQ(h.m_bytes[25], 0x08);
  h.m_bytes[6] = 2;
  EXPECT_FALSE(h.Verify());
}

// The one-byte description keeps the format in bits 0 to 3, terminal in bit 4 and incomplete in
// bit 5, so format 3 with terminal set is 0x13.
TEST(EifHeader, TileDescriptionRoundTrip) {
  struct Case {
    unsigned format;
    bool terminal, incomplete;
    uint8_t info;
  } cases[] = {{0, false, false, 0x00},
               {3, true, false, 0x13},
               {4, false, true, 0x24},
               {7, true, true, 0x37},
               {1, false, false, 0x01}};
  for (const Case& c : cases) {
    Header h;
    h.Set(c.format, c.terminal, c.incomplete);
    // Set beforehand to show that EifToImageInfo replaces only the bits it owns: 0xC0 and 0x13
    // give 0xD3.
    uint8_t info = 0xC0;  // bits 6-7 belong to the description
    base::EifToImageInfo(info, h);
    EXPECT_EQ(info, 0xC0 | c.info);
    Header back;
    // A new header is all 0xFF, so ImageInfoToEif has to write every byte, magic included, and
    // keep bits 6 and 7 out of the format and flags.
    base::ImageInfoToEif(back, info);
    EXPECT_EQ(std::memcmp(back.m_bytes, h.m_bytes, 28), 0);
  }
}

// Names are matched by case, so "JPEG" counts as unknown; an unknown, empty or null name gives
// format 0. Both "jpg" and "jpeg" give 3, but 3 is named "jpeg" on the way back.
TEST(EifHeader, FormatNames) {
  struct Case {
    const char* name;
    unsigned format;
  } cases[] = {{"jpg", 3}, {"jpeg", 3}, {"JPEG", 0}, {"terrain", 4}, {"raw", 1}, {"dxt1", 2},
               {"png", 5}, {"pvr2", 6}, {"pvr4", 7}, {"none", 0},    {"", 0},    {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(base::Eif::GetFormat(c.name), c.format) << (c.name ? c.name : "null");
  EXPECT_STREQ(base::Eif::GetFormatString(3), "jpeg");
  EXPECT_STREQ(base::Eif::GetFormatString(4), "terrain");
  EXPECT_STREQ(base::Eif::GetFormatString(0), "none");
  EXPECT_STREQ(base::Eif::GetFormatString(8), "none");
  EXPECT_STREQ(base::Eif::GetFormatString(99), "none");
}

// A raw tile: the seven description fields, then the pixels.
Bytes RawTile(const image::ImageInfo& info, const Bytes& pixels) {
  // The fields go out in this order and unchecked, so a test can describe pixels that are not
  // there. They take 28 bytes after the 28-byte header, which puts the first pixel at byte 56 of
  // the tile.
  Bytes p;
  for (uint32_t v : {info.width, info.height, info.depth, info.channels, info.alignment, info.type, info.special})
    PutU32(p, v);
  p.insert(p.end(), pixels.begin(), pixels.end());
  return Tile(base::Eif::kRaw, p);
}

// Both imagery readers: the copying one and the one that leaves a raw
// tile's pixels where they are.
typedef bool (*ImageryReader)(image::Image&, Header&, const void*, size_t);
const struct {
  const char* name;
  ImageryReader read;
} kReaders[] = {{"copying", base::Eif::LoadImagery}, {"in place", base::Eif::LoadImageryInPlace}};

TEST(EifImagery, RawTile) {
  image::ImageInfo info(4, 2, 1, 3, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb);
  Bytes pixels(24);
  // The highest value is 23 * 7 = 161, so no two bytes are alike and a shifted or reordered copy
  // would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  Bytes tile = RawTile(info, pixels);
  for (const auto& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    image::Image img;
    Header h;
    ASSERT_TRUE(reader.read(img, h, tile.data(), tile.size()));
    EXPECT_EQ(img.GetImageInfo(), info);
    EXPECT_EQ(std::memcmp(img.GetData(), pixels.data(), 24), 0);
    EXPECT_EQ(h.GetFormat(), 1u);
    // The copy owns its pixels; in place they are the tile's own bytes.
    const bool in_place = reader.read == base::Eif::LoadImageryInPlace;
    EXPECT_EQ(img.OwnsData(), !in_place);
    // An image read in place points into the tile, so the tile has to outlive it; here it is
    // declared outside the loop.
    EXPECT_EQ(img.GetData() == tile.data() + 56, in_place);
    // One byte short of the pixels.
    Bytes shorter(tile.begin(), tile.end() - 1);
    image::Image none;
    EXPECT_FALSE(reader.read(none, h, shorter.data(), shorter.size()));
    EXPECT_TRUE(none.Empty());
  }
}

// Most rows spoil one field of a small, plausible image. A height of 0xFFFFFFFF at 2 x 3 bytes a
// row needs more than 32 bits for its size, so the fields have to be held to their limits before a
// size is worked out from them.
TEST(EifImagery, LyingDescriptionsAreRefusedBeforeAnyAllocation) {
  typedef image::ImageInfo I;
  struct Case {
    const char* name;
    I info;
  } cases[] = {
      {"zero width", I(0, 2, 1, 3, 1, I::kU8, I::kRgb)},
      {"huge width", I(5000, 2, 1, 3, 1, I::kU8, I::kRgb)},
      {"huge height", I(2, 0xFFFFFFFFu, 1, 3, 1, I::kU8, I::kRgb)},
      {"no channels", I(2, 2, 1, 0, 1, I::kU8, I::kRgb)},
      {"five channels", I(2, 2, 1, 5, 1, I::kU8, I::kRgb)},
      {"alignment 3", I(2, 2, 1, 3, 3, I::kU8, I::kRgb)},
      {"alignment 0", I(2, 2, 1, 3, 0, I::kU8, I::kRgb)},
      {"unknown type", I(2, 2, 1, 3, 1, 10, I::kRgb)},
      {"type none", I(2, 2, 1, 3, 1, I::kNone, I::kRgb)},
      {"unknown special", I(2, 2, 1, 3, 1, I::kU8, 8)},
      {"many slices", I(2, 2, 0xFFFFFFFFu, 3, 1, I::kU8, I::kRgb)},
      {"no slices", I(2, 2, 0, 3, 1, I::kU8, I::kRgb)},
  };
  for (const auto& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
      filetest::CaptureLog();
      // 64 bytes are more than the 12 that a 2 x 2 image with three one-byte channels needs, so a
      // case like "alignment 3" is not refused merely for want of pixels.
      Bytes tile = RawTile(c.info, Bytes(64, 1));
      image::Image img;
      Header h;
      EXPECT_FALSE(reader.read(img, h, tile.data(), tile.size()));
      EXPECT_TRUE(img.Empty());
      EXPECT_TRUE(filetest::LoggedContaining("Imagery tile: bad"));
    }
  }
  // A description cut short.
  Bytes cut = Tile(base::Eif::kDxt1, Bytes(27, 1));
  image::Image img;
  Header h;
  // Seven fields of four bytes make 28; this payload has 27, so the last field cannot be read
  // whole.
  EXPECT_FALSE(base::Eif::LoadImagery(img, h, cut.data(), cut.size()));
}

TEST(EifImagery, BadHeadersAndFormats) {
  Bytes jpeg = Tile(base::Eif::kJpeg, Bytes(10, 0));
  struct Case {
    const char* name;
    Bytes tile;
  } cases[] = {
      {"empty", {}},
      {"27 bytes", Bytes(jpeg.begin(), jpeg.begin() + 27)},
      {"magic",
       [&] {
         Bytes b = jpeg;
         b[2] = 'X';
         return b;
       }()},
      {"version",
       [&] {
         Bytes b = jpeg;
         b[6] = 4;
         return b;
       }()},
  };
  for (const auto& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
      image::Image img;
      Header h;
      // data() of an empty vector may be null, so a reader has to look at the size before it
      // touches the bytes.
      EXPECT_FALSE(reader.read(img, h, c.tile.data(), c.tile.size()));
      EXPECT_FALSE(h.Verify());  // untouched
      EXPECT_TRUE(img.Empty());
    }
  }
  // 4 is terrain, which has its own loader in LoadTerrain. 0, 8 and 15 have no name of their own,
  // so their message begins with "none".
  for (unsigned format : {0u, 4u, 8u, 15u}) {
    filetest::CaptureLog();
    Bytes tile = Tile(format, Bytes(16, 0));
    image::Image img;
    Header h;
    EXPECT_FALSE(base::Eif::LoadImagery(img, h, tile.data(), tile.size()));
    std::string expected = std::string(base::Eif::GetFormatString(format)) + " is not a valid imagery data format!\n";
    bool found = false;
    for (const filetest::LogLine& l : filetest::Logged()) found |= l.src == "eif" && l.msg == expected;
    EXPECT_TRUE(found) << expected;
  }
  // No PNG decoder: a PNG tile never loads.
  Bytes png = Tile(base::Eif::kPng, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  image::Image img;
  Header h;
  EXPECT_FALSE(base::Eif::LoadImagery(img, h, png.data(), png.size()));
  // True even for no tile at all, so a pass here does not promise that LoadImagery will take the
  // tile.
  EXPECT_TRUE(base::Eif::VerifyImagery(nullptr, 0));
}

Bytes ReadAll(const std::string& path) {
  std::string s = filetest::ReadFile(path);
  return Bytes(s.begin(), s.end());
}

TEST(EifImagery, JpegTileKeepsTheSouthRowFirst) {
  std::string djpeg = test::RequirePeer("djpeg");
  ASSERT_FALSE(djpeg.empty());
  Bytes jpeg = ReadAll(Fixture("tile.south-first.jpg"));
  ASSERT_FALSE(jpeg.empty());
  Bytes tile = Tile(base::Eif::kJpeg, jpeg);
  // A JPEG tile read "in place" is decoded as any other.
  image::Image decoded;
  Header h;
  ASSERT_TRUE(base::Eif::LoadImageryInPlace(decoded, h, tile.data(), tile.size()));
  EXPECT_TRUE(decoded.OwnsData());
  image::Image img;
  ASSERT_TRUE(base::Eif::LoadImagery(img, h, tile.data(), tile.size()));
  ASSERT_EQ(decoded.GetImageInfo(), img.GetImageInfo());
  EXPECT_EQ(std::memcmp(decoded.GetData(), img.GetData(), img.GetImageInfo().GetDataSize()), 0);
  const image::ImageInfo& info = img.GetImageInfo();
  ASSERT_EQ(info.width, 256u);
  ASSERT_EQ(info.height, 256u);
  ASSERT_EQ(info.channels, 3u);
  // Row 0 is the first scanline: the red south edge; the last row is blue.
  const unsigned char* south = img.Map(0);
  const unsigned char* north = img.Map(255);
  // JPEG is lossy, so solid red and blue come back near 255 and 0 rather than exactly there.
  EXPECT_GT(south[0], 240);
  EXPECT_LT(south[2], 15);
  EXPECT_LT(north[0], 15);
  EXPECT_GT(north[2], 240);

  // Every pixel as djpeg decodes the same stream.
  filetest::TempDir dir;
  std::string cmd = djpeg + " -ppm '" + Fixture("tile.south-first.jpg") + "' > '" + (dir / "ref.ppm") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string ppm = filetest::ReadFile(dir / "ref.ppm");
  const std::string head = "P6\n256 256\n255\n";
  // Matching the 15-byte head exactly fixes where the pixels start; the whole file must then be 15
  // + 196608 = 196623 bytes.
  ASSERT_EQ(ppm.compare(0, head.size(), head), 0);
  ASSERT_EQ(ppm.size(), head.size() + 256 * 256 * 3);
  // A row is 256 x 3 = 768 bytes. Going through Map for each row leaves the image free to space
  // its rows differently from the packed PPM, and a mismatch names its row.
  for (unsigned row = 0; row < 256; ++row)
    ASSERT_EQ(std::memcmp(img.Map(row), ppm.data() + head.size() + row * 768, 768), 0) << row;
}

TEST(EifImagery, BrokenJpegIsRefused) {
  Bytes jpeg = ReadAll(Fixture("small.grey.jpg"));
  ASSERT_FALSE(jpeg.empty());
  // Two bytes hold only the marker that opens a JPEG stream, so there is no frame to decode.
  for (size_t cut : {size_t(2), jpeg.size() / 3}) {
    Bytes tile = Tile(base::Eif::kJpeg, Bytes(jpeg.begin(), jpeg.begin() + cut));
    image::Image img;
    Header h;
    bool ok = base::Eif::LoadImagery(img, h, tile.data(), tile.size());
    // A stream cut in its header fails; one cut in its scans may keep the
    // rows it has. Either way nothing is read past the tile (ASan).
    if (cut == 2) {
      EXPECT_FALSE(ok);
    }
  }
}

// A JPEG tile is held to the raw tiles' 4096 x 4096; a local image of the
// same stream is not.
TEST(EifImagery, JpegTileWiderThanAnyTileIsRefused) {
  for (unsigned width : {4096u, 4097u}) {
    std::vector<unsigned char> pixels(size_t{width} * 8 * 3, 0x80);
    // A flat grey strip compresses far below its raw size, so a buffer of that size is enough; the
    // vector is then cut back to the length compress_jpeg returns.
    Bytes jpeg(pixels.size());
    unsigned length = image::compress_jpeg(jpeg.data(), pixels.data(), width, 8, 3, 0, false, 50);
    ASSERT_GT(length, 0u);
    jpeg.resize(length);
    Bytes tile = Tile(base::Eif::kJpeg, jpeg);
    filetest::CaptureLog();
    image::Image img;
    Header h;
    EXPECT_EQ(base::Eif::LoadImagery(img, h, tile.data(), tile.size()), width <= 4096) << width;
    if (width > 4096) {
      EXPECT_TRUE(filetest::LoggedContaining("JPEG: expected at most 4096x4096 pixels, found 4097x8"));
    }
    image::Image local;
    // The same bytes load at both widths when given to the image directly, so the limit belongs to
    // the tile reader and not to the decoder.
    EXPECT_TRUE(local.LoadJPG(jpeg.data(), unsigned(jpeg.size()))) << width;
  }
}

}  // namespace
