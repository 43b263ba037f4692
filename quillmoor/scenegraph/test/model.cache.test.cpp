// The ".model" cache: its layout, the round trip on every real model, and
// damaged files that must fail without a crash or a large allocation.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/file/file.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/scenegraph/model.cache.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads four bytes, lowest first, with no bounds check, so the caller makes sure that at + 3 lies
// inside b. The top byte is widened to uint32_t before its shift because a promoted int would push
// a byte of 128 or more into the sign bit.
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
// The inverse of Le32, overwriting four bytes in place without changing the size: 70000 is stored
// as 70 11 01 00 in hex.
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Decodes into a fresh model and also expects a failed decode to leave no meshes and no blob, so
// each damaged input below checks that too.
bool Decodes(const Bytes& bytes, std::string* problem = nullptr) {
  ModelData model;
  qm::string text;
  bool ok = DecodeModelCache(bytes.data(), bytes.size(), model, &text);
  if (problem) *problem = text;
  if (!ok) {
    EXPECT_TRUE(model.meshes.empty() && model.blob.size() == 0);
  }
  return ok;
}

// The OBJ must come first in files: ReadReal opens files[0] and takes the others as its
// companions.
struct RealModel {
  const char* package;
  std::vector<std::string> files;
};
// The order matters: tests below pick entry 0 for a mesh that names a texture and entry 1 for
// three meshes.
const RealModel kModels[] = {
    {"assimp-testmodels", {"spider.obj", "spider.mtl"}},
    {"gltron", {"lightcycle-low.obj", "lightcycle.mtl"}},
    {"gltron", {"lightcycle-med.obj", "lightcycle.mtl"}},
    {"gltron", {"recognizer_quad.obj", "recognizer.mtl"}},
    {"minetest-data", {"boats_boat.obj"}},
    {"assimp-testmodels", {"cube_usemtl.obj", "cube_usemtl.mtl"}},
    {"assimp-testmodels", {"concave_polygon.obj", "concave_polygon.mtl"}},
    {"glmark2-data", {"bunny.obj"}},
};

ModelData ReadReal(const RealModel& m, const filetest::TempDir& dir) {
  modeltest::CopyModel(m.package, m.files, dir.path());
  return modeltest::ReadFile(dir / m.files[0]);
}

// The size checks are ASSERTs because the memcmp and the loop would otherwise run past the shorter
// model. An ASSERT here ends only this function, not the test that called it. Floats are compared
// exactly, since the cache must keep every bit of their value.
void ExpectSameModel(ModelData& a, ModelData& b, const std::string& what) {
  ASSERT_EQ(a.blob.size(), b.blob.size()) << what;
  EXPECT_EQ(std::memcmp(a.blob(0), b.blob(0), a.blob.size()), 0) << what;
  ASSERT_EQ(a.meshes.size(), b.meshes.size()) << what;
  for (size_t k = 0; k < a.meshes.size(); ++k) {
    const ModelMeshRecord &x = a.meshes[k], &y = b.meshes[k];
    auto floats = [](const float* f, int n) { return std::vector<float>(f, f + n); };
    EXPECT_EQ(floats(x.emission, 4), floats(y.emission, 4)) << what;
    EXPECT_EQ(floats(x.ambient, 4), floats(y.ambient, 4)) << what;
    EXPECT_EQ(floats(x.diffuse, 4), floats(y.diffuse, 4)) << what;
    EXPECT_EQ(floats(x.specular, 4), floats(y.specular, 4)) << what;
    EXPECT_EQ(x.shininess, y.shininess) << what;
    EXPECT_EQ(x.opacity, y.opacity) << what;
    EXPECT_EQ(std::vector<uint32_t>({x.texture, x.wrap, x.vertex_count, x.index_count, x.positions, x.normals,
                                     x.texcoords, x.indices}),
              std::vector<uint32_t>({y.texture, y.wrap, y.vertex_count, y.index_count, y.positions, y.normals,
                                     y.texcoords, y.indices}))
        << what;
    EXPECT_EQ(std::vector<double>(x.local, x.local + 16), std::vector<double>(y.local, y.local + 16)) << what;
  }
}

