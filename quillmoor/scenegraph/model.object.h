#pragma once
// A model read from its files and made drawable: one triangle mesh per
// material, in GL buffers, with its texture. Main thread only (it makes GL
// objects). Made with mem::make and reference count 1; the caller owns that
// reference and hands it on to the model node with SendToSceneGraph.
#include "framework/generic/containers.h"
#include "quillmoor/scenegraph/model.data.h"
#include "quillmoor/scenegraph/object3d.h"
#include "quillmoor/scenegraph/scene.objects.h"

class Object3D : public IObject3D {
 public:
  // Loads name + ".model" or name + ".obj" and makes the meshes; callers
  // test IsLoaded afterwards.
  void Setup(const qm::string& name) override;
  void ClearMeshes() override;
  bool IsLoaded() override;
  uint32_t SendToSceneGraph(unsigned int parent, bool relative) override;

  const qm::vector<TriangleMesh>& Meshes() const { return m_meshes; }

 private:
  // Turns the read records into meshes (texture names looked up in
  // `folder`), then frees the blob.
  void Initialize(ModelData& model, const qm::string& folder);

  // Each mesh holds its own texture reference and buffer share.
  qm::vector<TriangleMesh> m_meshes;
};
