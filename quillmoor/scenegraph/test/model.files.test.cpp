// The OBJ and MTL reader on real models made by others (fetched by
// scripts/fetch-sources.sh --test), each copied into a temporary folder
// with its library and textures first.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

using modeltest::CopyModel;
using modeltest::Position;
using modeltest::ReadFile;

const char kAssimp[] = "assimp-testmodels";
const char kGltron[] = "gltron";

int CountLogged(const std::string& message) {
  int n = 0;
  for (auto& line : filetest::Logged())
    if (line.msg == message) ++n;
  return n;
}

TEST(ModelFiles, MeshesPerMaterialHoldTheExpectedVerticesAndIndices) {
  struct Case {
    const char* package;
    std::vector<std::string> files;  // the OBJ first
    std::vector<uint32_t> vertices, indices;  // per mesh, in material-name order
  } cases[] = {
      {kAssimp,
       {"spider.obj", "spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg", "wal67ar_small.jpg",
        "wal69ar_small.jpg"},
       {52, 684, 42, 168},  // Augentex, BeinTex, HLeibTex, Skin
       {228, 2856, 240, 780}},
      {kGltron, {"lightcycle-low.obj", "lightcycle.mtl"}, {52, 95, 66}, {96, 162, 120}},
      {"minetest-data", {"boats_boat.obj"}, {242}, {468}},
      {"glmark2-data", {"bunny.obj"}, {34835}, {208998}},
  };
  for (Case& c : cases) {
    filetest::TempDir dir;
    CopyModel(c.package, c.files, dir.path());
    ModelData model = ReadFile(dir / c.files[0]);
    std::vector<uint32_t> vertices, indices;
    for (ModelMeshRecord& m : model.meshes) {
      vertices.push_back(m.vertex_count);
      indices.push_back(m.index_count);
      for (uint32_t i = 0; i < m.index_count; ++i) ASSERT_LT(modeltest::Index(model, m, i), m.vertex_count);
    }
    EXPECT_EQ(vertices, c.vertices) << c.files[0];
    EXPECT_EQ(indices, c.indices) << c.files[0];
  }
}

TEST(ModelFiles, TrianglesAfterTheFans) {
  struct Case {
    const char* package;
    std::vector<std::string> files;
    size_t triangles;
  } cases[] = {
      {kGltron, {"lightcycle-med.obj", "lightcycle.mtl"}, 431},
      {kGltron, {"recognizer_quad.obj", "recognizer.mtl"}, 266},  // 133 quads, CR LF line ends
      {kAssimp, {"concave_polygon.obj", "concave_polygon.mtl"}, 64},  // one 66-gon
      {kAssimp, {"cube_usemtl.obj", "cube_usemtl.mtl"}, 12},
  };
  for (Case& c : cases) {
    filetest::TempDir dir;
    CopyModel(c.package, c.files, dir.path());
    ModelData model = ReadFile(dir / c.files[0]);
    EXPECT_EQ(modeltest::Triangles(model).size(), c.triangles) << c.files[0];
  }
}

TEST(ModelFiles, MaterialsAndTexturesOfTheLibraries) {
  filetest::TempDir dir;
  CopyModel(kAssimp, {"spider.obj", "spider.mtl"}, dir.path());
  ModelData spider = ReadFile(dir / "spider.obj");
  ASSERT_EQ(spider.meshes.size(), 4u);
  // The legs (BeinTex) name drkwood2 with a backslash: a path beside the model.
  EXPECT_EQ(modeltest::TextureName(spider, spider.meshes[1]), "./drkwood2.jpg");
  for (ModelMeshRecord& m : spider.meshes)
    EXPECT_EQ(std::vector<float>(m.diffuse, m.diffuse + 4), (std::vector<float>{1, 1, 1, 1}));

  // cube_usemtl's "mtl3" is not in its library: the default material.
  CopyModel(kAssimp, {"cube_usemtl.obj", "cube_usemtl.mtl"}, dir.path());
  ModelData cube = ReadFile(dir / "cube_usemtl.obj");
  ASSERT_EQ(cube.meshes.size(), 3u);  // mtl, mtl2, mtl3
  EXPECT_EQ(cube.meshes[0].shininess, 200.0f);
  EXPECT_EQ(cube.meshes[1].shininess, 16.0f);
  EXPECT_EQ(cube.meshes[2].shininess, 0.0f);
  EXPECT_EQ(cube.meshes[2].specular[0], 0.0f);

  // The boat's library is not shipped: every face on the default material.
  CopyModel("minetest-data", {"boats_boat.obj"}, dir.path());
  ModelData boat = ReadFile(dir / "boats_boat.obj");
  ASSERT_EQ(boat.meshes.size(), 1u);
  EXPECT_EQ(std::vector<float>(boat.meshes[0].ambient, boat.meshes[0].ambient + 4),
            (std::vector<float>{1, 1, 1, 1}));
}