TEST(ModelCache, LayoutAndRoundTripOfEveryRealModel) {
  for (const RealModel& m : kModels) {
    filetest::TempDir dir;
    ModelData model = ReadReal(m, dir);
    ASSERT_FALSE(model.meshes.empty()) << m.files[0];
    std::string path = dir / "model.model";
    ASSERT_TRUE(SaveModelCache(model, path)) << m.files[0];
    std::string text = filetest::ReadFile(path);
    // Converted to unsigned bytes because Le32 shifts them; a negative char would spread its sign
    // bits over the higher bytes.
    Bytes bytes(text.begin(), text.end());

    // The file is 12 header bytes (magic, version, blob size), the blob, a 4-byte mesh count, then
    // 236 bytes for each mesh. Three meshes therefore take 16 + blob + 708 bytes.
    uint32_t blob = Le32(bytes, 8);
    ASSERT_EQ(bytes.size(), 16 + blob + 236 * model.meshes.size()) << m.files[0];
    EXPECT_EQ(std::memcmp(bytes.data(), "MODL", 4), 0);
    EXPECT_EQ(Le32(bytes, 4), 2u);
    // Six bytes are compared so that the NUL ending the text counts as well.
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "model", 6), 0);
    EXPECT_EQ(Le32(bytes, 12 + blob), model.meshes.size());
    for (size_t k = 0; k < model.meshes.size(); ++k) {
      size_t at = 16 + blob + 236 * k;
      EXPECT_EQ(Le32(bytes, at + 84), model.meshes[k].vertex_count);
      EXPECT_EQ(Le32(bytes, at + 88), model.meshes[k].index_count);
      EXPECT_EQ(Le32(bytes, at + 104), model.meshes[k].indices);
      double m03;
      // Copied rather than read through a pointer, as a double at this offset need not be aligned.
      // The matrix is 16 doubles from byte 108, which ends the record at 108 + 128 = 236.
      std::memcpy(&m03, bytes.data() + at + 108 + 3 * 8, 8);
      EXPECT_EQ(m03, model.meshes[k].local[3]);  // translation in element 3
    }

    core::File file;
    file.SetPath(path);
    ASSERT_TRUE(file.OpenReadOnly());
    ModelData loaded;
    ASSERT_TRUE(LoadModelCache(file, loaded)) << m.files[0];
    ExpectSameModel(model, loaded, m.files[0]);
    // Encoding the loaded model again must give the same file, which also covers any stored byte
    // that ExpectSameModel does not compare.
    Bytes again = EncodeModelCache(loaded);
    EXPECT_EQ(again, bytes) << m.files[0];
  }
}

TEST(ModelCache, EveryTruncationFails) {
  filetest::TempDir dir;
  ModelData model = ReadReal(kModels[1], dir);
  Bytes bytes = EncodeModelCache(model);
  ASSERT_TRUE(Decodes(bytes));
  // Tries each proper prefix, from the empty input up to one byte short of the whole.
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes cut(bytes.begin(), bytes.begin() + n);
    EXPECT_FALSE(Decodes(cut)) << n;
  }
  // One byte too many must fail as well: the records have to fill the file exactly.
  Bytes longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(Decodes(longer));
}

