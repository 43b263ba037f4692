/*
 * Turns a loaded model into GL buffers and textures and places it in the scene graph. Setup drops
 * the old meshes, has the files read into a ModelData and passes it to Initialize, which makes one
 * mesh per record and then empties the blob. Every offset is checked against the blob before bytes
 * are read through it. A failed load or a missing device leaves no meshes, which IsLoaded reports.
 */
#include "quillmoor/scenegraph/model.object.h"

#include <cstring>

#include "framework/core/global.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/scenegraph/model.source.h"

namespace {

const char kTextureScheme[] = "framework/opengl.texture://";

// True when `bytes` from `offset` lie inside the blob.
bool Inside(core::Buffer& blob, uint32_t offset, uint64_t bytes) {
  // The sum is made in 64 bits: in 32 bits, offset 4294967290 plus 12 would wrap to 6 and pass.
  // Offset 0 stands for "none" and is refused.
  return offset != 0 && uint64_t(offset) + bytes <= blob.size();
}

// Null when the range is not inside the blob or GL gives no buffer; the mesh is still made,
// without that array.
IBufferObject* BufferFrom(core::Buffer& blob, uint32_t offset, uint64_t bytes) {
  if (!Inside(blob, offset, bytes)) return nullptr;
  IBufferObject* buffer = global::gl->CreateBufferObject();
  if (!buffer) return nullptr;
  buffer->Setup(3, 1, nullptr);
  buffer->Load(static_cast<unsigned>(bytes), blob(offset));
  return buffer;
}

ITextureObject* TextureFor(core::Buffer& blob, uint32_t name, const qm::string& folder) {
  if (!global::rscmgr) return nullptr;
  IResource* found = nullptr;
  if (name != 0 && name < blob.size()) {
    // The name ends at its NUL or, failing one, at the blob's end.
    const char* text = reinterpret_cast<const char*>(blob(name));
    found = global::rscmgr->Get(kTextureScheme + folder + qm::string(text, strnlen(text, blob.size() - name)));
  } else {
    // A record without a name, or with one that starts outside the blob, gets the built-in white
    // texture.
    found = global::rscmgr->GetExisting(qm::string(kTextureScheme) + "builtin.white");
  }
  ITextureObject* texture = dynamic_cast<ITextureObject*>(found);
  // A resource of another type is of no use here, so its reference is given back before null is
  // returned.
  if (found && !texture) found->Release();
  return texture;
}

Vector4<float> Colour(const float (&c)[4]) { return Vector4<float>(c[0], c[1], c[2], c[3]); }

}  // namespace

void Object3D::Setup(const qm::string& name) {
  // Comes before the load, so a failure does not leave the previous model's meshes in place.
  ClearMeshes();
  ModelData model;
  qm::string folder;
  if (!LoadModelFiles(name, model, folder)) return;
  Initialize(model, folder);
}

void Object3D::Initialize(ModelData& model, const qm::string& folder) {
  // Buffers need the device; without one there is nothing to draw into.
  if (!global::gl) return;
  core::Buffer& blob = model.blob;
  m_meshes.reserve(model.meshes.size());
  for (const ModelMeshRecord& r : model.meshes) {
    TriangleMesh mesh;
    mesh.m_emission = Colour(r.emission);
    mesh.m_ambient = Colour(r.ambient);
    mesh.m_diffuse = Colour(r.diffuse);
    mesh.m_specular = Colour(r.specular);
    mesh.m_shininess = r.shininess;
    mesh.m_opacity = r.opacity;
    mesh.m_wrap = r.wrap;
    mesh.m_vertex_count = r.vertex_count;
    mesh.m_index_count = r.index_count;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) mesh.m_local.row(row)[col] = r.local[row * 4 + col];
    mesh.TakeTexture(TextureFor(blob, r.texture, folder));
    IBufferObject *positions = nullptr, *normals = nullptr, *texcoords = nullptr, *indices = nullptr;
    if (r.vertex_count != 0) {
      // A position or normal is three floats, 12 bytes, a texture coordinate 8 and an index 2. The
      // products are 64 bits wide, so a huge count cannot wrap to a small size that passes the
      // check.
      positions = BufferFrom(blob, r.positions, uint64_t(r.vertex_count) * 12);
      normals = BufferFrom(blob, r.normals, uint64_t(r.vertex_count) * 12);
      texcoords = BufferFrom(blob, r.texcoords, uint64_t(r.vertex_count) * 8);
    }
    if (r.index_count != 0) indices = BufferFrom(blob, r.indices, uint64_t(r.index_count) * 2);
    mesh.TakeBuffers(positions, normals, texcoords, indices);
    m_meshes.push_back(mesh);
  }
  // Must stay last: names and arrays are read out of the blob throughout the loop.
  model.blob.resize(0);
}

void Object3D::ClearMeshes() { m_meshes.clear(); }

bool Object3D::IsLoaded() { return !m_meshes.empty(); }

uint32_t Object3D::SendToSceneGraph(unsigned int parent, bool relative) {
  ISceneGraph* graph = global::scenegraph;
  // Leaves before Attach, so without a graph the reference count does not change.
  if (!graph) return ~0u;
  // The node takes a reference of its own; ours stays with the caller.
  Attach();
  const uint32_t node = graph->AddObject3DNode(parent, this, relative);
  if (node == ~0u) return node;
  // A model without meshes still gets its node, only with no children.
  for (const TriangleMesh& mesh : m_meshes) graph->AddTriangleMesh(mesh, node, true);
  return node;
}
