// The OBJ and MTL reader on small texts: faces, references, materials,
// normalisation, dropped faces and the 16-bit split.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/scenegraph/model.cache.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

using modeltest::Index;
using modeltest::Normal;
using modeltest::Position;
using modeltest::ReadText;
using modeltest::Texcoord;
using modeltest::Triangles;
using Point = std::array<double, 3>;
using Triangle = std::array<Point, 3>;

// Vertices 1 to 4, counter-clockwise in the plane z = 0. A "v" line appended to this text becomes
// vertex 5.
const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// Faces are compared as positions, in order, so a wrong corner, winding or fan shows whatever the
// indices are. A quad 1 2 3 4 gives (1, 2, 3) and (1, 3, 4). Negative references count back from
// the latest vertex: with three read, -3 is vertex 1. Reference 0 gives the origin, which here is
// also p1.
TEST(ModelReader, FacesBecomeFansOverTheRightPositions) {
  const Point p1{0, 0, 0}, p2{1, 0, 0}, p3{1, 1, 0}, p4{0, 1, 0};
  struct Case {
    const char* name;
    std::string obj;
    std::vector<Triangle> triangles;
  } cases[] = {
      {"quad", kSquare + "f 1 2 3 4\n", {{p1, p2, p3}, {p1, p3, p4}}},
      {"negative", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\n", {{p1, p2, p3}}},
      {"backslash continuation", kSquare + "f 1 2 \\\n 3 4\n", {{p1, p2, p3}, {p1, p3, p4}}},
      {"CR LF", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", {{p1, p2, p3}}},
      {"all reference forms", kSquare + "vt 0 0\nvn 0 0 1\nf 1/1 2//1 3/1/1 4\n", {{p1, p2, p3}, {p1, p3, p4}}},
      {"degenerate kept", kSquare + "f 1 1 2\n", {{p1, p1, p2}}},
      {"index 0 is the default entry", kSquare + "f 0 2 3\n", {{p1, p2, p3}}},
  };
  for (Case& c : cases) {
    ModelData model = ReadText(c.obj);
    EXPECT_EQ(Triangles(model), c.triangles) << c.name;
  }
}

// The first face's coordinate (0.25, 0.75) is stored as (0.25, 1 - 0.75) = (0.25, 0.25). The
// second face names none and gets (0, 0), to which the flip is not applied.
TEST(ModelReader, CornersTakeTheirNormalsAndTextureCoordinates) {
  ModelData model = ReadText(kSquare + "vt 0.25 0.75\nvn 0 1 0\nf 1/1/1 2/1/1 3/1/1\nf 1//1 3//1 4//1\n");
  ASSERT_EQ(model.meshes.size(), 1u);
  ModelMeshRecord& m = model.meshes[0];
  EXPECT_EQ(m.vertex_count, 6u);  // the faces share positions, not texture coordinates
  // Six vertices must collapse to two distinct pairs, one for each face.
  std::set<std::array<float, 2>> tex;
  for (uint32_t v = 0; v < m.vertex_count; ++v) {
    EXPECT_EQ(Normal(model, m, v), (std::array<float, 3>{0, 1, 0}));
    tex.insert(Texcoord(model, m, v));
  }
  EXPECT_EQ(tex, (std::set<std::array<float, 2>>{{0.25f, 0.25f}, {0, 0}}));

  // Positions alone: normal (0, 0, 1) and texture coordinate (0, 0).
  ModelData bare = ReadText(kSquare + "f 1 2 3\n");
  EXPECT_EQ(Normal(bare, bare.meshes[0], 0), (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(Texcoord(bare, bare.meshes[0], 0), (std::array<float, 2>{0, 0}));
}

// Six corners need four vertices, since both faces use positions 1 and 3 with the same attributes.
// Vertices are numbered by first use, so file vertex 4 becomes index 3.
TEST(ModelReader, SharedCornersAreStoredOnce) {
  ModelData model = ReadText(kSquare + "f 1 2 3\nf 1 3 4\n");
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].vertex_count, 4u);
  EXPECT_EQ(model.meshes[0].index_count, 6u);
  std::vector<uint16_t> indices;
  for (uint32_t i = 0; i < 6; ++i) indices.push_back(Index(model, model.meshes[0], i));
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST(ModelReader, UnitCubeKeepsItsCornersAndAnIdentityMatrix) {
  std::string obj;
  // The three bits of i choose the sign on x, y and z: i = 5 gives (1, -1, 1), which the file
  // counts as vertex 6.
  for (int i = 0; i < 8; ++i)
    obj += "v " + std::to_string(i & 1 ? 1 : -1) + " " + std::to_string(i & 2 ? 1 : -1) + " " +
           std::to_string(i & 4 ? 1 : -1) + "\n";
  // The sides z = -1, z = 1 and y = -1 touch all eight corners, so the box runs from -1 to 1 on
  // each axis: centre 0, half extent 1, hence the identity.
  obj += "f 1 2 4 3\nf 5 6 8 7\nf 1 2 6 5\n";
  ModelData model = ReadText(obj);
  ASSERT_EQ(model.meshes.size(), 1u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(model.meshes[0].local[i], i % 5 == 0 ? 1.0 : 0.0) << i;
  for (uint32_t v = 0; v < model.meshes[0].vertex_count; ++v)
    for (double x : Position(model, model.meshes[0], v)) EXPECT_EQ(std::fabs(x), 1.0);
}

TEST(ModelReader, MaterialsFromTheLibrary) {
  const std::string mtl =
      "newmtl a\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\nKe 0.01 0.02 0.03\nNs 40\nTf 0.5 0.5 0.5\n"
      "newmtl b\nKd 0.2 0.2 0.2\nd\nmap_Kd .\\tex.jpg\n"
      "newmtl c\nd 0.25\n";
  // The text uses the materials in the order c, a, b, so the meshes' name order cannot come from
  // the order of use.
  ModelData model =
      ReadText("mtllib lib.mtl\n" + kSquare + "usemtl c\nf 1 2 3\nusemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\n", mtl);
  ASSERT_EQ(model.meshes.size(), 3u);  // in name order: a, b, c
  const ModelMeshRecord &a = model.meshes[0], &b = model.meshes[1], &c = model.meshes[2];
  EXPECT_EQ(std::vector<float>(a.ambient, a.ambient + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(std::vector<float>(a.diffuse, a.diffuse + 4), (std::vector<float>{0.4f, 0.5f, 0.6f, 1}));
  EXPECT_EQ(std::vector<float>(a.specular, a.specular + 4), (std::vector<float>{0.7f, 0.8f, 0.9f, 1}));
  EXPECT_EQ(std::vector<float>(a.emission, a.emission + 4), (std::vector<float>{0.01f, 0.02f, 0.03f, 1}));
  EXPECT_EQ(a.shininess, 40.0f);
  EXPECT_EQ(a.opacity, 0.5f);  // Tf's average
  // Zero means no texture, as this material has no map_Kd.
  EXPECT_EQ(a.texture, 0u);
  EXPECT_EQ(b.opacity, 1.0f);  // "d" without a number
  EXPECT_EQ(modeltest::TextureName(model, b), "./tex.jpg");  // backslash read as a separator
  // The map overrides the Kd of 0.2 with white.
  EXPECT_EQ(std::vector<float>(b.diffuse, b.diffuse + 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(c.opacity, 0.25f);
  for (const ModelMeshRecord& m : model.meshes) EXPECT_EQ(m.wrap, 1u);
}

// 1e999 is too large even for a double, while -1e40 and 1e300 fit a double but not a float; all
// become 0. Components are judged singly, so the 0.5 between two bad ones stays. The three Tf
// values sum to 9e38, beyond a float, yet their average of 3e38 must survive, so the sum needs a
// wider type.
TEST(ModelReader, MaterialNumbersBeyondAFloatKeepTheirDefaults) {
  ModelData model = ReadText("mtllib m\n" + kSquare + "usemtl a\nf 1 2 3\n",
                             "newmtl a\nKd 1e999 0.5 -1e40\nNs 1e300\nTf 3e38 3e38 3e38\n");
  ASSERT_EQ(model.meshes.size(), 1u);
  const ModelMeshRecord& m = model.meshes[0];
  EXPECT_EQ(std::vector<float>(m.diffuse, m.diffuse + 4), (std::vector<float>{0, 0.5f, 0, 1}));
  EXPECT_EQ(m.shininess, 0.0f);
  EXPECT_EQ(m.opacity, 3e38f);
  // What was read can always be cached and read back.
  qm::vector<unsigned char> bytes = EncodeModelCache(model);
  ModelData back;
  EXPECT_TRUE(DecodeModelCache(bytes.data(), bytes.size(), back, nullptr));
}

TEST(ModelReader, NamesAreReadOnTheirOwnLine) {
  // An empty "usemtl" names the material "", never the next line's "v".
  ModelData model = ReadText(kSquare + "usemtl \nf 1 2 3\nusemtl\nv 2 2 2\nf 1 2 5\n");
  // Both spellings, with and without a trailing space, lead to one material. Had the second taken
  // "v" as its name, vertex 5 would be missing and its face dropped, leaving 3 indices.
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].index_count, 6u);
  // An undefined material keeps the default one.
  ModelData undefined = ReadText("mtllib x\n" + kSquare + "usemtl nowhere\nf 1 2 3\n", "newmtl other\nKd 0 0 0\n");
  // The library's only material is black, so white shows that its colours were not borrowed.
  ASSERT_EQ(undefined.meshes.size(), 1u);
  EXPECT_EQ(std::vector<float>(undefined.meshes[0].diffuse, undefined.meshes[0].diffuse + 4),
            (std::vector<float>{1, 1, 1, 1}));
}

// The lists hold four vertices, one texture coordinate and one normal, plus what a case adds.
// 4294967297 and -4294967295 both become 1 when cut to 32 bits, so the range must be checked
// before narrowing. An infinite vertex still takes its number, 5, and is reported when a face uses
// it.
TEST(ModelReader, BadFacesAreDroppedWithTheirMessage) {
  struct Case {
    const char* name;
    std::string face;
    const char* message;
  } cases[] = {
      {"two references", "f 1 2\n", "found a face with less than 3 vertices!\n"},
      {"empty face", "f\n", "found a face with less than 3 vertices!\n"},
      {"past the list", "f 1 2 12\n", "found a face with a vertex index out of range!\n"},
      {"before the list", "f -6 1 2\n", "found a face with a vertex index out of range!\n"},
      {"texture index past", "f 1/3 2/1 3/1\n", "found a face with a vertex index out of range!\n"},
      {"normal index past", "f 1//2 2//1 3//1\n", "found a face with a vertex index out of range!\n"},
      {"wraps to 1 in 32 bits", "f 4294967297 2 3\n", "found a face with a vertex index out of range!\n"},
      {"wraps to 1 negative", "f -4294967295 2 3\n", "found a face with a vertex index out of range!\n"},
      {"infinite coordinate", "v 1e999 0 0\nf 5 2 3\n", "found a face with a vertex that is not a number!\n"},
      {"infinite normal", "vn 0 -1e999 0\nf 1//2 2//1 3//1\n",
       "found a face with a vertex that is not a number!\n"},
      {"a point, no digits", "f 1 2 . 3\n", "found a face with a vertex that is not a number!\n"},
  };
  filetest::CaptureLog();
  for (Case& c : cases) {
    // Clears the previous case's messages, which would otherwise be counted again below.
    filetest::Logged().clear();
    // The good face comes after the bad one, so reading has to go on past the error.
    ModelData model = ReadText(kSquare + "vt 0 0\nvn 0 0 1\n" + c.face + "f 1 3 4\n");
    ASSERT_EQ(model.meshes.size(), 1u) << c.name;
    EXPECT_EQ(model.meshes[0].index_count, 3u) << c.name;  // the good face is kept
    int errors = 0;
    for (auto& line : filetest::Logged())
      if (line.msg == c.message) ++errors;
    EXPECT_EQ(errors, 1) << c.name;
    // An infinite vertex counted into the bounds would make the centre or half extent infinite,
    // even with its face dropped.
    for (double x : model.meshes[0].local) EXPECT_TRUE(std::isfinite(x)) << c.name;
  }
}

// All z are 5, so the extent on that axis is zero and dividing by it would give 0 / 0. The reader
// must store a tiny positive half extent instead, and the corners must still come back exactly.
TEST(ModelReader, FlatModelsStoreNoNaN) {
  ModelData model = ReadText("v 0 0 5\nv 2 0 5\nv 2 4 5\nf 1 2 3\n");
  ASSERT_EQ(model.meshes.size(), 1u);
  for (double x : model.meshes[0].local) EXPECT_TRUE(std::isfinite(x));
  for (uint32_t v = 0; v < 3; ++v)
    for (double x : Position(model, model.meshes[0], v)) EXPECT_TRUE(std::isfinite(x));
  EXPECT_EQ(Position(model, model.meshes[0], 2), (Point{2, 4, 5}));
  EXPECT_GT(model.meshes[0].local[10], 0.0);  // invertible
  EXPECT_LT(model.meshes[0].local[10], 1e-6);  // and as thin as the model
  // A single point has no extent on any of the three axes.
  ModelData point = ReadText("v 3 3 3\nf 1 1 1\n");
  EXPECT_EQ(Position(point, point.meshes[0], 0), (Point{3, 3, 3}));
}

// The 300 x 300 grid has 90000 vertices, more than the 65536 a 16-bit index can reach, so one
// material must span several meshes.
TEST(ModelReader, LargeMaterialsContinueInFurtherMeshes) {
  const int n = 300;
  std::string obj;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      // File vertices count from 1. The first quad is 1, 2, 302, 301: two neighbours in a row,
      // then the same two in the row above.
      int a = y * n + x + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 1) + " " +
             std::to_string(a + n) + "\n";
    }
  ModelData model = ReadText(obj);
  ASSERT_GE(model.meshes.size(), 2u);
  size_t triangles = 0;
  for (ModelMeshRecord& m : model.meshes) {
    // A full mesh has 65536 vertices, its last index being 65535, the largest 16-bit value.
    EXPECT_LE(m.vertex_count, 65536u);
    triangles += m.index_count / 3;
    // Indices count within their own mesh. Asserting stops at the first bad one instead of
    // reporting thousands.
    for (uint32_t i = 0; i < m.index_count; ++i) ASSERT_LT(Index(model, m, i), m.vertex_count);
  }
  // 299 x 299 quads of two triangles each: none may be lost or repeated where one mesh ends and
  // the next begins.
  EXPECT_EQ(triangles, 178802u);
  EXPECT_EQ(Triangles(model).size(), 178802u);
}

TEST(ModelReader, NoFacesNoMeshes) {
  for (const char* obj : {"", "v 1 2 3\nvn 0 0 1\n", "# nothing\nunknown statement\n", "\xfe\xff\0v\0 \0001"}) {
    ModelData model = ReadText(obj);
    EXPECT_TRUE(model.meshes.empty()) << obj;
    // Five letters and the closing zero byte; vertices and normals that no face uses add nothing
    // to it.
    EXPECT_EQ(model.blob.size(), 6u);  // "model\0" alone
  }
}

}  // namespace
