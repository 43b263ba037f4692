// The frame's set-up and walk: cameras, then a breadth-first pass over the
// enabled nodes that culls by bounding sphere and box, sorts nodes into the
// normal or near depth class and queues the visible mesh instances.
#include <cmath>
#include <limits>

#include "framework/core/debug/platform.stubs.h"
#include "framework/core/global.h"
#include "framework/core/rendering/render.box.h"
#include "framework/generic/math/polar.h"
#include "framework/generic/math/sphere.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/texture.h"
#include "interfaces/framework/window.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
// PreRender fixes the screen size and view cameras, then runs Update, whose walk hands surviving
// mesh instances through InstanceNode::Update to UpdateMesh. That fills m_opaque, m_translucent
// and m_ortho for the frame's passes. The cameras must be final before the walk, since culling,
// lighting and the translucent order read them. Depth class 1 is the normal range and 2 the near
// range, each with its own camera.
const double kInf = std::numeric_limits<double>::infinity();
const double kSmallestArea = 16.0;  // square pixels
const int kWalkTracker = 3;
// Box colours (outline, fill) for normal, near and screen-space nodes.
const Vector4<float> kBoxColours[3][2] = {
    {{0, 1, 0, 1}, {0, 1, 0, 0.15f}},
    {{1, 1, 0, 1}, {1, 1, 0, 0.15f}},
    {{0, 0.6f, 1, 1}, {0, 0.6f, 1, 0.15f}},
};