TEST(ModelFiles, NumbersWithExponents) {
  filetest::TempDir dir;
  CopyModel(kAssimp, {"number_formats.obj"}, dir.path());
  // A face over the lines "v 1e2 2.e1 3.1e2", "v 1e+2 2.e+1 3.1+e2" and
  // "v 1E2 2.E1 3.1E2".
  filetest::WriteFile(dir / "number_formats.obj",
                      filetest::ReadFile(dir / "number_formats.obj") + "\nf 5 8 15\n");
  ModelData model = ReadFile(dir / "number_formats.obj");
  ASSERT_EQ(model.meshes.size(), 1u);
  std::vector<std::array<double, 3>> corners;
  for (uint32_t i = 3; i < 6; ++i) {
    auto p = Position(model, model.meshes[0], modeltest::Index(model, model.meshes[0], i));
    for (double& x : p) x = std::round(x * 1e4) / 1e4;
    corners.push_back(p);
  }
  EXPECT_EQ(corners, (std::vector<std::array<double, 3>>{{100, 20, 310}, {100, 20, 3.1}, {100, 20, 310}}));
}

TEST(ModelFiles, BrokenAndOddFiles) {
  filetest::CaptureLog();
  filetest::TempDir dir;
  CopyModel(kAssimp, {"malformed.obj", "malformed2.obj", "empty.obj", "box_UTF16BE.obj", "empty_mat.obj",
                      "empty_mat.mtl"},
            dir.path());

  filetest::Logged().clear();
  ModelData malformed = ReadFile(dir / "malformed.obj");
  ASSERT_EQ(malformed.meshes.size(), 1u);
  EXPECT_EQ(malformed.meshes[0].index_count, 5u * 6);  // five quads kept, vertex 0 the default entry
  EXPECT_EQ(CountLogged("found a face with a vertex index out of range!\n"), 1);

  filetest::Logged().clear();
  ModelData malformed2 = ReadFile(dir / "malformed2.obj");
  EXPECT_GE(CountLogged("found a face with less than 3 vertices!\n"), 1);

  EXPECT_TRUE(ReadFile(dir / "empty.obj").meshes.empty());
  EXPECT_TRUE(ReadFile(dir / "box_UTF16BE.obj").meshes.empty());

  // "usemtl " without a name: its faces stay together under the empty name.
  ModelData emptyMat = ReadFile(dir / "empty_mat.obj");
  ASSERT_EQ(emptyMat.meshes.size(), 1u);
  EXPECT_FLOAT_EQ(emptyMat.meshes[0].diffuse[0], 0.8f);
}

TEST(ModelFiles, DegenerateFirstFaceStaysATriangle) {
  filetest::TempDir dir;
  CopyModel(kGltron, {"lightcycle-low.obj", "lightcycle.mtl"}, dir.path());
  ModelData model = ReadFile(dir / "lightcycle-low.obj");
  size_t triangles = 0, degenerate = 0;
  for (auto& t : modeltest::Triangles(model)) {
    ++triangles;
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) ++degenerate;
  }
  EXPECT_EQ(triangles, 126u);
  EXPECT_GE(degenerate, 1u);
}

}  // namespace
