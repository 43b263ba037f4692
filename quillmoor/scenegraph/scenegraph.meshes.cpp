// Editing one mesh: materials, textures and texture-coordinate transforms of
// triangle meshes; vertices, colours and frustum outlines of dynamic meshes.
#include <cmath>

#include "framework/core/global.h"
#include "framework/core/rendering/cube.h"
#include "framework/generic/math/polar.h"
#include "framework/core/string/string.util.h"
#include "framework/image/image.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
// A corner of an open frustum lies at infinity (w = 0): it cannot grow a box.
const double kSmallestW = 1e-12;

// The matrix comes in by value, so inverting it in place leaves the caller's own copy as it was.
Matrix44<double> Inverse(Matrix44<double> m) {
  m.inverse_orthogonal();
  return m;
}
}  // namespace

// The pointer goes straight into the mesh table, so use it at once: adding or removing a mesh can
// move the entries under it.
TriangleMesh* SceneGraph::TriangleMeshOf(uint32_t id) {
  InstanceNode* node = dynamic_cast<InstanceNode*>(GetSceneNode(id));
  // An unknown id gives a null node, and dynamic_cast turns null, or a node of another class, into
  // null, so one test covers them all. The kind is checked before the index because each kind
  // counts in its own table.
  if (!node || node->m_object_kind != ISceneObject::kTriangleMesh || node->m_index >= m_triangle_meshes.size())
    return nullptr;
  return &m_triangle_meshes[node->m_index];
}

DynamicMesh* SceneGraph::DynamicMeshOf(uint32_t id) {
  InstanceNode* node = dynamic_cast<InstanceNode*>(GetSceneNode(id));
  if (!node || node->m_object_kind != ISceneObject::kDynamicMesh || node->m_index >= m_dynamic_meshes.size())
    return nullptr;
  return &m_dynamic_meshes[node->m_index];
}

void SceneGraph::SetTriangleMeshDiffuse(InstanceNode*, TriangleMesh& mesh, const Vector4<float>& colour) {
  mesh.m_diffuse = colour;
  Changed();
}

void SceneGraph::SetTriangleMeshAmbient(InstanceNode*, TriangleMesh& mesh, const Vector4<float>& colour) {
  mesh.m_ambient = colour;
  Changed();
}

void SceneGraph::SetTriangleMeshEmission(InstanceNode*, TriangleMesh& mesh, const Vector4<float>& colour) {
  mesh.m_emission = colour;
  Changed();
}

void SceneGraph::SetTriangleMeshSpecular(InstanceNode*, TriangleMesh& mesh, const SpecularInfo& info) {
  mesh.m_specular = Vector4<float>(info.r, info.g, info.b, info.a);
  mesh.m_shininess = info.shininess;
  Changed();
}

void SceneGraph::SetTriangleMeshOpacity(InstanceNode*, TriangleMesh& mesh, float opacity) {
  mesh.m_opacity = opacity;
  Changed();
}

void SceneGraph::SetTriangleMeshTexWrapMode(InstanceNode*, TriangleMesh& mesh, unsigned wrap) {
  mesh.m_wrap = wrap;
  Changed();
}

void SceneGraph::SetTriangleMeshTexture(InstanceNode* node, TriangleMesh& mesh, const qm::string& name) {
  IResource* found = global::rscmgr ? global::rscmgr->Get("framework/opengl.texture://" + name) : nullptr;
  ITextureObject* texture = dynamic_cast<ITextureObject*>(found);
  // A resource that is not a texture would keep its reference for good once the cast has lost it,
  // so it goes back here. The mesh then takes null, as it does for a name that finds nothing.
  if (found && !texture) found->Release();
  // The mesh gives its old reference back and keeps the new one.
  mesh.TakeTexture(texture);
  mesh.m_wrap = 1;
  node->m_instance_flags |= InstanceNode::kOwnsTexture;
  Changed();
}

