// The scene graph component and the cameras of the frame.
#include "quillmoor/scenegraph/scenegraph.h"

#include <algorithm>
#include <cmath>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "interfaces/framework/font.h"
#include "framework/core/rendering/solid.renderer.h"
#include "framework/core/system/memory.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/window.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"
#include "framework/core/rendering/render.box.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"

// Owns the life of the process's one graph and turns the pose of a scene camera's node into view
// cameras. Initialize publishes the graph, whose constructor puts the root in slot 0. UpdateCamera
// reads the node's orientation, first refreshed by WorldFromChain for a relative node below the
// root. It then sets up a pair of base cameras that differ only in depth range. UseCamera and
// UseVisibilityCamera only store an index, -1 meaning none, so the cameras follow at the next
// UpdateCamera.
SceneGraph* g_pSceneGraph = nullptr;
const double g_fNearCamNearPlane = 1.5691701992610778e-07;

namespace {
// World lengths are in earth radii, so a length in metres is multiplied by this before use.
const double kOneMetre = 1.0 / earth::kMetersPerUnit;
// The near plane never comes from less than 5 m above the camera's floor.
const double kSmallestHeight = 5 * kOneMetre;
const double kFloorMetres = 10.0;
const double kToDegrees = earth::kDegreesPerRadian;
}  // namespace

namespace scenegraph {

bool Initialize() {
  // A later call keeps the existing graph, and with it the node ids that callers hold.
  if (g_pSceneGraph) return false;
  core::SolidRenderer::Initialize();
  g_pSceneGraph = mem::make<SceneGraph>();
  global::scenegraph = g_pSceneGraph;
  scenegraph_api_init();
  debug::LogDebug("scenegraph", "Scenegraph component loaded (%s build: %s %s, revision: %s)\n", "Release",
                  "Aug 13 2008", "15:49:21", "0000");
  return true;
}

void Shutdown() {}

}  // namespace scenegraph

extern "C" int qmInitScenegraph(void) { return scenegraph::Initialize() ? 1 : 0; }

SceneGraph::SceneGraph() : m_sun(0, 0) {
  SceneNode* root = mem::make<SceneNode>(true);
  root->SetFlag(ISceneNode::kScreenSpace, true);
  root->m_graph = this;
  // The root must be entry 0: sibling lists end on id 0, and a parent of 0 is tested for as the
  // root.
  m_nodes.push_back(root);
}

SceneGraph::~SceneGraph() {
  // Each global is cleared only if it still points here, so destroying another graph leaves the
  // published one in place.
  if (global::scenegraph == this) global::scenegraph = nullptr;
  if (g_pSceneGraph == this) g_pSceneGraph = nullptr;
  // The mesh copies give their textures and buffers back with the lists.
  m_triangle_meshes.clear();
  m_dynamic_meshes.clear();
  m_cameras.clear();
  // Freed from the back, so the root goes last.
  for (size_t i = m_nodes.size(); i-- > 0;) mem::_do_free(m_nodes[i]);
  m_nodes.clear();
  for (auto& font : m_fonts)
    if (font.second) font.second->Release();
  m_fonts.clear();
  // These are made on first use and may still be null, which delete accepts.
  delete m_renderer_object;
  delete m_renderer_ortho;
  delete m_renderer_mesh;
  delete m_boxes;
}

void SceneGraph::ShowBoundingBoxes(bool show) {
  // Only the box bit changes, because kPickArmed shares the same flags.
  m_flags = show ? (m_flags | kRenderBoxes) : (m_flags & ~kRenderBoxes);
  Changed();
}

void SceneGraph::ToggleBoundingBoxes() {
  m_flags ^= kRenderBoxes;
  Changed();
}

void SceneGraph::UpdateCamera(double ground) {
  if (m_current_camera >= 0)
    UpdateCamera(m_cameras[m_current_camera], m_view_camera, m_near_view_camera, ground);
  if (m_visibility_camera_index >= 0)
    UpdateCamera(m_cameras[m_visibility_camera_index], m_visibility_camera, m_near_visibility_camera, ground);
}

