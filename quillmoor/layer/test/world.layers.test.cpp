// The sample world's four layers, loaded from its pack through the tile
// server as a planet loads them (header, then root), checked against an
// independent reading of the same sources (pyshp, and the time-zone table
// parsed by the oracle script itself).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "framework/core/test/test.peer.h"
#include "framework/image/image.h"
#include "quillmoor/layer/test/world.layers.fixture.h"

namespace {

using namespace worldlayertest;

TEST_F(WorldLayers, LoadFromThePackAndMatchTheSources) {
  for (unsigned i = 0; i < 4; ++i) layers[i].Bind(kNames[i]);
  ASSERT_TRUE(LoadAll());
  for (const filetest::LogLine& l : filetest::Logged()) EXPECT_NE(l.src, "layer") << l.msg;

  const unsigned kinds[] = {1, 3, 0, 0};
  const size_t features[] = {177, 177, 243, 312};
  std::set<uint32_t> words;
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(kNames[i]);
    const Layer& l = layers[i];
    EXPECT_EQ(l.file_info.geometry_type, kinds[i]);
    EXPECT_EQ(l.file_info.version, 1u);
    ASSERT_NE(l.root, nullptr);
    EXPECT_EQ(l.root->version(), 1u);
    EXPECT_EQ(l.root->m_tile_header.GetChildMask(), 0u);
    EXPECT_EQ(l.features.size(), features[i]);
    // Ranks are distinct within a layer and points come best ranked first.
    std::set<uint32_t> ranks;
    uint32_t previous = 0;
    for (const FeatureRef& span : l.root->m_spans) {
      ASSERT_NE(span.feature, nullptr);
      words.insert(FirstWord(span.feature->GetUUID()));
      if (kinds[i] == 0) {
        EXPECT_TRUE(ranks.insert(span.feature->GetRank()).second);
        EXPECT_GE(span.feature->GetRank(), previous);
        previous = span.feature->GetRank();
      }
    }
  }
  // Borders and countries are the same countries under the same ids; the
  // places have ids of their own.
  EXPECT_EQ(words.size(), 177u + 243u + 312u);

  // Spot checks the oracle cannot miss either: UTF-8 labels, the source's
  // lost character kept, China's population through its column.
  std::set<std::string> labels;
  for (unsigned i : {1u, 2u})
    for (const FeatureRef& span : layers[i].root->m_spans) labels.insert(Label(span.feature));
  for (const char* name : {"C\xc3\xb4te d'Ivoire", "S\xc3\xa3o Paulo", "K\xc3\xb8" "benhavn", "?saka"})
    EXPECT_EQ(labels.count(name), 1u) << name;
  const Layer& countries = layers[1];
  const int pop = countries.GetColumnIndex("pop_est");
  ASSERT_EQ(pop, 0);
  for (const FeatureRef& span : countries.root->m_spans)
    if (Label(span.feature) == "China") {
      double value = 0;
      EXPECT_EQ(span.feature->GetNum(unsigned(pop), value), 0);
      EXPECT_EQ(value, 1397715000.0);
      EXPECT_EQ(span.feature->GetRank(), 1u);
    }
  // The place icon: a 32 x 32 32-bit BMP as the zone layer's global column.
  const M_Column* icon = layers[3].GetColumn(0);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(icon->key.data), "icon");
  ASSERT_GE(icon->value.length, 54u + 32u * 32u * 4u);
  image::Image bmp;
  ASSERT_TRUE(bmp.LoadBMP(icon->value.data, icon->value.length));
  ASSERT_EQ(bmp.GetImageInfo().width, 32u);
  ASSERT_EQ(bmp.GetImageInfo().height, 32u);
  ASSERT_EQ(bmp.GetImageInfo().channels, 4u);
  auto bgra = [&bmp](unsigned x, unsigned row) {
    const unsigned char* p = bmp.Map(row) + 4 * x;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(bgra(16, 16), (std::vector<int>{255, 255, 255, 255}));  // the white disc
  EXPECT_EQ(bgra(16, 6), (std::vector<int>{120, 40, 20, 255}));     // its dark blue rim
  EXPECT_EQ(bgra(0, 0)[3], 0);                                       // transparent outside
  EXPECT_EQ(bgra(16, 3)[3], 0);

  ASSERT_TRUE(test::RequirePeerFile(std::string(kNaturalEarth) + "/naturalearth_lowres/naturalearth_lowres.shp",
                                    "python3-geopandas"));
  const std::string python = test::RequirePython("shapefile");
  ASSERT_FALSE(python.empty());
  Dump(dir.path() + "/dump.txt");
  std::string command = python + " " + QM_LAYER_TEST_DIR + "/world.layers.oracle.py " + dir.path() + "/dump.txt " +
                        kNaturalEarth + " " + QM_ZONE_TABLE + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out,
            "countries: 177 records, 288 rings; borders: 9 cut segments dropped, 288 polylines\n"
            "ppl: 243 places\n"
            "layer_550.points: 312 places\n"
            "ok\n");
}

}  // namespace
