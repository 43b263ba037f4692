// The planet's start-up, its per-frame update and the elevation query.
#include "quillmoor/client/planet/planet.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/range.h"
#include "framework/image/image.h"
#include "interfaces/framework/texture.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/layer.mgr.h"
#include "interfaces/localserver.h"
#include "interfaces/resource.h"
#include "quillmoor/base/node/node.mgr.h"
#include "quillmoor/layer/layer.mgr.h"

namespace {

// Pool sizes outside these bounds would leave the tree without nodes or
// ask for a huge allocation.
const unsigned kSmallestCache = 64;
const unsigned kLargestCache = 65536;
const char kAtmoImage[] = "media/images/Earth/atmo";
const char kAtmoTexture[] = "framework/opengl.texture://media/images/Earth/atmo";

base::Node* MakeENode() { return mem::make<base::ENode>(); }

// The restart event outlives any one planet, so it reaches the planet of
// the moment instead of holding a pointer to one.
void OnRestart(handle::Handle handle, CallbackMap& payload) {
  if (global::active_planet) global::active_planet->OnClientmap(handle, payload);
}

// A pool size from the configuration, floored and capped (with a warning
// naming the key and the value used) when it is not a sensible count.
unsigned ReadCacheSize(const char* key) {
  const qm::string text = global::rscmgr ? global::rscmgr->GetGlobal(key, "512.0") : qm::string("512.0");
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  const bool number = end != begin && *end == '\0' && std::isfinite(value);
  if (number && value >= kSmallestCache && value <= kLargestCache) return static_cast<unsigned>(value);
  const unsigned used = (number && value > kLargestCache) ? kLargestCache : kSmallestCache;
  debug::LogWarning("quillmoor", "Cache size \"%s\" = \"%s\" is not usable, using %u\n", key, begin, used);
  return used;
}

}  // namespace

Planet::Planet() : m_sun_position(0, 0), m_sun_direction(0, 0, 0) {}

Planet::~Planet() {
  m_occlusion.Clear();
  if (m_initialized) {
    // The layers let go of this planet's tiles while they still exist; the
    // manager lives on for the next planet.
    if (global::layer_mgr) global::layer_mgr->Detach();
    m_root.release_children(true);
    m_root.release_self(false);
    delete base::ENode::m_nodemgr;
    base::ENode::m_nodemgr = nullptr;
    if (base::ENode::m_tile_load_slots == &m_tile_load_slots) base::ENode::m_tile_load_slots = nullptr;
  }
  if (m_atmo_texture) m_atmo_texture->Release();
  m_projector.ReleaseSource();
  delete m_pointlabeler;
  delete m_hingedlabeler;
  if (global::root_node == &m_root) global::root_node = nullptr;
  if (global::active_planet == this) global::active_planet = nullptr;
}

void Planet::Init() {
  base::ENode::Initialize();
  m_layer_load_slots = kLoadSlots;
  m_tile_load_slots = kLoadSlots;
  base::ENode::m_tile_load_slots = &m_tile_load_slots;
  m_pointlabeler = IPointLabeler::Create();
  m_hingedlabeler = IHingedLabeler::Create();

  // One manager for the process: made by the first planet, attached by
  // every one (a manager someone put there first is attached as it is).
  if (!global::layer_mgr) global::layer_mgr = &VectorLayer::LayerMgr::Get();
  global::layer_mgr->Initialize(m_pointlabeler, m_hingedlabeler);
  global::layer_mgr->SetRootNode(&m_root);
  global::layer_mgr->SetLoadQueue(&m_layer_load_slots, &m_load_list[0]);

  const unsigned nodes = ReadCacheSize("node_cache");
  m_node_budget = nodes;
  const unsigned textures = ReadCacheSize("texture_cache");
  const unsigned buffers = ReadCacheSize("buffer_cache");
  delete base::ENode::m_nodemgr;
  base::ENode::m_nodemgr = new base::NodeMgr(nodes, textures, buffers, MakeENode);

  m_root.setup_root();
  global::root_node = &m_root;
  m_initialized = true;

  static const bool subscribed = [] {
    global::event_mgr->Subscribe("LocalServer.Restart", Callback(&OnRestart, handle::Handle()), 0);
    return true;
  }();
  (void)subscribed;

  if (global::local_server) global::local_server->Initialize();
  InitGL();
  m_subdivision_threshold = kDefaultThreshold;
  if (global::rscmgr) {
    IResource* atmo = global::rscmgr->Get(kAtmoTexture);
    m_atmo_texture = dynamic_cast<ITextureObject*>(atmo);
    if (atmo && !m_atmo_texture) atmo->Release();
  }
  // The texture comes through the tile server and keeps no pixels: where
  // its gradient is black (for the halo to leave out) is read once here.
  qm::string atmo_path = kAtmoImage;
  image::Image atmo_image;
  if (image::Image::FindImageFile(atmo_path) != image::Image::kUnknown && atmo_image.Load(atmo_path))
    m_atmo_dark_from = GradientDarkFrom(atmo_image);
}

void Planet::Update(const Vector2<double>& sun) {
  if (global::local_server) global::local_server->Update();
  m_sun_position = sun;
}

void Planet::OnClientmap(handle::Handle, CallbackMap&) {
  m_fading_factor = 0.0f;
  m_root.release_imagery_and_elevation_recursive(true);
}

double Planet::GetElevation(const Vector2<double>& position) const {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return 1.0;
  // Longitude wraps; latitude is clamped, so the north pole stays north.
  const double lon = ring<double>(-M_PI, M_PI)(position.x);
  const double lat = std::min(std::max(position.y, -M_PI / 2), M_PI / 2);
  const Vector2<double> point(lon, lat);
  base::ENode* n = base::ENode::GetDeepestNode(const_cast<base::ENode*>(&m_root), point);
  return n ? n->GetElevation(point) : 1.0;
}