TEST(ModelCache, DamagedFieldsFailWithTheirOffset) {
  filetest::TempDir dir;
  ModelData model = ReadReal(kModels[1], dir);  // lightcycle-low: three meshes, no textures
  const Bytes good = EncodeModelCache(model);
  const uint32_t blob = Le32(good, 8);
  // Start of the first mesh record, past the 12-byte header, the blob and the 4-byte mesh count.
  // Offsets stored inside a record count from the start of the blob instead, at byte 12 of the
  // file.
  const size_t record = 16 + blob;
  // The spider's first mesh has a texture name to damage.
  filetest::TempDir dir2;
  ModelData spider = ReadReal(kModels[0], dir2);
  const Bytes spiderBytes = EncodeModelCache(spider);
  const uint32_t spiderBlob = Le32(spiderBytes, 8);

  // Each case damages one spot in a valid file, so the reported problem can be tied to it. Some
  // values sit at the edges of 32-bit arithmetic: 0xFFFFFFF0 + 16 wraps to 0, and so does 236 *
  // 2^31. Others start inside the blob but leave too little room, such as positions at blob - 4,
  // where only one float fits.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool spider;
    const char* problem;  // part of the reported problem
  } cases[] = {
      {"magic", [](Bytes& b) { b[0] = 'X'; }, false, "magic"},
      {"version 3", [](Bytes& b) { PutLe32(b, 4, 3); }, false, "offset 4: version, expected 2, found 3"},
      {"blob size past the file", [](Bytes& b) { PutLe32(b, 8, 0xFFFFFFF0u); }, false, "offset 8: blob size"},
      {"blob without its leading text", [](Bytes& b) { b[12] = 'M'; }, false, "blob start"},
      {"mesh count 2^31", [&](Bytes& b) { PutLe32(b, 12 + blob, 0x80000000u); }, false,
       "mesh count, expected the records filling the rest of the file, found 2147483648"},
      {"positions past the blob", [&](Bytes& b) { PutLe32(b, record + 92, blob - 4); }, false,
       "positions offset"},
      {"normals past the blob", [&](Bytes& b) { PutLe32(b, record + 96, 0xFFFFFFFFu); }, false, "normals offset"},
      {"texcoords past the blob", [&](Bytes& b) { PutLe32(b, record + 100, blob); }, false,
       "texture coordinates offset"},
      {"indices past the blob", [&](Bytes& b) { PutLe32(b, record + 104, blob - 2); }, false, "indices offset"},
      {"index count not whole triangles", [&](Bytes& b) { PutLe32(b, record + 88, Le32(b, record + 88) - 1); },
       false, "index count"},
      {"vertex count past 16 bits", [&](Bytes& b) { PutLe32(b, record + 84, 70000); }, false, "vertex count"},
      {"index not below the vertex count", [&](Bytes& b) { PutLe32(b, record + 84, 1); }, false,
       "vertex index, expected below the vertex count"},
      {"a NaN in the matrix", [&](Bytes& b) { std::memset(&b[record + 108], 0xFF, 8); }, false,
       "material or matrix"},
      {"texture offset past the blob", [&](Bytes& b) { PutLe32(b, 16 + spiderBlob + 76, spiderBlob); }, true,
       "texture name offset"},
      {"texture name without its NUL",
       [&](Bytes& b) {
         // Point at the last byte of the blob, an index byte that is not 0.
         uint32_t at = spiderBlob - 1;
         // Overwriting the last blob byte makes sure no NUL is found there, so the name would run
         // on past the end of the blob.
         b[12 + at] = 'x';
         PutLe32(b, 16 + spiderBlob + 76, at);
       },
       true, "texture name offset"},
  };
  for (Case& c : cases) {
    // A fresh copy for each case keeps one damage from hiding another.
    Bytes bytes = c.spider ? spiderBytes : good;
    c.damage(bytes);
    std::string problem;
    EXPECT_FALSE(Decodes(bytes, &problem)) << c.name;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
}

TEST(ModelCache, SavingIntoAFolderThatCannotBeWrittenLeavesNothing) {
  filetest::TempDir dir;
  ModelData model = ReadReal(kModels[1], dir);
  std::string folder = dir / "locked";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  filetest::WriteFile(folder + "/keep", "");
  dir.ShareWithOthers();
  // Mode 0555 still allows listing and entering the folder but not creating files in it. "keep"
  // has to be written before this.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  // Run without privileges because root may write regardless of the mode bits, and the save would
  // then succeed.
  int status = filetest::RunUnprivileged([&] { EXPECT_FALSE(SaveModelCache(model, folder + "/m.model")); });
  // Write permission comes back before the checks, since the folder's entries cannot be deleted
  // without it.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(status, 0);
  // An exact list, so a partly written or temporary file left behind would fail the test too.
  EXPECT_EQ(filetest::ListFiles(folder), std::vector<std::string>{"keep"});
}

}  // namespace
