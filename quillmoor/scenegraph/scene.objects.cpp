// Triangle and dynamic meshes: their draw calls, and how mesh copies share
// their texture and GL buffers (each copy holds them, the last one frees).
#include "quillmoor/scenegraph/scene.objects.h"

#include "framework/core/global.h"
#include "framework/core/rendering/solid.renderer.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/texture.h"

namespace {
// GL ES has no polygons: a polygon mesh is not drawn.
const unsigned kPolygon = 7;

// mode 2 draws front faces, 1 back faces, 0 the whole mesh twice unculled.
template <typename Draw>
void TwoSided(ISceneGraph::CULL_MODE mode, Draw draw) {
  IOpenGL* gl = global::gl;
  if (!gl) return;
  // Culling is switched on here but not off again, and kCullNone leaves the cull state as it found
  // it. Without a rasterizer the draws still go out.
  if (mode != ISceneGraph::kCullNone && gl->m_rasterizer) gl->m_rasterizer->EnableFaceCull();
  // The cull setting stays the same while the winding that counts as front is swapped, so this
  // pass keeps the faces the second one drops.
  if (mode != ISceneGraph::kCullBack) {
    if (gl->m_rasterizer) gl->m_rasterizer->SetFrontFace(false);
    draw();
    if (mode == ISceneGraph::kCullFront) return;
  }
  if (gl->m_rasterizer) gl->m_rasterizer->SetFrontFace(true);
  draw();
}
}  // namespace

// Reached through TriangleMesh when holders falls to 0. A buffer the mesh lacks may be null, as
// deleting null does nothing.
MeshBuffers::~MeshBuffers() {
  delete positions;
  delete normals;
  delete texcoords;
  delete indices;
}

// The member initialisers have already set texture and buffers to null, so the Let inside the
// assignment finds nothing to give back.
TriangleMesh::TriangleMesh(const TriangleMesh& o) : ISceneObject(o) { *this = o; }

TriangleMesh& TriangleMesh::operator=(const TriangleMesh& o) {
  if (this == &o) return *this;
  // The new references are counted before the old ones go. For two copies that already share
  // buffers, holders runs 2, 3, 2 and never touches 0.
  if (o.m_texture) o.m_texture->Attach();
  if (o.m_buffers) ++o.m_buffers->holders;
  Let();
  m_node = o.m_node;
  m_emission = o.m_emission;
  m_ambient = o.m_ambient;
  m_diffuse = o.m_diffuse;
  m_specular = o.m_specular;
  m_shininess = o.m_shininess;
  m_opacity = o.m_opacity;
  m_texture = o.m_texture;
  m_wrap = o.m_wrap;
  m_vertex_count = o.m_vertex_count;
  m_index_count = o.m_index_count;
  m_buffers = o.m_buffers;
  m_local = o.m_local;
  return *this;
}

TriangleMesh::~TriangleMesh() { Let(); }

// Clearing both pointers makes a second call harmless. With three copies, holders goes 3, 2, 1 and
// the last Let deletes the buffers.
void TriangleMesh::Let() {
  if (m_texture) m_texture->Release();
  m_texture = nullptr;
  if (m_buffers && --m_buffers->holders == 0) delete m_buffers;
  m_buffers = nullptr;
}

// No Attach here: the caller's reference becomes the mesh's, so the caller must not release it
// afterwards.
void TriangleMesh::TakeTexture(ITextureObject* texture) {
  if (m_texture) m_texture->Release();
  m_texture = texture;
}

// Other copies keep the old set, since only this mesh moves to a new block with holders at 1. The
// buffers passed in must not belong to the old set, which may be deleted first. Neither count is
// updated here; m_index_count must be made to fit the new indices before drawing.
void TriangleMesh::TakeBuffers(IBufferObject* positions, IBufferObject* normals, IBufferObject* texcoords,
                               IBufferObject* indices) {
  if (m_buffers && --m_buffers->holders == 0) delete m_buffers;
  m_buffers = new MeshBuffers;
  m_buffers->positions = positions;
  m_buffers->normals = normals;
  m_buffers->texcoords = texcoords;
  m_buffers->indices = indices;
}

// Binds only the indices; the vertex inputs have to be bound beforehand, as the shader renderer
// does in InstanceBegin.
void TriangleMesh::Render() {
  if (!global::gl || !m_buffers) return;
  global::gl->BindIndexArray(m_buffers->indices);
  global::gl->RenderIndexed(IOpenGL::kTriangles, m_index_count);
}

void TriangleMesh::RenderTranslucent(ISceneGraph::CULL_MODE mode) {
  if (!global::gl || !m_buffers) return;
  // One binding serves both passes of TwoSided.
  global::gl->BindIndexArray(m_buffers->indices);
  TwoSided(mode, [this] { global::gl->RenderIndexed(IOpenGL::kTriangles, m_index_count); });
}

void TriangleMesh::RenderWireFrame() {
  if (!m_buffers) return;
  core::SolidRenderer::RenderIndexed(m_buffers->positions, m_buffers->indices, m_index_count, 3);
}

void DynamicMesh::Render() {
  if (!global::gl || m_type == kPolygon || m_vertices.empty()) return;
  // Only the count comes from m_vertices. The shader renderer binds its own transformed copy,
  // which never shrinks, so that copy's size could not be used here.
  global::gl->Render(m_type, static_cast<unsigned>(m_vertices.size()), 0);
}

void DynamicMesh::RenderTranslucent(ISceneGraph::CULL_MODE mode) {
  if (!global::gl || m_type == kPolygon || m_vertices.empty()) return;
  TwoSided(mode, [this] { global::gl->Render(m_type, static_cast<unsigned>(m_vertices.size()), 0); });
}