void SceneGraph::UpdateCamera(Camera& c, base::Camera& camera, base::Camera& near_camera, double ground) {
  // The sentinel is compared exactly; any other value is stored and reused by later calls that
  // pass kKeepGround.
  if (ground != kKeepGround) c.m_ground = ground;
  ISceneNode* node = GetSceneNode(c.m_node);
  if (!node) return;
  // PreRender sets the cameras before the walk, so without this a relative camera would use the
  // matrix of the previous walk.
  if (node->IsRelative() && node->m_parent != 0) WorldFromChain(node);
  const base::Orientation& pose = node->m_orientation;
  // The camera never goes below 10 m above its ground.
  const double floor = 1.0 + (c.m_ground + kFloorMetres) * kOneMetre;
  // Only the local distance is raised, not the node's pose. With ground at 100 m the floor is 110
  // m, so a node at 50 m is viewed from 110 m.
  const double d = std::max(pose.m_lla.z, floor);
  const double h = std::max(d - floor, kSmallestHeight);
  // A camera 1000 m up over ground 0 has h = 990 m; at a 60 degree field of view the near plane is
  // 990 * 0.866 * 0.5, about 429 m.
  c.m_dNearPlane = h * std::cos(c.m_dFOV * M_PI / 180.0 * 0.5) * 0.5;
  if (!(c.m_flags & Camera::kManualAspect) && global::gl && global::gl->m_viewport)
    c.m_dAspectRatio = global::gl->m_viewport->GetAspectRatio();
  // The orientation holds radians, while Setup is given degrees.
  const double lon = pose.m_lla.x * kToDegrees, lat = pose.m_lla.y * kToDegrees;
  const double heading = pose.m_hpr.x * kToDegrees, pitch = pose.m_hpr.y * kToDegrees,
               roll = pose.m_hpr.z * kToDegrees;
  const double inf = std::numeric_limits<double>::infinity();
  camera.Setup(lon, lat, d, heading, pitch, roll, c.m_dFOV, c.m_dAspectRatio, c.m_dOffsetX, c.m_dOffsetY,
               c.m_dNearPlane, inf);
  near_camera.Setup(lon, lat, d, heading, pitch, roll, c.m_dFOV, c.m_dAspectRatio, c.m_dOffsetX, c.m_dOffsetY,
                    g_fNearCamNearPlane, m_near_range_far);
}

// A relative camera's world matrix, made now from its chain of local
// matrices, without waiting for the walk; then its angles from the matrix.
void SceneGraph::WorldFromChain(ISceneNode* node) {
  qm::vector<const SceneNode*> chain;
  Matrix44<double> world;
  const ISceneNode* n = node;
  // The step limit ends the climb even if the parent links formed a loop.
  for (size_t steps = 0; steps < m_nodes.size() && n; ++steps) {
    if (!n->IsRelative()) {
      world = n->World();
      break;
    }
    chain.push_back(static_cast<const SceneNode*>(n));
    if (n->m_parent == 0) break;
    n = GetSceneNode(n->m_parent);
  }
  // The chain was gathered from the camera upwards, so it is multiplied from the back: world,
  // outermost local, and the camera's own local last.
  for (size_t i = chain.size(); i-- > 0;) world = world * chain[i]->m_local;
  node->m_orientation.m_matrix = world;
  // UpdateCamera reads the angles and position, not the matrix, so they must be derived again
  // here.
  node->m_orientation.SetPolar();
}

Camera* SceneGraph::GetCurrentCamera() { return m_current_camera >= 0 ? &m_cameras[m_current_camera] : nullptr; }

// Copies the camera as last set up, without recomputing it. On false, out is left untouched.
bool SceneGraph::CopyCurrentCamera(base::Camera& out, bool prefer_visibility) {
  if (prefer_visibility && m_visibility_camera_index >= 0) {
    out = m_visibility_camera;
    return true;
  }
  if (m_current_camera < 0) return false;
  out = m_view_camera;
  return true;
}

bool SceneGraph::UseCamera(int index) {
  // The cast keeps the comparison signed; unsigned, -1 would become a huge index and be refused.
  if (index < -1 || index >= static_cast<int>(m_cameras.size())) return false;
  m_current_camera = index;
  return true;
}

bool SceneGraph::UseVisibilityCamera(int index) {
  if (index < -1 || index >= static_cast<int>(m_cameras.size())) return false;
  m_visibility_camera_index = index;
  return true;
}
