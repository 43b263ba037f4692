#pragma once
// Reading models in tests: OBJ text with an optional MTL text in memory, or
// a real model copied with its library and textures into a temporary folder.
#include <array>
#include <string>
#include <vector>

#include "quillmoor/scenegraph/model.data.h"
#include "quillmoor/scenegraph/model.obj.reader.h"

namespace modeltest {

// The library named by any "mtllib" is `mtl`.
ModelData ReadText(const std::string& obj, const std::string& mtl = "");
// Reads `path` as the OBJ reader does from a file, libraries beside it.
ModelData ReadFile(const std::string& path);

// A stored position carried back through the mesh's local matrix.
std::array<double, 3> Position(ModelData& model, const ModelMeshRecord& mesh, uint32_t vertex);
std::array<float, 3> Normal(ModelData& model, const ModelMeshRecord& mesh, uint32_t vertex);
std::array<float, 2> Texcoord(ModelData& model, const ModelMeshRecord& mesh, uint32_t vertex);
uint16_t Index(ModelData& model, const ModelMeshRecord& mesh, uint32_t i);
std::string TextureName(ModelData& model, const ModelMeshRecord& mesh);

// Every triangle of every mesh as its three corners' positions, rounded to
// 1e-4 so that the normalisation's rounding does not matter.
std::vector<std::array<std::array<double, 3>, 3>> Triangles(ModelData& model);

// The folder the fetch script keeps the test models in, per package.
std::string SourceModel(const std::string& package, const std::string& file);
// Copies files of a package into `folder`; fails the test when one is missing.
void CopyModel(const std::string& package, const std::vector<std::string>& files, const std::string& folder);

}  // namespace modeltest
