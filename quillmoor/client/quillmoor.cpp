// The client object: start-up, and the frame it drives as the root
// widget's controller.
#include "quillmoor/client/quillmoor.h"

#include "framework/core/global.h"
#include "framework/framework/opengl/screen.query.h"
#include "framework/framework/system/system.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/resource.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/scenegraph/camera.pose.h"

// The zero m_rect counts as empty in IsEmpty, so with no widget and m_rect left unset,
// ScreenToWorld answers false and Pick gives infinity.
Quillmoor::Quillmoor() : m_sun_position(0, 0), m_rect(0, 0, 0, 0) {}

Quillmoor::~Quillmoor() {
  for (const tScrToWldAsync& pick : m_async_picks)
    if (pick.discard) pick.discard(pick.handle);
  m_async_picks.clear();
  delete m_screen_query_mgr;
  m_screen_query_mgr = nullptr;
  delete global::active_planet;  // the planet's destructor clears the pointer
  global::active_planet = nullptr;
  // Cleared only when it still names this client, so another one registered in the meantime stays
  // active.
  if (global::active_quillmoor == this) global::active_quillmoor = nullptr;
}

// Can run again: the planet and the query manager are deleted and replaced, while queued picks
// stay. A null widget is accepted, and GetRect then falls back to m_rect.
bool Quillmoor::Init(IWidget* widget) {
  m_widget = widget;
  if (widget) widget->SetBackgroundColor(IWidget::Colour(0, 0, 0, 0));
  delete global::active_planet;
  global::active_planet = new Planet();
  global::active_planet->Init();
  const qm::string packs = global::rscmgr ? global::rscmgr->GetGlobal("local_packs") : qm::string();
  pack::g_pack_mgr.Initialize(packs);
  delete m_screen_query_mgr;
  m_screen_query_mgr = new opengl::ScreenQueryManager();
  return true;
}

bool Quillmoor::Update(bool, Vector2<int>) {
  m_frame_dt = GetSystem().m_timer.GetLap().lap;
  if (m_screen_query_mgr) m_screen_query_mgr->Update();
  // Answers picks whose matrix an earlier render took. A callback that queues another pick cannot
  // keep this loop going, because the new one is not issued until a render.
  CompleteAsyncPicks();
  if (Planet* planet = global::active_planet) {
    const unsigned free_before = planet->m_tile_load_slots + planet->m_layer_load_slots;
    planet->Update(m_sun_position);
    m_frame_watch.AfterUpdate(free_before, planet->m_tile_load_slots + planet->m_layer_load_slots);
  }
  return false;
}

void Quillmoor::Render() {
  Planet* planet = global::active_planet;
  if (global::scenegraph) {
    // Uses the elevation found by the previous Render (0 on the first), since this frame's value
    // needs the camera that this call sets up.
    global::scenegraph->UpdateCamera(m_ground_elevation);
    if (planet) global::scenegraph->CopyCurrentCamera(planet->m_visibility_camera, true);
    global::scenegraph->CopyCurrentCamera(m_camera, false);
  }
  if (!planet) return;
  // The planet answers in earth radii from the centre, so 1.0 becomes 0 metres.
  m_ground_elevation =
      (planet->GetElevation(Vector2<double>(m_camera.m_longitude, m_camera.m_latitude)) - 1.0) * earth::kMetersPerUnit;
  // Must follow the camera copy, which overwrites m_camera, and precede the planet's Render, which
  // draws with it.
  m_camera.CutSphere(Vector4<double>(0, 0, 0, 1), 1.0);
  if (global::gl && global::gl->m_viewport) {
    IViewport* viewport = global::gl->m_viewport;
    viewport->SetClearColor(Vector4<float>(0, 0, 0, 0));
    viewport->SetClearDepth(1.0f);
    viewport->SetClearStencil(0);
    // The sky covers the colour buffer.
    viewport->Clear(false, true, true);
  }
  // Counted again here so that slots taken by the draw are kept apart from those taken in Update.
  const unsigned free_before = planet->m_tile_load_slots + planet->m_layer_load_slots;
  // Taken before the scene draws: a change made while it draws (a pick's
  // answer) then asks for one more frame.
  if (global::scenegraph) m_frame_watch.SceneDrawn(global::scenegraph->GetChangeCount());
  planet->Render(m_camera, false);
  const base::Orientation* pose = CurrentCameraPose(global::scenegraph);
  m_frame_watch.AfterRender(pose ? pose->m_lla : Vector3<double>(0, 0, 0),
                            pose ? pose->m_hpr : Vector3<double>(0, 0, 0), m_sun_position, free_before,
                            planet->m_tile_load_slots + planet->m_layer_load_slots);
}

AABR<int> Quillmoor::GetRect() const { return m_widget ? m_widget->GetRelativeRectangle() : m_rect; }

// An inverted rectangle is empty too, as is one 800 wide and 0 high; callers test this before
// dividing pixels by the extent.
bool Quillmoor::IsEmpty(const AABR<int>& rect) { return rect.max.x <= rect.min.x || rect.max.y <= rect.min.y; }
