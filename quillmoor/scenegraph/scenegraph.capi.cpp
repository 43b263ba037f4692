// The scene graph's exported C entries beside its start: markers and picks
// for the program, until the scriptable classes reach them by name.
#include <cmath>

#include "interfaces/framework/opengl.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
const Vector4<float> kMarkerColour(1, 0.45f, 0, 1);
int g_last_answer = -2;

bool Within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

void Answer(uint64_t, int32_t node) { g_last_answer = node; }
}  // namespace

extern "C" int qmSceneAddMarker(double longitude, double latitude, double ground, double size) {
  SceneGraph* graph = g_pSceneGraph;
  if (!graph || !Within(longitude, -180, 180) || !Within(latitude, -90, 90) || !Within(ground, -12000, 9000) ||
      !Within(size, 1, 1e7))
    return -1;
  const uint32_t place = graph->AddNode(0, false);
  base::Orientation& o = graph->GetSceneNode(place)->m_orientation;
  o.m_lla = Vector3<double>(longitude * earth::kRadiansPerDegree, latitude * earth::kRadiansPerDegree,
                            1.0 + ground / earth::kMetersPerUnit);
  o.SetEarth();
  const uint32_t id = graph->AddDynamicMesh(place, true);
  InstanceNode* node = static_cast<InstanceNode*>(graph->GetSceneNode(id));
  DynamicMesh& mesh = *graph->DynamicMeshOf(id);
  graph->SetDynamicMeshType(node, mesh, IOpenGL::kTriangles);
  graph->SetDynamicMeshColor(node, mesh, kMarkerColour);
  // The node's frame has +y away from the earth's centre: the tip at the
  // origin, the top square `size` above it.
  const double h = size / earth::kMetersPerUnit, w = h * 0.5;
  const Vector4<double> tip(0, 0, 0, 1);
  const Vector4<double> top[4] = {{-w, h, -w, 1}, {w, h, -w, 1}, {w, h, w, 1}, {-w, h, w, 1}};
  for (int i = 0; i < 4; ++i) {
    // Sides turning counter-clockwise seen from outside.
    for (const Vector4<double>& v : {tip, top[i], top[(i + 1) % 4]}) graph->AppendDynamicMesh(node, mesh, v);
  }
  for (int i : {0, 2, 1, 0, 3, 2}) graph->AppendDynamicMesh(node, mesh, top[i]);
  return static_cast<int>(id);
}

extern "C" int qmScenePick(int x, int y) {
  if (!g_pSceneGraph) return 0;
  g_last_answer = -2;
  g_pSceneGraph->Pick(Vector2<int>(x, y), Answer, 0);
  return 1;
}

extern "C" int qmSceneLastPicked(void) { return g_last_answer; }