// The label cache recycles its textures for other texts, so the instance
// draws the text into a texture of its own, released with the mesh.
void SceneGraph::SetTriangleMeshTextureAsFont(InstanceNode* node, TriangleMesh& mesh, const FontTexInfo& info) {
  auto found = m_fonts.find(info.font);
  if (found == m_fonts.end()) {
    IResource* resource = global::rscmgr ? global::rscmgr->Get("framework/font.font2d://" + info.font) : nullptr;
    IFont2D* font = dynamic_cast<IFont2D*>(resource);
    if (resource && !font) resource->Release();
    // A null font is stored as well, so a name that failed once is not asked for again.
    found = m_fonts.emplace(info.font, font).first;
  }
  IFont2D* font = found->second;
  ITextureMgr* textures = global::gl ? global::gl->m_texture_mgr : nullptr;
  // Leaving here keeps the mesh's present texture and wrap mode, and comes before BeginRenderText,
  // so that call still has its EndRenderText on every path.
  if (!font || !textures) return;
  const qm::string text = core::StringUtil::ToUnicode(info.text, core::StringUtil::CodePage(1));
  const Vector2<int> size = font->BeginRenderText(text);
  image::Image bitmap;
  font->RenderText(size, text, bitmap);
  ITextureObject* texture = textures->CreateTextureObject();
  if (texture && size.x > 0 && size.y > 0) {
    texture->Create2D(2, size.x, size.y, 0);
    // Bitmap rows follow each other without padding. Under an alignment of 4 a row of 5 bytes
    // would be read as 8 and each later row would start too far on. GL's default of 4 is put back
    // after the load, for uploads elsewhere.
    textures->SetPixelStoreUnpackAlignment(1);
    texture->Load(bitmap, 0, 0);
    textures->SetPixelStoreUnpackAlignment(4);
  }
  font->EndRenderText();
  mesh.TakeTexture(texture);
  mesh.m_wrap = 0;
  node->m_instance_flags |= InstanceNode::kOwnsTexture;
  Changed();
}

void SceneGraph::ResetTriangleMeshUVs(InstanceNode* node, TriangleMesh&, int) {
  node->m_texcoord_matrix.identity();
  Changed();
}

// The new rotation is multiplied on the right, so with column vectors it acts on a coordinate
// before the transforms already stored. Swapping the order of two calls therefore changes the
// result.
void SceneGraph::RotateTriangleMeshUVs(InstanceNode* node, TriangleMesh&, const Vector3<double>& hpr) {
  node->m_texcoord_matrix = node->m_texcoord_matrix * Matrix44<double>::create_from_euler(hpr.x, hpr.y, hpr.z);
  Changed();
}

void SceneGraph::TranslateTriangleMeshUVs(InstanceNode* node, TriangleMesh&, const Vector2<double>& v) {
  node->m_texcoord_matrix = node->m_texcoord_matrix * Matrix44<double>::create_translate(Vector3<double>(v.x, v.y, 0));
  Changed();
}

void SceneGraph::ScaleTriangleMeshUVs(InstanceNode* node, TriangleMesh&, const Vector2<double>& v) {
  node->m_texcoord_matrix.scale(Vector4<double>(v.x, v.y, 1, 1));
  Changed();
}

void SceneGraph::SetDynamicMeshColor(InstanceNode*, DynamicMesh& mesh, const Vector4<float>& colour) {
  mesh.m_color = colour;
  Changed();
}

// SetDynamicMeshAsFrustum picks its corner list by this type, so set the type first: a later
// change leaves the stored vertices as they are.
void SceneGraph::SetDynamicMeshType(InstanceNode*, DynamicMesh& mesh, unsigned type) {
  mesh.m_type = type;
  Changed();
}

void SceneGraph::SetDynamicMeshPointSize(InstanceNode*, DynamicMesh& mesh, double size) {
  mesh.m_point_size = size;
  Changed();
}

void SceneGraph::SetDynamicMeshLineWidth(InstanceNode*, DynamicMesh& mesh, double width) {
  mesh.m_line_width = width;
  Changed();
}

// The box takes x, y and z as they come, without dividing by w, so callers should pass points with
// w = 1, as AppendDynamicMeshPolar does.
void SceneGraph::AppendDynamicMesh(InstanceNode* node, DynamicMesh& mesh, const Vector4<double>& v) {
  mesh.m_vertices.push_back(v);
  node->m_box.Include(v.xyz());
  SendBoundBoxUp(node);
  Changed();
}

