#pragma once
// Reads a Wavefront OBJ text and its MTL libraries into one triangle mesh per
// material (faces cut into fans, identical corners stored once, positions
// normalised to the unit box by each mesh's local matrix). Main thread only;
// the caller owns the reader and the ModelData it fills.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/generic/containers.h"
#include "quillmoor/scenegraph/model.data.h"

namespace core {
class Parser;
}

class ModelObjReader {
 public:
  // Reads the library at a path (folder + the name the OBJ gives). The
  // default reads the file; fuzzing and tests hand bytes in instead.
  using LibraryLoader = std::function<void(ModelObjReader&, const qm::string& path)>;

  ModelObjReader();

  // Reads OBJ text; `folder` ends with "/" (or is empty) and is put before
  // library names. Faces that cannot be drawn are dropped with a logged
  // error and reading goes on. Call Serialize afterwards.
  void ReadObj(const char* text, size_t size, const qm::string& folder);
  // Reads MTL text into the materials of this load.
  void ReadMtl(const char* text, size_t size);
  // Reads the library file at `path`; a missing file adds nothing.
  void LoadMtl(const qm::string& path);
  // Replaces `model` with the meshes of every material that has faces, in
  // material-name order.
  void Serialize(ModelData& model);

  void SetLibraryLoader(LibraryLoader loader) { m_library = std::move(loader); }

  // Faces dropped so far, for callers that report more than the log does.
  unsigned DroppedFaces() const { return m_dropped; }

 private:
  struct Vertex {
    float position[3];
    float normal[3];
    float texcoord[2];
    bool operator<(const Vertex& o) const;
  };
  // Up to kModelMeshVertexLimit distinct vertices of one material.
  struct Part {
    qm::map<Vertex, uint16_t> map;
    qm::vector<float> positions, normals, texcoords;
    qm::vector<uint16_t> indices;
    double min[3], max[3];
    void Add(const Vertex& v);
  };
  struct Material {
    float emission[4] = {0, 0, 0, 1};
    float ambient[4] = {1, 1, 1, 1};
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {0, 0, 0, 1};
    float shininess = 0;
    float opacity = 1;
    qm::string texture;
    qm::vector<Part> parts;
    void AddTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
  };

  // One "f" statement; true when its triangles were added.
  bool ReadFace(core::Parser& parser, const char* text, size_t size);
  void LogDropped(const char* message, const char* text, size_t at, const char* detail);

  qm::map<qm::string, Material> m_materials;
  Material* m_current = nullptr;
  qm::vector<float> m_positions, m_normals, m_texcoords;  // each starts with its default entry
  LibraryLoader m_library;
  unsigned m_dropped = 0;
};
