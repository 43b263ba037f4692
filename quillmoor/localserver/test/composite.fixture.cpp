/*
 * Makes flat-coloured tiles, places them in a server's disk cache and turns what the server
 * delivers back into colours. The coverage shapefile has to be written before the server is made,
 * because the server loads it during its creation. Source tiles go under the paths that the node
 * code computes. A request's outcome lands in a Delivered, which the processor fills and the pump
 * loop watches. Its bytes are then read pixel by pixel when raw, or decoded as a whole.
 */
#include "quillmoor/localserver/test/composite.fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "framework/image/image.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/node/node.h"

namespace comptest {

namespace {

// Least significant byte first whatever the host's order: 256 becomes the bytes 0, 1, 0, 0.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string EifHeader(unsigned format, bool terminal) {
  base::Eif::Header h;
  h.Set(format, terminal, false);
  return std::string(reinterpret_cast<const char*>(h.m_bytes), sizeof h.m_bytes);
}

// Seven 32-bit fields make 28 bytes; PixelOf's fixed offset depends on that length.
std::string Description(const image::ImageInfo& i) {
  return Le32(i.width) + Le32(i.height) + Le32(i.depth) + Le32(i.channels) + Le32(i.alignment) + Le32(i.type) +
         Le32(i.special);
}

// `channels` must be 1, 3 or 4. One channel keeps only red, and a fourth is filled with opaque
// alpha.
std::vector<unsigned char> Flat(Rgb c, unsigned channels, unsigned w, unsigned h) {
  std::vector<unsigned char> p(size_t{w} * h * channels);
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    if (channels == 1) {
      p[i] = c.r;
      continue;
    }
    p[i * channels] = c.r;
    p[i * channels + 1] = c.g;
    p[i * channels + 2] = c.b;
    if (channels == 4) p[i * 4 + 3] = 255;
  }
  return p;
}

}  // namespace

