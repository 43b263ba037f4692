#pragma once
// What the compositor tests share: a coverage shapefile written by pyshp,
// source tiles stored in the disk cache as a tile server would have sent
// them, an inline server without network, and a processor that keeps the
// tile it is handed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/generic/math/aabr.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/localserver/localserver.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace comptest {

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A map of the coverage shapefile: name, resolution and one ring (degrees).
struct Map {
  std::string name;
  std::vector<std::pair<double, double> > ring;
};
// A rectangle in degrees.
Map Rect(const std::string& name, double x0, double y0, double x1, double y1);
// Writes `folder`/cover with pyshp; false (the test failed, naming the peer)
// when pyshp is missing.
bool WriteCover(const std::string& folder, const std::vector<Map>& maps);

// EIF payloads (header included) of w x h flat-coloured pixels.
std::string RawTile(Rgb colour, bool terminal = true, unsigned w = 256, unsigned h = 256);
std::string JpegTile(Rgb colour, unsigned channels = 3, unsigned w = 256, unsigned h = 256);
std::string Dxt1Tile(Rgb colour, unsigned w = 256, unsigned h = 256);
// Stores a payload as the cache file of `stack` (map names joined with ","),
// with `child_mask` in its tile header.
void StoreTile(const std::string& cache, const std::string& stack, unsigned format, uint64_t uid, unsigned level,
               const std::string& payload, unsigned child_mask = 0);
std::string CachedTilePath(const std::string& cache, const std::string& stack, unsigned format, uint64_t uid,
                           unsigned level);

// What one composite delivered.
struct Delivered {
  int post = 0, complete = 0;
  unsigned result = 0;
  TileHeader header;
  std::string bytes;  // EIF header, description, pixels
};
class KeepingProcessor : public IPostProcessor {
 public:
  explicit KeepingProcessor(Delivered* out) : m_out(out) {}
  void PostProcess(const TileHeader& header, const void* data, unsigned size) override;
  void Complete(unsigned result) override;
  Delivered* m_out;
};

// The pixel at column x, row y of a raw tile (EIF header and description first).
Rgb PixelOf(const std::string& raw, unsigned x, unsigned y);
// Decodes an EIF payload (any format) to w x h RGB, or an empty vector.
std::vector<Rgb> Decode(const std::string& payload, unsigned* width = nullptr);

// An inline server (no threads, no network) over `cache`, its coverage map
// loaded from `folder`/cover.
server::LocalServer* MakeCompositeServer(const std::string& cache, const std::string& folder,
                                         const std::map<std::string, std::string>& more = {});
void DestroyServer(server::LocalServer* s);
// Pumps until `d` completes.
bool PumpUntilComplete(server::LocalServer* s, const Delivered& d);

}  // namespace comptest
