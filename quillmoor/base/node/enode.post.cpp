// Tiles arriving for a node's slots: decoded on the tile server's
// post-processing side (its post thread, or the loading thread when that is
// idle; one at a time), taken into the slot on the main thread.
#include <cmath>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/base/node/node.mgr.h"

namespace base {

namespace {
enum Result { kCancelled = 2, kLoaded = 3, kFailed = 4, kUnchanged = 5 };

bool UsableRange(const Range<double>& r) { return Eif::ElevationWithinLimit(r) && r.min <= r.max; }
}  // namespace

ENode::PostProcessor::PostProcessor(ENode* node, uint32_t stack, bool elevation)
    : m_range(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()),
      m_stack(stack), m_node(node), m_elevation(elevation ? 1 : 0), m_compressed(0) {
  m_priority = 0;
}

void ENode::PostProcessor::PostProcess(const TileHeader& header, const void* data, unsigned size) {
  bool ok = m_elevation ? Eif::LoadTerrain(m_image, m_eif, m_range, data, size)
                        : Eif::LoadImagery(m_image, m_eif, data, size);
  if (ok)
    Mark(kValid);
  else
    Unmark(kValid);
  if (!ok) {
    debug::LogWarning("enode", "Bad data passed to enode's imagery post-processor!\n");
    return;
  }
  m_header = header;
  const image::ImageInfo& info = m_image.GetImageInfo();
  if (!m_elevation && CompressImagery() && !m_image.Empty() && info.type == image::ImageInfo::kU8 &&
      info.special == image::ImageInfo::kRgb)
    m_compressed = m_image.CompressTile() ? 1 : 0;
}

void ENode::PostProcessor::Complete(unsigned result) {
  if (m_tile_load_slots) ++*m_tile_load_slots;
  // A restart of the coverage map may have dropped the slot while the load
  // was in flight: then only the load slot comes back.
  ElevationMinimalStack* e = m_elevation ? m_node->GetElevationMinimalStack(m_stack) : nullptr;
  ImageryMinimalStack* i = m_elevation ? nullptr : m_node->GetImageryMinimalStack(m_stack);
  if (!e && !i) return;

  // Loaded but not usable (bad bytes, or a range that would put infinities
  // into the bounds) counts as failed.
  if (result == kLoaded && e && Has(kValid) && !UsableRange(m_range))
    debug::LogWarning("enode", "node %llu: elevation range %g to %g m refused\n", (unsigned long long)m_node->m_id,
                      m_range.min, m_range.max);
  if (result == kLoaded && (!Has(kValid) || (e && !UsableRange(m_range)))) result = kFailed;
  switch (result) {
    case kLoaded:
      if (e)
        CompleteElevation(e);
      else
        CompleteImagery(i);
      break;
    case kFailed:
      if (e) {
        e->set_failed();
        e->set_child_flags(0);
      } else {
        i->set_failed();
      }
      break;
    case kCancelled:
      if (e) {
        e->clear_loading();
        e->set_child_flags(0);
      } else {
        i->set_unknown();
      }
      break;
    default:
      break;
  }
}

bool ENode::PostProcessor::CompleteElevation(ElevationMinimalStack* e) {
  ENode* n = m_node;
  n->m_elevation = Range<double>(earth::altitude_meters_to_normalized_distance_from_origin(m_range.min),
                                 earth::altitude_meters_to_normalized_distance_from_origin(m_range.max));
  n->recompute_bounding_volumes();
  float* grid = nullptr;
  const image::ImageInfo& info = m_image.GetImageInfo();
  bool has_grid = m_range.min < m_range.max && !m_image.Empty() && info.width == ElevationMinimalStack::kGridSide &&
                  info.height == ElevationMinimalStack::kGridSide && info.type == image::ImageInfo::kF32;
  if (has_grid) {
    grid = e->get_elevation_buffer();
    if (!grid) grid = static_cast<float*>(mem::allocv(sizeof(float), ElevationMinimalStack::kGridCount));
    for (unsigned row = 0; row < ElevationMinimalStack::kGridSide; ++row)
      std::memcpy(grid + row * ElevationMinimalStack::kGridSide, m_image.Map(row),
                  sizeof(float) * ElevationMinimalStack::kGridSide);
  }
  if (m_eif.IsTerminal())
    e->set_terminal(grid);
  else
    e->set_complete(grid);
  e->set_child_flags(m_header.GetChildMask());
  for (ENode* a = n->parent(); a; a = a->parent())
    if (a->elevation()) a->elevation()->elevation_bubble(1);
  // By index: a probe's callback may take probes out of the list.
  auto ground = [n](double lon, double lat) { return n->GetElevation(Vector2<double>(lon, lat)); };
  for (unsigned k = 0; k < m_elevation_objects.size(); ++k) m_elevation_objects[k]->Update(n->m_level, n->m_region, ground);
  return true;
}

void ENode::PostProcessor::CompleteImagery(ImageryMinimalStack* s) {
  managed_object_accessorLM<MTx> texture;
  if (m_nodemgr) {
    texture = m_nodemgr->GetFreeTexture();
    MTx* t = texture.get();
    if (t && t->m_texture) t->m_texture->Load(m_image, 0, 0);
  }
  // The GL holds the pixels now.
  if (CompressImagery() && m_compressed) m_image.Reset();
  if (m_eif.IsTerminal())
    s->set_terminal(texture);
  else
    s->set_complete(texture);
}

}  // namespace base
