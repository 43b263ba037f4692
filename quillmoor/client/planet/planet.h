#pragma once
// The one globe of the client: its tile tree, refined each frame by the
// projected size of its nodes; the tile loads that refinement asks for,
// handed to the local tile server within the request budgets; elevation and
// target queries. Drawing builds on the frame steps of planet.render.cpp.
// Main thread only.
#include <cstdint>

#include "framework/core/system/event.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "framework/generic/rawarray.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/client/planet/planet.drawing.h"
#include "quillmoor/client/planet/projector.h"

class IOcclusionQuery;
class IPointLabeler;
class IHingedLabeler;
class ITextureObject;

class Planet {
 public:
  enum Flags : uint32_t { kFog = 1, kDebugRender = 2, kShowBoxes = 4, kHighlight = 8 };
  // The branch flag the planet keeps in its nodes (inherited from the
  // parent): set on the shallowest node of a branch that is no more than
  // twice the threshold, which carries the layer-level flag.
  static const uint32_t kLayerBranch = 1u << 8;
  static const unsigned kLoadSlots = 4;
  static constexpr double kDefaultThreshold = 384.0;
  // A pick walks at most this many steps along its ray and stops within a millimetre.
  static const unsigned kPickSteps = 150;
  static constexpr double kPickTolerance = 0.001 / earth::kMetersPerUnit;

  // Pins the nodes whose draws are measured and harvests the counts.
  class Occlusion {
   public:
    ~Occlusion();
    // Unpins every pending node and frees the queries.
    void Clear();
    IOcclusionQuery* GetOcclusion(base::ENode* node);
    // Once per frame: takes the finished counts in issue order and stops at
    // the first that is not ready.
    void UpdateOcclusion();

    qm::deque<std::pair<base::ENode*, IOcclusionQuery*>> m_pending;
    qm::vector<IOcclusionQuery*> m_free;
  };

  Planet();
  ~Planet();
  Planet(const Planet&) = delete;
  Planet& operator=(const Planet&) = delete;

  void Init();
  // Completes the tile server's finished loads; sun in degrees.
  void Update(const Vector2<double>& sun);
  void SetSubdivisionThreshold(double pixels) { m_subdivision_threshold = pixels; }
  void Subdivide();
  void PushLoadRequests();
  // "LocalServer.Restart": every tile is dropped and asked for again.
  void OnClientmap(handle::Handle handle, CallbackMap& payload);
  // The ground radius (earth units) under (longitude, latitude) in radians;
  // 1.0 where nothing is loaded.
  double GetElevation(const Vector2<double>& position) const;

  // ---- targets (planet.targets.cpp) ----
  // Where the ray origin + t direction (unit length) meets the terrain:
  // target = (longitude, latitude, ground radius).
  bool ComputeTargetBase(const Vector3<double>& origin, const Vector3<double>& direction, Vector3<double>& target,
                         unsigned iterations, double tolerance) const;
  // On the view axis of a pose (longitude, latitude, distance; heading, pitch, roll).
  bool ComputeTarget(const Vector3<double>& position, const Vector3<double>& orientation, Vector3<double>& target,
                     unsigned iterations, double tolerance) const;
  // Under a normalised screen point of the render camera.
  bool ComputeTarget(const Vector3<double>& screen, Vector3<double>& target, unsigned iterations,
                     double tolerance) const;
  // Under a pixel of the client's widget: (longitude, latitude in radians,
  // ground radius); false where the pixel shows sky.
  bool ComputeTargetPrecise(const Vector2<double>& pixel, Vector3<double>& target) const;

  // ---- the frame (planet.render.cpp) ----
  void Render(const base::Camera& camera, bool unused);
  void InitGL();
  // Steps of Render that draw nothing, in frame order.
  bool StacksReady() const;
  void StartFrame(const base::Camera& camera);
  void RenderSurface();
  // Each drawn tile keeps the layer texture that holds its drape or takes
  // an unbound one from the layer manager's pool, before the layers paint.
  void PrepareLayerTextures();
  void ResetStackLists();
  void ReportStacks(base::ENode* node);
  void ProcessScreenToWorld();

  // The drawn terrain nodes, through m_drawing.
  void DrawSurface();
  // The scene graph's passes with the labels between its set-up and its
  // opaque pass (planet.scene.cpp).
  void RenderScenegraph();

  uint32_t m_flags = kFog;
  base::ENode m_root;
  unsigned m_layer_load_slots = 0;
  unsigned m_tile_load_slots = 0;
  double m_subdivision_threshold = 0.0;
  qm::rawarray<base::ENode*> m_draw_list;
  qm::rawarray<base::LoadData> m_load_list[3];
  unsigned m_stack_report_level = 0;
  double m_previous_time = 0.0;
  double m_current_time = 0.0;
  double m_frame_duration = 0.0;
  double m_pixels_per_radian = 0.0;
  unsigned m_leaf_count = 0;
  // Most nodes one refinement pass may touch: the node cache's size, so a
  // pass never evicts what it made itself, whatever bounds the nodes have.
  unsigned m_node_budget = 0;
  Vector2<double> m_sun_position;
  float m_fading_factor = 0.0f;
  ITextureObject* m_atmo_texture = nullptr;
  double m_atmo_dark_from = 1.0;  // GradientDarkFrom of its image
  uint64_t m_highlight_id = 0;
  base::ENode* m_highlight_node = nullptr;
  Occlusion m_occlusion;
  base::Camera m_render_camera;
  base::Camera m_visibility_camera;
  Vector3<float> m_sun_direction;
  Matrix44<double> m_view;
  Matrix44<double> m_projection;
  Matrix44<double> m_view_projection;
  Matrix44<double> m_view_projection_near;
  IPointLabeler* m_pointlabeler = nullptr;
  IHingedLabeler* m_hingedlabeler = nullptr;
  // The distance of the render camera from the earth's centre (earth units).
  double m_camera_distance = 0.0;
  bool m_initialized = false;
  // The grid, the renderers, sky, fog and halo the frame draws with.
  PlanetDrawing m_drawing;
  // A drawn node of the last frame was still fading its imagery in.
  bool m_fade_running = false;
  Projector m_projector;
  // Set by scripts; the terrain takes the first one's colour.
  Vector4<float> m_planet_colors[2] = {Vector4<float>(1, 1, 1, 1), Vector4<float>(0, 0, 0, 0)};
};