// With x0 < x1 and y0 < y1 the corners run clockwise, the direction shapefiles use for outer
// rings. The first corner is not repeated at the end.
Map Rect(const std::string& name, double x0, double y0, double x1, double y1) {
  return Map{name, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
}

bool WriteCover(const std::string& folder, const std::vector<Map>& maps) {
  const std::string python = test::RequirePython("shapefile");
  if (python.empty()) return false;
  std::ostringstream command;
  // 17 significant digits carry a double through text unchanged; the default six would turn
  // 12.3456789 into 12.3457.
  command.precision(17);
  command << python << " " QM_SERVER_TEST_DIR "/composite.fixtures.py cover " << folder;
  for (const Map& m : maps) {
    // Rect("m", 0, 0, 1, 2) becomes 'm=1=0,0 0,2 1,2 1,0'. The quotes keep the spaces within one
    // shell argument, so a name must not hold a single quote.
    command << " '" << m.name << "=1=";
    for (size_t i = 0; i < m.ring.size(); ++i) command << (i ? " " : "") << m.ring[i].first << "," << m.ring[i].second;
    command << "'";
  }
  const int status = std::system(command.str().c_str());
  EXPECT_EQ(0, status) << command.str();
  return status == 0;
}

std::string RawTile(Rgb colour, bool terminal, unsigned w, unsigned h) {
  std::vector<unsigned char> p = Flat(colour, 3, w, h);
  return EifHeader(base::Eif::kRaw, terminal) + Description(image::ImageInfo(w, h, 1, 3, 1, 1, 0)) +
         std::string(p.begin(), p.end());
}

std::string JpegTile(Rgb colour, unsigned channels, unsigned w, unsigned h) {
  std::vector<unsigned char> p = Flat(colour, channels, w, h);
  // The compressed length is unknown beforehand, and a tiny tile can outgrow its pixels through
  // JPEG's own tables; the spare room covers that, and only the `n` bytes written are kept.
  std::vector<unsigned char> out(p.size() + 4096);
  unsigned n = image::compress_jpeg(out.data(), p.data(), w, h, channels, 0, false, 95);
  EXPECT_GT(n, 0u);
  return EifHeader(base::Eif::kJpeg, true) + std::string(out.begin(), out.begin() + n);
}

std::string Dxt1Tile(Rgb colour, unsigned w, unsigned h) {
  std::vector<unsigned char> p = Flat(colour, 3, w, h);
  // DXT1 packs each 4 x 4 block into 8 bytes, so 256 x 256 pixels need 64 * 64 * 8 = 32768 bytes.
  image::ImageInfo blocks(w, h, 1, 3, 1, image::ImageInfo::kCompressed, image::ImageInfo::kDxt1);
  std::vector<unsigned char> out(static_cast<size_t>(blocks.GetDataSize()));
  EXPECT_TRUE(
      image::compress_nvtt(out.data(), out.size(), p.data(), p.size(), w, h, false, 3, image::ImageInfo::kDxt1, 1));
  return EifHeader(base::Eif::kDxt1, true) + Description(blocks) + std::string(out.begin(), out.end());
}

std::string CachedTilePath(const std::string& cache, const std::string& stack, unsigned format, uint64_t uid,
                           unsigned level) {
  return cache + "/" + base::Node::compute_path(stack.c_str(), format, uid, level) + ".eif";
}

void StoreTile(const std::string& cache, const std::string& stack, unsigned format, uint64_t uid, unsigned level,
               const std::string& payload, unsigned child_mask) {
  const std::string path = CachedTilePath(cache, stack, format, uid, level);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  TileHeader header;
  header.SetChildMask(child_mask);
  header.SetVersion(1);
  // The cache file is six tile header bytes followed directly by the payload.
  filetest::WriteFile(path, std::string(reinterpret_cast<const char*>(header.m_bytes), 6) + payload);
}

// Copies the bytes so that the test can inspect them after the call; a second call overwrites them
// but shows in the count.
void KeepingProcessor::PostProcess(const TileHeader& header, const void* data, unsigned size) {
  ++m_out->post;
  m_out->header = header;
  m_out->bytes.assign(static_cast<const char*>(data), size);
}

void KeepingProcessor::Complete(unsigned result) {
  ++m_out->complete;
  m_out->result = result;
}

// Rows are taken as 256 pixels wide: x = 2, y = 1 reads at 56 + 258 * 3 = 830. A tile too short
// for that yields the marker colour 1, 2, 3 instead of a read past its end.
Rgb PixelOf(const std::string& raw, unsigned x, unsigned y) {
  const size_t at = 56 + (size_t{y} * 256 + x) * 3;
  if (raw.size() < at + 3) return Rgb{1, 2, 3};
  return Rgb{static_cast<unsigned char>(raw[at]), static_cast<unsigned char>(raw[at + 1]),
             static_cast<unsigned char>(raw[at + 2])};
}

// Alpha is dropped, and `width` is written only on success.
std::vector<Rgb> Decode(const std::string& payload, unsigned* width) {
  image::Image img;
  base::Eif::Header h;
  if (!base::Eif::LoadImagery(img, h, payload.data(), payload.size())) return {};
  img.Decompress();
  const image::ImageInfo& i = img.GetImageInfo();
  if (i.type != image::ImageInfo::kU8 || (i.channels != 3 && i.channels != 4)) return {};
  if (width) *width = i.width;
  std::vector<Rgb> out;
  const unsigned char* p = static_cast<const unsigned char*>(img.GetData());
  for (size_t k = 0; k < size_t{i.width} * i.height; ++k, p += i.channels) out.push_back(Rgb{p[0], p[1], p[2]});
  return out;
}

server::LocalServer* MakeCompositeServer(const std::string& cache, const std::string& folder,
                                         const std::map<std::string, std::string>& more) {
  std::map<std::string, std::string> config = {{"load_priority", "none"},
                                               {"post_priority", "none"},
                                               {"net_priority", "none"},
                                               {"network_disable", "true"},
                                               {"imagery_format", "raw"},
                                               {"local_cache", cache}};
  // Entries in `more` win over the defaults above, such as another imagery_format.
  for (const auto& kv : more) config[kv.first] = kv.second;
  server::LocalServer* s = servertest::StartTileServer(config);
  // The test's map replaces the one of the start.
  if (!s->GetClientmap().Load(folder + "/cover")) ADD_FAILURE() << "the coverage shapefile did not load";
  return s;
}

void DestroyServer(server::LocalServer* s) { servertest::DestroyTileServer(s); }

// `complete` is a running count, so a Delivered left over from an earlier request ends the wait at
// once; use a fresh one each time.
bool PumpUntilComplete(server::LocalServer* s, const Delivered& d) {
  return servertest::PumpUntil(s, [&d] { return d.complete > 0; });
}

}  // namespace comptest
