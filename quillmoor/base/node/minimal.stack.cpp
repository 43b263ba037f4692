/*
 * Carries out the elevation slot's changes that do more than set one field. The slot owns its
 * grid, and sealing it restarts both lerp depths, so vertices are derived afresh from the new
 * heights.
 */
#include "quillmoor/base/node/minimal.stack.h"

#include "framework/core/system/memory.h"

namespace base {

ElevationMinimalStack::ElevationMinimalStack(uint32_t id)
    : m_id(id), m_state(kTemporary), m_vis_lerp_depth(0), m_buf_lerp_depth(0), m_buf_final(0), m_child_flags(0),
      m_elevation_bubble(0), m_grid(nullptr) {}

void ElevationMinimalStack::seal(float* grid, State state) {
  // A refilled grid comes back as the same pointer and must survive; a different one, or null,
  // frees the old.
  if (m_grid && m_grid != grid) mem::freev(m_grid);
  m_grid = grid;
  m_vis_lerp_depth = m_buf_lerp_depth = 0;
  m_buf_final = 0;
  m_state = state;
}

void ElevationMinimalStack::set_procedural() {
  m_vis_lerp_depth = m_buf_lerp_depth = 0;
  m_buf_final = 0;
  m_state = kProcedural;
}

void ElevationMinimalStack::set_buf_final() {
  m_vis_lerp_depth = m_buf_lerp_depth = 0;
  m_buf_final = 1;
}

void ElevationMinimalStack::release() {
  m_id = ~0u;
  m_state = kTemporary;
  m_vis_lerp_depth = m_buf_lerp_depth = 0;
  m_buf_final = 0;
  m_child_flags = 0;
  m_elevation_bubble = 0;
  if (m_grid) mem::freev(m_grid);
  m_grid = nullptr;
  m_buffer.release();
  m_buffer = managed_object_accessorLM<MVb>();
}

}  // namespace base