Vector3<float> ToFloat(const Vector3<double>& v) {
  return Vector3<float>(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
}  // namespace

void InstanceNode::Update() {
  if (m_graph && (m_object_kind == ISceneObject::kTriangleMesh || m_object_kind == ISceneObject::kDynamicMesh))
    m_graph->UpdateMesh(this);
}

// A priority queue keeps its largest element on top. Squared distances sort like distances: 2 and
// 3 compare as 4 and 9, so 3 comes out first. The view camera must not move while entries are
// queued.
bool SceneGraph::Sort3D::operator()(const tInstanceInfo& a, const tInstanceInfo& b) const {
  const Vector4<double>& p = graph->m_view_camera.m_position;
  auto distance2 = [&p](const tInstanceInfo& e) {
    const float dx = e.position[0] - static_cast<float>(p.x), dy = e.position[1] - static_cast<float>(p.y),
                dz = e.position[2] - static_cast<float>(p.z);
    return dx * dx + dy * dy + dz * dz;
  };
  return distance2(a) < distance2(b);
}

bool SceneGraph::Sort2D::operator()(const tInstanceInfo& a, const tInstanceInfo& b) const {
  // The matrix is read at each comparison, so a queued node's transform must stay unchanged until
  // it is popped.
  return a.node->World()(2, 3) < b.node->World()(2, 3);
}

void SceneGraph::PreRender(base::Camera& planet_camera, Vector2<double> sun, IPointLabeler*, ITextureObject* texture) {
  IOpenGL* gl = global::gl;
  // A renderer that could not be created stays null and is tried again next frame.
  if (!m_renderer_object && (m_renderer_object = IRendererObject3D::Create())) m_renderer_object->Init();
  if (!m_renderer_ortho && (m_renderer_ortho = IRendererObject3DOrtho::Create())) m_renderer_ortho->Init();
  if (!m_renderer_mesh && (m_renderer_mesh = IRendererMesh::Create())) m_renderer_mesh->Init();
  m_sun = sun;
  if (global::window) {
    Vector2<int> size = global::window->GetSize();
    m_screen_width = size.x;
    m_screen_height = size.y;
  } else if (gl && gl->m_viewport) {
    // Without a window (offscreen drawing) the viewport is the screen.
    AABR<int> r = gl->m_viewport->GetWindowRect();
    m_screen_width = r.max.x - r.min.x;
    m_screen_height = r.max.y - r.min.y;
  }
  if (m_current_camera >= 0)
    UpdateCamera(kKeepGround);
  else
    m_view_camera = planet_camera;
  Update();
  if (!m_picks.empty() && gl) {
    m_flags |= kPickArmed;
    m_selection_counter = 0;
    m_selection.clear();
    // Untouched pixels keep the cleared stencil value, 255 in 8 bits. This entry maps it to
    // 0xFFFFFFFF, which is -1 as a signed id: no node.
    m_selection[255] = 0xFFFFFFFFu;
    // The count is fixed here, so a pick queued later waits for the next frame.
    m_armed_picks = m_picks.size();
    if (gl->m_viewport) {
      // Only the stencil under the pick points is read: clearing just their
      // rectangle spares a pass over the whole depth and stencil buffer.
      if (gl->m_fragment_test) {
        // A GL clear obeys the scissor rectangle. The test is switched off again right after, or
        // it would clip the passes too.
        gl->m_fragment_test->ScissorTestWindow(PickBounds(m_armed_picks));
        gl->m_fragment_test->ScissorTestEnable();
      }
      gl->m_viewport->SetClearStencil(0xFFFFFFFFu);
      gl->m_viewport->Clear(false, false, true);
      if (gl->m_fragment_test) gl->m_fragment_test->ScissorTestDisable();
    }
    if (gl->m_fragment_test) gl->m_fragment_test->StencilTestOperation(1, 1, 2);
  }
  if (gl && gl->m_rasterizer) gl->m_rasterizer->SetDepthMask(true);
  if (gl && gl->m_fragment_test) {
    gl->m_fragment_test->DepthTestPassOn(3);
    gl->m_fragment_test->SetDepthTest(true);
  }
  if (gl && gl->m_blend) gl->m_blend->SetEnabled(false);
  m_view_camera.ChangeNearMultiplier(1.0);
  m_second_texture = texture;
}

void SceneGraph::Update() {
  perf::CpuWatch watch(kWalkTracker, true);
  m_near_range_far = kInf;
  // Restarts from the seed, so the depth shrinks again once a large screen-space instance is gone.
  m_ortho_half_depth = m_ortho_seed;
  const base::Camera& view = m_view_camera;
  const base::Camera& near_view = m_near_view_camera;
  const Vector3<double> P = view.m_position.xyz();
  const Vector3<double> V = view.m_direction.xyz().normalized();
  const double N = view.m_near;
  // Half the height of the near plane, which the size test uses to turn lengths into pixels.
  const double t = std::tan(view.m_fov * M_PI / 180.0 * 0.5) * N;
  const double t_near = std::tan(near_view.m_fov * M_PI / 180.0 * 0.5) * near_view.m_near;
  // Every mesh's lighting needs the sun's direction: worked out once a walk.
  m_sun_direction =
      polar_to_carthesian<double>()(m_sun.x * earth::kRadiansPerDegree, m_sun.y * earth::kRadiansPerDegree, 1.0);
  // This queue is shared with SetTriangleMesh, so nothing called during the walk may use that.
  m_walk.clear();
  m_walk.push_back(m_nodes[0]);
  while (!m_walk.empty()) {
    ISceneNode* p = m_walk.front();
    m_walk.pop_front();
    // Id 0 ends the list, as the root is nobody's child.
    for (uint32_t id = p->m_first_child; id; id = m_nodes[id]->m_next_sibling) {
      ISceneNode* c = m_nodes[id];
      // A disabled node is not queued, so its whole subtree is skipped.
      if (!c->IsEnabled()) continue;
      c->SetFlag(ISceneNode::kVisible, true);
      c->SetDepthClass(1);
      // Breadth-first order has already settled the parent's matrix when a child needs it.
      c->CalcWorldTransform();
      // A node without a box cannot be tested: it stays visible in class 1, and its children are
      // judged on their own.
      if (c->m_box != g_NullBox) {
        const Matrix44<double>& W = c->World();
        const Vector3<double> C = (W * Vector4<double>(c->m_box.Center(), 1)).xyz();
        // The distance from centre to corner, so an unscaled 2 x 2 x 2 box gives about 1.73.
        const double r = (C - (W * Vector4<double>(c->m_box.min, 1)).xyz()).length();
        if (c->IsScreenSpace()) {
          if (c->GetKind() == ISceneNode::kInstance) m_ortho_half_depth = std::max(m_ortho_half_depth, r);
        } else {
          // Only the centre is tested, not the radius. As with the later tests, continue drops the
          // whole subtree, so a parent's box must enclose its children's.
          if ((c->m_tests & ISceneNode::kEarthTest) && Sphere::IntersectTestUnit2(P, C)) {
            c->SetFlag(ISceneNode::kVisible, false);
            continue;
          }
          // The distance to the sphere's nearest point, negative with the camera inside. A centre
          // 10 m away with r = 9 m gives 1 m, which is near class if N is 2 m.
          const double dist = (C - P).length() - r;
          if (p->DepthClass() == 1) {
            if ((c->m_tests & ISceneNode::kNearPlaneTest) && dist <= N) c->SetDepthClass(2);
          } else {
            // Below a near node the class is inherited, which keeps the parts of one model in one
            // depth range.
            c->SetDepthClass(p->DepthClass());
          }
          const bool near = c->DepthClass() != 1;
          const base::Camera& K = near ? near_view : view;
          const double k = near ? t_near : t;
          if ((c->m_tests & ISceneNode::kSizeTest) && r != 0) {
            // The projected radius in pixels. With r = 1, depth 100, a 90 degree view and 1000
            // rows it is 5, an area of 79, and is kept; at depth 300 it is 1.67, an area of 8.7,
            // and is culled. Behind the camera s is negative, but squaring hides that, so the
            // camera test must reject such nodes.
            const double s = r * K.m_near / V.dot(C - P) / k * m_screen_height * 0.5;
            if (s * M_PI * s < kSmallestArea) {
              c->SetFlag(ISceneNode::kVisible, false);
              continue;
            }
          }
          if ((c->m_tests & ISceneNode::kCameraTest) && !K.IsVisible(c->m_box, W)) {
            c->SetFlag(ISceneNode::kVisible, false);
            continue;
          }
        }
        if (m_flags & kRenderBoxes) DrawBox(c);
      }
      c->Update();
      m_walk.push_back(c);
    }
  }
}

void SceneGraph::UpdateMesh(InstanceNode* n) {
  ISceneNode* parent = GetSceneNode(n->m_parent);
  Matrix44<double> inverse = n->World();
  inverse.inverse_orthogonal();
  inverse.transpose();
  n->m_lighting_frame = (parent ? parent->m_lighting_frame : Matrix44<double>()) * inverse;
  // Screen-space instances keep these defaults: light along +z at full strength, whatever the sun
  // does.
  tInstanceInfo e{{0, 0, 1, 0}, {0, 0, 0}, 1.0f, n};
  if (!n->IsScreenSpace()) {
    const Vector3<double>& S = m_sun_direction;
    Matrix44<double> transposed = n->World();
    transposed.transpose();
    // For a rotation the transpose is the inverse, so this brings the sun into the node's frame:
    // turned 90 degrees about z, a sun along +y becomes +x. Taking xyz drops the translation, and
    // normalizing removes scale.
    const Vector3<float> light = ToFloat((transposed * Vector4<double>(S, 0)).xyz()).normalized();
    e.light[0] = light.x, e.light[1] = light.y, e.light[2] = light.z, e.light[3] = 0;
    // A sun 60 degrees from the camera's up gives 0.5; at 90 degrees or more it gives 0.
    e.light_factor = static_cast<float>(std::clamp(S.dot(m_view_camera.m_up.xyz()), 0.0, 1.0));
  }
  auto translucent_at = [&](const Matrix44<double>& m) {
    const Vector4<double> c = m.get_col(3);
    e.position[0] = static_cast<float>(c.x), e.position[1] = static_cast<float>(c.y),
    e.position[2] = static_cast<float>(c.z);
    // Pushed only once the position is filled in, because the queue sorts on insertion.
    m_translucent.push(e);
  };
  if (n->m_object_kind == ISceneObject::kTriangleMesh) {
    const TriangleMesh& m = m_triangle_meshes[n->m_index];
    // Tested before opacity, so even a fully transparent screen-space mesh is queued here.
    if (n->IsScreenSpace()) {
      m_ortho.push(e);
    } else if (m.m_opacity != 1.0f || (m.m_texture && m.m_texture->HasAlpha())) {
      // At zero opacity nothing is queued. The mesh's own matrix is included, so sorting uses the
      // mesh's origin rather than the node's.
      if (m.m_opacity > 0) translucent_at(n->World() * m.m_local);
    } else {
      // Triangle meshes go to the front and dynamic ones to the back: triangle A, dynamic D, then
      // triangle B leaves B, A, D.
      m_opaque.push_front(e);
    }
  } else {
    const DynamicMesh& m = m_dynamic_meshes[n->m_index];
    if (m.m_vertices.empty()) return;
    if (n->IsScreenSpace())
      m_ortho.push(e);
    else if (m.m_color.w == 1.0f)
      m_opaque.push_back(e);
    else if (m.m_color.w > 0)
      translucent_at(n->World());
  }
}

void SceneGraph::DrawBox(ISceneNode* node) {
  IOpenGL* gl = global::gl;
  if (!gl || !gl->m_renderer_solid) return;
  if (!m_boxes) m_boxes = new core::RenderBox;
  // Indexes kBoxColours and also selects the projection and depth range.
  int kind = node->IsScreenSpace() ? 2 : node->DepthClass() != 1 ? 1 : 0;
  Matrix44<double> view_projection;
  if (kind == 2) {
    view_projection.orthogonal_projection(0, m_screen_width, 0, m_screen_height, -m_ortho_half_depth,
                                          m_ortho_half_depth);
  } else {
    const base::Camera& camera = kind == 1 ? m_near_view_camera : m_view_camera;
    view_projection = camera.m_projection * camera.m_view;
  }
  // Near and screen-space boxes get the front fifth of the depth range, so they stay ahead of
  // normal ones whichever camera's depths they carry.
  if (gl->m_rasterizer) gl->m_rasterizer->SetDepthRange(kind == 0 ? 0.2 : 0.0, kind == 0 ? 1.0 : 0.2);
  m_boxes->Reset();
  m_boxes->Add(node->m_box, node->World());
  m_boxes->Render(view_projection, kBoxColours[kind][0], kBoxColours[kind][1]);
}
