/*
 * Turns OBJ text or an OBJ file into a serialized ModelData and decodes its packed data back into
 * plain values that tests can compare. ReadText and ReadFile each run a reader of their own and
 * serialize it into a fresh model; the accessors then take a mesh record of that model and read
 * its blob at the record's offsets, so record and model must belong together. Triangles builds on
 * Index and Position, while CopyModel brings real model files into a test's folder.
 */
#include "quillmoor/scenegraph/test/model.test.support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/core/test/file.fixtures.h"

namespace modeltest {

ModelData ReadText(const std::string& obj, const std::string& mtl) {
  ModelObjReader reader;
  // The requested name is ignored, so each library the text asks for yields the same `mtl`. The
  // loader is set before ReadObj so that it is in place while the text is read.
  reader.SetLibraryLoader([mtl](ModelObjReader& r, const qm::string&) { r.ReadMtl(mtl.data(), mtl.size()); });
  reader.ReadObj(obj.data(), obj.size(), "/");
  ModelData model;
  reader.Serialize(model);
  return model;
}

ModelData ReadFile(const std::string& path) {
  std::string bytes = filetest::ReadFile(path);
  ModelObjReader reader;
  // The folder keeps its trailing slash: "a/b.obj" gives "a/". Without a slash, npos + 1 wraps to
  // 0 and the folder is empty.
  reader.ReadObj(bytes.data(), bytes.size(), path.substr(0, path.rfind('/') + 1));
  ModelData model;
  reader.Serialize(model);
  return model;
}

namespace {
template <typename T>
T At(ModelData& model, uint32_t offset, uint32_t i) {
  // Copied bytewise, so the offset need not be aligned for T. `i` counts elements, not bytes:
  // float 4 lies 16 bytes past `offset`.
  T v;
  std::memcpy(&v, model.blob(offset + sizeof(T) * i), sizeof(T));
  return v;
}
}  // namespace

std::array<double, 3> Position(ModelData& model, const ModelMeshRecord& mesh, uint32_t vertex) {
  double p[4] = {At<float>(model, mesh.positions, 3 * vertex), At<float>(model, mesh.positions, 3 * vertex + 1),
                 At<float>(model, mesh.positions, 3 * vertex + 2), 1.0};
  std::array<double, 3> out{};
  // The matrix is row-major with the translation in elements 3, 7 and 11, which the fourth
  // component of 1.0 adds in. The last row is not applied.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r] += mesh.local[4 * r + c] * p[c];
  return out;
}

std::array<float, 3> Normal(ModelData& model, const ModelMeshRecord& mesh, uint32_t vertex) {
  return {At<float>(model, mesh.normals, 3 * vertex), At<float>(model, mesh.normals, 3 * vertex + 1),
          At<float>(model, mesh.normals, 3 * vertex + 2)};
}

std::array<float, 2> Texcoord(ModelData& model, const ModelMeshRecord& mesh, uint32_t vertex) {
  return {At<float>(model, mesh.texcoords, 2 * vertex), At<float>(model, mesh.texcoords, 2 * vertex + 1)};
}

uint16_t Index(ModelData& model, const ModelMeshRecord& mesh, uint32_t i) {
  return At<uint16_t>(model, mesh.indices, i);
}

std::string TextureName(ModelData& model, const ModelMeshRecord& mesh) {
  // Offset 0 stands for no texture; otherwise the name runs up to its terminating zero.
  return mesh.texture ? std::string(reinterpret_cast<const char*>(model.blob(mesh.texture))) : std::string();
}

std::vector<std::array<std::array<double, 3>, 3>> Triangles(ModelData& model) {
  std::vector<std::array<std::array<double, 3>, 3>> out;
  for (const ModelMeshRecord& mesh : model.meshes) {
    // An incomplete tail is dropped: 7 indices give triangles at 0 and 3. Adding to `i` rather
    // than subtracting from the unsigned count keeps a count of 0 from wrapping.
    for (uint32_t i = 0; i + 2 < mesh.index_count; i += 3) {
      std::array<std::array<double, 3>, 3> t;
      for (int k = 0; k < 3; ++k) {
        t[k] = Position(model, mesh, Index(model, mesh, i + k));
        // Adding 0.0 turns a negative zero, such as -0.00003 rounds to, into plain zero, so equal
        // corners also print alike.
        for (double& x : t[k]) x = std::round(x * 1e4) / 1e4 + 0.0;
      }
      out.push_back(t);
    }
  }
  return out;
}

std::string SourceModel(const std::string& package, const std::string& file) {
  return std::string(QM_SOURCE_CACHE_DIR) + "/" + package + "/" + file;
}

void CopyModel(const std::string& package, const std::vector<std::string>& files, const std::string& folder) {
  for (const std::string& f : files) {
    std::string from = SourceModel(package, f);
    // ASSERT_TRUE returns from this function only: the caller runs on, and files copied before the
    // missing one stay in `folder`.
    ASSERT_TRUE(filetest::Exists(from)) << from << " is missing: run bash scripts/fetch-sources.sh --test";
    filetest::WriteFile(folder + "/" + f, filetest::ReadFile(from));
  }
}

}  // namespace modeltest
