#pragma once
// The load state of one slot of a drawn node: the elevation slot's grid and
// vertex buffer, an imagery slot's texture. Main thread.
#include <cstdint>

#include "quillmoor/base/node/gpu.resources.h"
#include "quillmoor/base/node/object.manager.h"

namespace base {

class ElevationMinimalStack {
 public:
  enum State { kTemporary = 0, kLoading = 1, kFailed = 2, kComplete = 3, kTerminal = 4, kProcedural = 5 };
  static const unsigned kGridSide = 33;
  static const unsigned kGridCount = kGridSide * kGridSide;

  explicit ElevationMinimalStack(uint32_t id);
  ~ElevationMinimalStack() { release(); }
  ElevationMinimalStack(const ElevationMinimalStack&) = delete;
  ElevationMinimalStack& operator=(const ElevationMinimalStack&) = delete;

  bool is_sealed() const { return m_state >= kComplete; }
  bool is_complete_or_terminal() const { return m_state == kComplete || m_state == kTerminal; }
  // A deeper ancestor than the one used last time (or none used yet).
  bool need_vis_lerp(unsigned level) const { return m_vis_lerp_depth == 0 || level >= m_vis_lerp_depth; }
  bool need_buf_lerp(unsigned level) const { return m_buf_lerp_depth == 0 || level >= m_buf_lerp_depth; }

  void set_complete(float* grid) { seal(grid, kComplete); }
  void set_terminal(float* grid) { seal(grid, kTerminal); }
  void set_procedural();
  void set_buf_final();
  void set_loading() { m_state = kLoading; }
  void set_failed() { m_state = kFailed; }
  void clear_loading() { m_state = kTemporary; }
  void set_vis_lerp_depth(unsigned d) { m_vis_lerp_depth = (d + 1) & 63; }
  void set_buf_lerp_depth(unsigned d) { m_buf_lerp_depth = (d + 1) & 63; }
  void set_child_flags(unsigned m) { m_child_flags = m & 15; }
  void elevation_bubble(int delta) { m_elevation_bubble += delta; }
  int get_elevation_bubble() const { return m_elevation_bubble; }
  // The grid, or null when the tile was flat or has not arrived.
  float* get_elevation_buffer() const { return m_grid; }
  managed_object_accessorLM<MVb>& get_vertex_buffer() { return m_buffer; }
  // Back to no stack: the grid freed and the pooled buffer given back.
  void release();

  uint32_t m_id;
  uint32_t m_state : 3;
  uint32_t m_vis_lerp_depth : 6;
  uint32_t m_buf_lerp_depth : 6;
  uint32_t m_buf_final : 1;
  uint32_t m_child_flags : 4;
  int32_t m_elevation_bubble;
  float* m_grid;
  managed_object_accessorLM<MVb> m_buffer;

 private:
  void seal(float* grid, State state);
};

class ImageryMinimalStack {
 public:
  enum State { kUnknown = 0, kLoading = 1, kComplete = 2, kTerminal = 3, kFailed = 4 };

  explicit ImageryMinimalStack(uint32_t id) : m_id(id), m_state(kUnknown) {}
  ~ImageryMinimalStack() { release(); }
  ImageryMinimalStack(const ImageryMinimalStack&) = delete;
  ImageryMinimalStack& operator=(const ImageryMinimalStack&) = delete;

  void set_complete(const managed_object_accessorLM<MTx>& t) { m_texture = t, m_state = kComplete; }
  void set_terminal(const managed_object_accessorLM<MTx>& t) { m_texture = t, m_state = kTerminal; }
  void set_loading() { m_state = kLoading; }
  void set_unknown() { m_state = kUnknown; }
  void set_failed() { m_state = kFailed; }
  managed_object_accessorLM<MTx>& get_texture() { return m_texture; }
  void release() {
    m_state = kUnknown;
    m_texture.release();
    m_texture = managed_object_accessorLM<MTx>();
  }

  uint32_t m_id;
  uint32_t m_state;
  managed_object_accessorLM<MTx> m_texture;
};

// A slot: the stack id under which the node keeps the minimal stack.
struct ElevationStackTranslation {
  uint32_t m_stack = ~0u;
  uint32_t m_minimal = ~0u;
  ElevationMinimalStack* m_data = nullptr;
};
struct ImageryStackTranslation {
  uint32_t m_stack = ~0u;
  uint32_t m_minimal = ~0u;
  ImageryMinimalStack* m_data = nullptr;
};

}  // namespace base