// Turns a globe position into the mesh's own frame. It climbs to the nearest ancestor that is not
// relative, gathers the local matrices on the way, then undoes that ancestor's world matrix and
// the gathered chain.
void SceneGraph::AppendDynamicMeshPolar(InstanceNode* node, DynamicMesh& mesh, const Vector3<double>& lla) {
  Matrix44<double> local;
  const ISceneNode* n = node;
  // The table size bounds the climb, so a loop in the parent links cannot hang it.
  for (size_t steps = 0; steps <= m_nodes.size() && n->IsRelative(); ++steps) {
    if (n->m_parent == 0) return;  // a screen-space chain has no place on the globe
    // Each parent goes on the left. For a mesh M under a relative node A under an absolute node B,
    // this ends as A.local * M.local with n at B.
    local = static_cast<const SceneNode*>(n)->m_local * local;
    n = GetSceneNode(n->m_parent);
    if (!n) return;
  }
  Vector3<double> p = polar_to_carthesian<double>()(lla.x, lla.y, lla.z);
  Vector4<double> v = Inverse(local) * (Inverse(n->World()) * Vector4<double>(p, 1));
  // Rounding in the two inverses can leave w slightly off, and AppendDynamicMesh expects exactly
  // 1.
  v.w = 1;
  AppendDynamicMesh(node, mesh, v);
}

void SceneGraph::ClearDynamicMesh(InstanceNode* node, DynamicMesh& mesh, int) {
  mesh.m_vertices.clear();
  // A box that is already null added nothing to its ancestors, so clearing an empty mesh skips the
  // rebuild. Otherwise the box must be reset first, for the rebuild to see it empty.
  if (node->m_box != g_NullBox) {
    node->m_box = g_NullBox;
    RebuildBoundBoxes();
  }
  Changed();
}

void SceneGraph::SetDynamicMeshAsFrustum(InstanceNode* node, DynamicMesh& mesh, const FrustumInfo& info) {
  // A relative chain must reach a node that is not relative; one that ends at the root while still
  // relative is refused. The return comes before the clearing, so a refused mesh keeps its old
  // outline.
  if (node->m_parent != 0) {
    bool placed = false;
    const ISceneNode* p = GetSceneNode(node->m_parent);
    for (size_t steps = 0; p && steps <= m_nodes.size(); ++steps) {
      if (!p->IsRelative()) {
        placed = true;
        break;
      }
      if (p->m_parent == 0) break;
      p = GetSceneNode(p->m_parent);
    }
    if (!placed) return;
  }
  ClearDynamicMesh(node, mesh, 0);
  Matrix44<double> inverse;
  const double fov = info.fov * M_PI / 180.0;
  // A far plane below the near one asks for an open frustum: near 0.1 with far 0 takes the
  // overload that has no far plane.
  if (info.far_plane >= info.near_plane)
    inverse.perspective_projection_inverse3(fov, info.aspect, 0, 0, info.near_plane, info.far_plane);
  else
    inverse.perspective_projection_inverse3(fov, info.aspect, info.near_plane);
  const Matrix44<double> P = Matrix44<double>::create_from_euler(0, M_PI, 0) * inverse;
  const uint16_t* indexes = core::Cube::Indexes(mesh.m_type);
  // A type of 8 or more has no entry in the table of counts, so the loop adds nothing and the mesh
  // stays cleared.
  const unsigned count = mesh.m_type < 8 ? core::Cube::m_uIndexCts[mesh.m_type] : 0;
  for (unsigned i = 0; i < count; ++i) {
    Vector4<double> v = P * Vector4<double>(core::Cube::m_vCube[indexes[i]], 1);
    // The vertex keeps its w undivided, so a corner at infinity can still be stored. Only the box
    // needs the real point: (2, 4, 6, 2) counts there as (1, 2, 3).
    mesh.m_vertices.push_back(v);
    if (std::fabs(v.w) >= kSmallestW) node->m_box.Include(v.xyz() / v.w);
  }
  SendBoundBoxUp(node);
  Changed();
}

bool SceneGraph::IsDynamicMeshWaiting(uint32_t id) {
  DynamicMesh* mesh = DynamicMeshOf(id);
  return mesh && mesh->m_waiting;
}
