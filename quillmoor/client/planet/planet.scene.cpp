// The scene graph's passes of the planet's frame, with the hinged and point
// labels drawn between its set-up and its opaque pass.
#include "quillmoor/client/planet/planet.h"
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/labeler.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/client/quillmoor.h"

namespace {
// Labels are drawn with the near plane pushed out, in front of the terrain.
const double kLabelNearMultiplier = 1.1;
}  // namespace

void Planet::RenderScenegraph() {
  ISceneGraph* graph = global::scenegraph;
  if (!graph) return;
  graph->PreRender(m_render_camera, m_sun_position, m_pointlabeler, nullptr);
  IRasterizer* rasterizer = global::gl ? global::gl->m_rasterizer : nullptr;
  if (rasterizer) {
    // Every label at the near end of the terrain's depth range: a label is
    // a flat card at its anchor's depth, so near the limb (or beside a
    // slope) the ground under the rest of its text lies nearer than the
    // anchor and would hide part of the name. Collection and the labelers
    // keep labels whose anchor is behind the globe out already.
    rasterizer->SetDepthRange(0.2, 0.2);
    rasterizer->SetDepthMask(false);
  }
  Quillmoor* client = global::active_quillmoor;
  if (client) client->m_camera.ChangeNearMultiplier(kLabelNearMultiplier);
  const double dt = client ? client->m_frame_dt : 0.0;
  if (m_hingedlabeler) m_hingedlabeler->Render(dt);
  if (m_pointlabeler) m_pointlabeler->Render(dt);
  if (client) client->m_camera.ChangeNearMultiplier(1.0);
  if (rasterizer) rasterizer->SetDepthMask(true);
  graph->RenderOpaque();
  graph->RenderTranslucent();
  graph->RenderOrthographic();
  if (m_flags & kDebugRender) graph->RenderWireframe();
  graph->PostRender();
}
