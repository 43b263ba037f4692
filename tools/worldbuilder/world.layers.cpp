/*
 * Turns two shapefiles and a time-zone table into four encoded vector layers, each a header and
 * one root tile. MakeWorldLayers runs three makers in turn, which append the borders and
 * countries, then the places, then the zones; the first failure ends the chain. Each maker reads
 * its source in degrees, converts the points to radians, pairs every geometry with a record and
 * hands the items to Encode. Encode sorts them by rank, encodes them and decodes the result again
 * as a check.
 */
#include "tools/worldbuilder/world.layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "framework/core/shape/shapefile.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/format/layer.header.h"
#include "quillmoor/layer/format/node.tile.encoder.h"
#include "quillmoor/layer/format/node.tile.h"
#include "tools/worldbuilder/overlay.painter.h"
#include "tools/worldbuilder/source.file.h"
#include "tools/worldbuilder/zone.table.h"

namespace world {

namespace {

using Points = std::vector<Vector2<double>>;

// The layer numbers of the ids' first word.
constexpr uint32_t kCountriesNumber = 1, kCapitalsNumber = 2, kZonesNumber = 3;

bool Fail(const std::string& message) {
  std::fprintf(stderr, "world: %s\n", message.c_str());
  return false;
}

// A Latin-1 byte equals its code point, so two UTF-8 bytes are enough for the upper half: 0xE9
// becomes 0xC3 0xA9. ASCII passes unchanged.
std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The first word goes in low byte first and the other bytes stay zero: layer 2, record 0 gives
// 131073, stored as 01 00 02 00. Records must stay below 65535, or the id would run into the next
// layer's range.
QMID FeatureId(uint32_t layer_number, size_t record) {
  QMID id{};
  const uint32_t word = layer_number * 65536u + uint32_t(record) + 1;
  for (int i = 0; i < 4; ++i) id.bytes[i] = uint8_t(word >> (8 * i));
  return id;
}

Vector2<double> Radians(const Vector2<double>& degrees) {
  return Vector2<double>(degrees.x * M_PI / 180.0, degrees.y * M_PI / 180.0);
}

// The points' bounding box in radians, inside the globe's range (a source
// bound a hair past 180 degrees is clamped, never wrapped).
AABR<double> RegionOf(const std::vector<Points>& geometries) {
  AABR<double> box;
  for (const Points& g : geometries)
    for (const Vector2<double>& p : g) box.Include(p);
  box.min.x = std::max(box.min.x, -M_PI);
  box.min.y = std::max(box.min.y, -M_PI / 2);
  box.max.x = std::min(box.max.x, M_PI);
  box.max.y = std::min(box.max.y, M_PI / 2);
  return box;
}

// A segment along the antimeridian or the south pole's line is where the
// data was cut to fit the map, not a border. The sources put that meridian
// a few ulps off 180 degrees (180.00000000000006, -179.99999999999994).
bool OnLine(double v, double line) { return std::fabs(v - line) < 1e-9; }
// Both ends must lie on the same line; a border that only touches the meridian with one end is
// kept. The two meridians are tested separately, so a segment from -180 to 180 is no cut by that
// test.
bool IsCut(const Vector2<double>& a, const Vector2<double>& b) {
  for (double meridian : {-180.0, 180.0})
    if (OnLine(a.x, meridian) && OnLine(b.x, meridian)) return true;
  return OnLine(a.y, -90.0) && OnLine(b.y, -90.0);
}

// The polylines of one closed ring once its cut segments are dropped: the
// ring whole when none is; else the runs between cuts, starting after the
// first cut so the run through the ring's closing point stays in one piece.
std::vector<Points> CutRing(const Points& ring) {
  // A closed ring of n points has n - 1 segments; the size test keeps the unsigned subtraction
  // from wrapping on an empty ring.
  const size_t segments = ring.size() < 2 ? 0 : ring.size() - 1;
  // The value segments means that no cut was found.
  size_t first_cut = segments;
  for (size_t s = 0; s < segments && first_cut == segments; ++s)
    if (IsCut(ring[s], ring[s + 1])) first_cut = s;
  if (first_cut == segments) return {ring};
  std::vector<Points> out;
  Points run;
  for (size_t k = 1; k <= segments; ++k) {
    // Visits the segments after the first cut, wraps round, and ends on that cut, which stores the
    // last run. With 4 segments and the cut at 1 the order is 2, 3, 0, 1, giving one run of points
    // 2, 3, 4, 1; point 4 repeats point 0, so the join is seamless.
    const size_t s = (first_cut + k) % segments;
    if (IsCut(ring[s], ring[s + 1])) {
      // Two cuts in a row leave an empty run, which is not stored. A ring made only of cuts thus
      // yields no polyline at all.
      if (run.size() >= 2) out.push_back(run);
      run.clear();
      continue;
    }
    if (run.empty()) run.push_back(ring[s]);
    run.push_back(ring[s + 1]);
  }
  if (run.size() >= 2) out.push_back(run);
  return out;
}

// The record number goes into the feature id. The rank stays 0 until all countries are read, as it
// depends on their populations.
struct Country {
  size_t record = 0;
  uint32_t rank = 0;
  std::string name, continent, iso_a3;
  double pop_est = 0, gdp_md_est = 0;
  std::vector<Points> rings;  // degrees, closed
};

// Spaces after the number are accepted as padding. Other trailing text, an empty string, infinity
// and NaN are refused.
bool ReadNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

bool ReadCountries(const std::string& path, std::vector<Country>& out) {
  core::ShapeFile file;
  if (!file.Open(path, true) || file.Kind() != core::kShapePolygons) return Fail(path + ": no polygon shapefile");
  const int name = file.ColumnIndex("name"), continent = file.ColumnIndex("continent"),
            iso = file.ColumnIndex("iso_a3"), pop = file.ColumnIndex("pop_est"), gdp = file.ColumnIndex("gdp_md_est");
  if (name < 0 || continent < 0 || iso < 0 || pop < 0 || gdp < 0)
    return Fail(path + ": expected the columns name, continent, iso_a3, pop_est and gdp_md_est");
  const core::Shape shape = file.Read(0, file.Count());
  // The loop below takes group r as record r, so the two counts have to agree.
  if (shape.groups.size() != file.Count()) return Fail(path + ": a record could not be read");
  for (unsigned r = 0; r < file.Count(); ++r) {
    Country c;
    c.record = r;
    c.name = Latin1ToUtf8(file.ReadData(r, unsigned(name)));
    c.continent = Latin1ToUtf8(file.ReadData(r, unsigned(continent)));
    c.iso_a3 = Latin1ToUtf8(file.ReadData(r, unsigned(iso)));
    if (!ReadNumber(file.ReadData(r, unsigned(pop)), c.pop_est) ||
        !ReadNumber(file.ReadData(r, unsigned(gdp)), c.gdp_md_est))
      return Fail(path + ": record " + std::to_string(r) + " has no number in pop_est or gdp_md_est");
    const core::Shape::Group& g = shape.groups[r];
    for (unsigned k = g.first; k < g.end; ++k) {
      const core::Shape::Ring& ring = shape.rings[k];
      c.rings.emplace_back(shape.points.begin() + ring.first, shape.points.begin() + ring.end);
    }
    out.push_back(c);
  }
  // Ranked by population, largest first; ties keep the record order.
  std::vector<size_t> order(out.size());
  // Only the indices are sorted; the countries keep their record order. An order of 2, 0, 1 gives
  // country 2 rank 1, country 0 rank 2 and country 1 rank 3.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return out[a].pop_est > out[b].pop_est; });
  for (size_t i = 0; i < order.size(); ++i) out[order[i]].rank = uint32_t(i + 1);
  return true;
}

// One geometry and its record.
struct Item {
  Points points;  // radians
  VectorLayer::EncodedRecord record;
};

// The record's geometry index is left for Encode, which knows it only after sorting.
VectorLayer::EncodedRecord Record(uint32_t layer_number, size_t index, uint32_t rank, const std::string& label) {
  VectorLayer::EncodedRecord r;
  r.id = FeatureId(layer_number, index);
  r.rank = rank;
  r.has_label = true;
  r.label = label;
  return r;
}

// Encodes the header and the root tile, then reads both back with the
// engine's decoders: a layer the engine could not read stops the build.
bool Encode(const std::string& name, const VectorLayer::LayerHeaderContent& header, std::vector<Item> items,
            const std::vector<unsigned>& column_types, WorldLayer& out) {
  // Best rank first: labels are collected in stored order.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.record.rank < b.record.rank; });
  VectorLayer::NodeTileContent tile;
  tile.bits = kLayerBits;
  // Everything goes into the single root tile, so the tile's region is the root node's.
  tile.tile_region = base::Node::compute_region(0, false);
  tile.column_types = column_types;
  std::vector<Points> geometries;
  for (size_t g = 0; g < items.size(); ++g) {
    geometries.push_back(items[g].points);
    // Set after the sort, because it must be the position in the geometries as stored.
    items[g].record.geometry = uint32_t(g);
    tile.records.push_back(items[g].record);
  }
  tile.layer_region = RegionOf(geometries);
  tile.geometries.assign(geometries.begin(), geometries.end());
  // A copy of the caller's header takes the region, which is computed from the points. Header and
  // tile thus carry the same region, and the decoding below relies on that.
  VectorLayer::LayerHeaderContent h = header;
  h.region = tile.layer_region;
  out.name = name;
  out.header = VectorLayer::EncodeLayerHeader(h);
  out.root = VectorLayer::EncodeNodeTile(tile);

  VectorLayer::LayerFileInfo info;
  VectorLayer::FormatError error;
  uint32_t version = 0;
  if (VectorLayer::ParseLayerHeader(out.header.data(), out.header.size(), info, error, version) !=
      VectorLayer::HeaderParse::kOk)
    return Fail(name + ": the header does not read back (" + error.Text() + ")");
  VectorLayer::TileSnapshot snapshot;
  // The snapshot takes its geometry type, region and column bits from the header just parsed, not
  // from the values that went in, so the two encoded parts are tested against each other.
  snapshot.name = name;
  snapshot.geometry_type = info.geometry_type;
  snapshot.layer_region = info.region;
  snapshot.tile_region = tile.tile_region;
  for (const VectorLayer::M_Column& c : info.columns) snapshot.column_bits.push_back(c.bits);
  VectorLayer::DecodedTile decoded;
  if (VectorLayer::DecodeNodeTile(snapshot, out.root.data(), out.root.size(), decoded, error) !=
      VectorLayer::TileDecode::kOk)
    return Fail(name + ": the root tile does not read back (" + error.Text() + ")");
  // Each item must come back as one record and one span; another count means that geometries were
  // lost or split.
  if (decoded.records.size() != items.size() || decoded.spans.size() != items.size())
    return Fail(name + ": the root tile reads back " + std::to_string(decoded.spans.size()) + " spans for " +
                std::to_string(items.size()) + " geometries");
  std::fprintf(stderr, "world: layer %s: %zu geometries, %zu bytes\n", name.c_str(), items.size(), out.root.size());
  return true;
}

bool MakeCountryLayers(const std::string& path, std::vector<WorldLayer>& out) {
  std::vector<Country> countries;
  if (!ReadCountries(path, countries)) return false;
  std::vector<Item> lines, areas;
  for (const Country& c : countries) {
    for (const Points& ring : c.rings) {
      for (const Points& piece : CutRing(ring)) {
        // Border pieces carry the same id, rank and label as the country's areas. A country of
        // several rings or pieces therefore repeats its id within a layer.
        Item line{{}, Record(kCountriesNumber, c.record, c.rank, c.name)};
        for (const Vector2<double>& p : piece) line.points.push_back(Radians(p));
        lines.push_back(line);
      }
      Item area{{}, Record(kCountriesNumber, c.record, c.rank, c.name)};
      for (const Vector2<double>& p : ring) area.points.push_back(Radians(p));
      area.record.has_values = true;
      // The four values follow the order of the columns added to the header below and of the types
      // passed to Encode: population, GDP, continent, code. A change to one needs the same change
      // in the others.
      area.record.values.resize(4);
      area.record.values[0].number = c.pop_est;
      area.record.values[1].number = c.gdp_md_est;
      area.record.values[2].has_bytes = true;
      // Text is stored with a closing zero byte, so a three-letter code takes four bytes.
      area.record.values[2].bytes = c.continent + '\0';
      area.record.values[3].has_bytes = true;
      area.record.values[3].bytes = c.iso_a3 + '\0';
      areas.push_back(area);
    }
  }
  VectorLayer::LayerHeaderContent borders;
  borders.geometry_type = 1;
  // Encode fills the element just added. The reference is taken anew after each emplace_back,
  // since growth may move the elements.
  out.emplace_back();
  if (!Encode("borders", borders, lines, {}, out.back())) return false;

  VectorLayer::LayerHeaderContent header;
  header.geometry_type = 3;
  header.AddFeatureColumn("pop_est", VectorLayer::kColumnDouble);
  header.AddFeatureColumn("gdp_md_est", VectorLayer::kColumnDouble);
  header.AddFeatureColumn("continent", VectorLayer::kColumnBinary);
  header.AddFeatureColumn("iso_a3", VectorLayer::kColumnBinary);
  out.emplace_back();
  return Encode("countries", header, areas,
                {VectorLayer::kColumnDouble, VectorLayer::kColumnDouble, VectorLayer::kColumnBinary,
                 VectorLayer::kColumnBinary},
                out.back());
}

bool MakeCapitalLayer(const std::string& path, std::vector<WorldLayer>& out) {
  core::ShapeFile file;
  if (!file.Open(path, true) || file.Kind() != core::kShapePoints) return Fail(path + ": no point shapefile");
  const int name = file.ColumnIndex("name");
  if (name < 0) return Fail(path + ": expected the column name");
  const core::Shape shape = file.Read(0, file.Count());
  // An empty file has to be refused here, because the count less one would wrap round below.
  if (shape.groups.size() != file.Count() || file.Count() == 0) return Fail(path + ": a record could not be read");
  // The file holds the least important place first.
  const uint32_t last = file.Count() - 1;
  std::vector<Item> items;
  for (unsigned r = 0; r < file.Count(); ++r) {
    // Only the first point of the record's first ring is used.
    const core::Shape::Ring& ring = shape.rings[shape.groups[r].first];
    if (ring.end <= ring.first) return Fail(path + ": record " + std::to_string(r) + " has no point");
    // Turns the file order round, as a lower rank is better: of 3 records, record 2 gets rank 0
    // and record 0 gets rank 2.
    items.push_back({{Radians(shape.points[ring.first])},
                     Record(kCapitalsNumber, r, last - r, Latin1ToUtf8(file.ReadData(r, unsigned(name))))});
  }
  out.emplace_back();
  return Encode("ppl", VectorLayer::LayerHeaderContent(), items, {}, out.back());
}

bool MakeZoneLayer(const std::string& path, const std::string& scratch, std::vector<WorldLayer>& out) {
  std::vector<ZonePlace> zones;
  std::string error;
  if (!ReadZoneTableFile(path, zones, error)) return Fail(error);
  std::vector<Item> items;
  // Longitude is x and latitude y. The rank is the place in the table, so the sort in Encode keeps
  // the table's order.
  for (size_t i = 0; i < zones.size(); ++i)
    items.push_back({{Radians(Vector2<double>(zones[i].longitude, zones[i].latitude))},
                     Record(kZonesNumber, i, uint32_t(i), zones[i].name)});
  image::Image icon;
  const std::string bmp = scratch + "/place.icon.bmp";
  std::vector<unsigned char> bytes;
  // The icon is saved and read back to get the bytes of a complete BMP file, which the header
  // column then holds.
  if (!MakePlaceIcon(icon) || !icon.Save(bmp) || !ReadSourceFile(bmp, bytes, error))
    return Fail(bmp + ": the place icon cannot be made (" + error + ")");
  std::error_code ec;
  // The scratch folder is the bundle being built, so a bitmap left there would be listed as one of
  // its outputs.
  std::filesystem::remove(bmp, ec);
  VectorLayer::LayerHeaderContent header;
  // The icon sits once in the header, and the zone records carry no values of their own.
  header.AddBinColumn("icon", std::string(bytes.begin(), bytes.end()));
  out.emplace_back();
  return Encode("layer_550.points", header, items, {}, out.back());
}

}  // namespace

bool MakePlaceIcon(image::Image& out) {
  if (!MakeClearImage(kPlaceIconSize, kPlaceIconSize, out)) return false;
  const double centre = kPlaceIconSize / 2.0;
  // The ring is painted after the disc and covers its rim, leaving white out to radius 9 and a
  // blue edge 2 pixels wide. The size must be at least 22 for the whole disc to fit.
  PaintDisc(out, Rgba{255, 255, 255, 255}, centre, centre, 11);
  PaintRing(out, Rgba{20, 40, 120, 255}, centre, centre, 9, 11);
  return true;
}

bool MakeWorldLayers(const std::string& countries_shp, const std::string& cities_shp, const std::string& zone_table,
                     const std::string& scratch, std::vector<WorldLayer>& out) {
  // Layers from an earlier call are dropped. After a failure the list may hold finished layers and
  // an incomplete last one, so use it only when the result is true.
  out.clear();
  return MakeCountryLayers(countries_shp, out) && MakeCapitalLayer(cities_shp, out) &&
         MakeZoneLayer(zone_table, scratch, out);
}

}  // namespace world
