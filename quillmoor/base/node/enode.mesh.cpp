// The terrain mesh of a drawn node: the finest grid on its branch resampled
// over its region, with a skirt row and column on every side hanging down to
// the lowest elevation, hiding cracks between tiles of different depth.
#include <algorithm>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/polar.h"
#include "interfaces/framework/buffer.object.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"

namespace base {

float* ENode::transformed_vertices = nullptr;
float* ENode::lerped_elevation = nullptr;
double* ENode::tmpx = nullptr;
double* ENode::tmpy = nullptr;

namespace {
// The 33-wide grids are sampled in steps of this many samples per side.
const double kLast = ElevationMinimalStack::kGridSide - 1;
}  // namespace

void ENode::Initialize() {
  // Made once for the grid size of the run; made again should the size
  // change later, so no mesh is ever built into scratch made for a smaller one.
  static unsigned made_for = 0;
  unsigned n = global::terrain_mesh_size();
  if (transformed_vertices && made_for == n) return;
  mem::freev(transformed_vertices);
  mem::freev(lerped_elevation);
  mem::freev(tmpx);
  mem::freev(tmpy);
  transformed_vertices = static_cast<float*>(mem::allocv(sizeof(float), n * n * 4));
  lerped_elevation = static_cast<float*>(mem::allocv(sizeof(float), n * n));
  tmpx = static_cast<double*>(mem::allocv(sizeof(double), n));
  tmpy = static_cast<double*>(mem::allocv(sizeof(double), n));
  made_for = n;
}

AABR<double> ENode::GetExpandedGridRegion(const AABR<double>& region) {
  double g1 = double(global::terrain_grid_size - 1);
  Vector2<double> step((region.max.x - region.min.x) / g1, (region.max.y - region.min.y) / g1);
  return AABR<double>(region.min - step, region.max + step);
}

void ENode::SampleSource(const ENode* src, float& lo, float& hi) const {
  const unsigned g = global::terrain_grid_size;
  AABR<double> r = src->m_region.normalize(m_region);
  double x0 = kLast * r.min.x, x1 = kLast * r.max.x;
  double y0 = kLast - kLast * r.max.y, y1 = kLast - kLast * r.min.y;  // row 0 north
  double sx = (x1 - x0) / double(g - 1), sy = (y1 - y0) / double(g - 1);
  RegionSampler sampler(src->elevation()->get_elevation_buffer(), ElevationMinimalStack::kGridSide);
  lo = std::numeric_limits<float>::infinity();
  hi = -lo;
  for (unsigned row = 0; row < g; ++row) {
    for (unsigned col = 0; col < g; ++col) {
      float s = sampler.Sample(x0 + col * sx, y0 + row * sy);
      lerped_elevation[row * g + col] = s;
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
  }
}

void ENode::RecomputeBoundingBox() {
  ElevationMinimalStack* stack = elevation();
  if (!stack || stack->is_sealed()) return;
  ENode* src = m_nearest[kElevationSlot];
  if (!src || !src->elevation() || !stack->need_vis_lerp(src->m_level)) return;
  if (src->elevation()->get_elevation_buffer()) {
    Initialize();
    float lo, hi;
    SampleSource(src, lo, hi);
    m_elevation = src->m_elevation.interpolate2(Range<double>(lo, hi));
  } else {
    m_elevation = src->m_elevation;
  }
  recompute_bounding_volumes();
  stack->set_vis_lerp_depth(src->m_level);
}

void ENode::TransformVertices() {
  ElevationMinimalStack* stack = elevation();
  if (!stack) return;
  Initialize();
  ENode* src = m_nearest[kElevationSlot];
  if (src && !src->elevation()) src = nullptr;
  managed_object_accessorLM<MVb>& buffer = stack->get_vertex_buffer();
  bool flat_sea = false;
  if (!buffer.is_current()) {
    if (m_nodemgr) buffer = m_nodemgr->GetFreeBuffer();
    flat_sea = !src;
  } else if (!src || stack->m_buf_final || !stack->need_buf_lerp(src->m_level)) {
    buffer.touch();
    return;
  }

  const unsigned g = global::terrain_grid_size, n = global::terrain_mesh_size();
  Range<double> range(1.0, 1.0);
  bool flat = true;
  if (!flat_sea) {
    if (src == this) {
      stack->set_buf_final();
    } else if (src->elevation()->m_state == ElevationMinimalStack::kTerminal) {
      stack->set_procedural();
      stack->set_buf_final();
    } else {
      stack->set_buf_lerp_depth(src->m_level);
    }
    if (src->elevation()->get_elevation_buffer()) {
      float lo, hi;
      SampleSource(src, lo, hi);
      flat = lo >= hi;
      if (src != this) {
        m_elevation = src->m_elevation.interpolate2(Range<double>(lo, hi));
        if (!flat) {
          double scale, bias;
          Range<double>(lo, hi).compute_scale_and_bias(scale, bias);
          TransformElevation(lerped_elevation, Vector2<int>(int(g), int(g)), scale, bias);
        }
      }
    } else if (src != this) {
      m_elevation = src->m_elevation;
    }
    recompute_bounding_volumes();
    range = m_elevation;
  }

  // Lines 1 to n - 2 lie on the grid lines of the region; the outer lines
  // repeat them, so the skirt hangs straight down.
  AABR<double> e = GetExpandedGridRegion(m_region);
  for (unsigned i = 0; i < n; ++i) {
    tmpx[i] = e.min.x + double(i) / double(n - 1) * (e.max.x - e.min.x);
    tmpy[i] = e.min.y + double(n - 1 - i) / double(n - 1) * (e.max.y - e.min.y);
  }
  tmpx[0] = tmpx[1], tmpx[n - 1] = tmpx[n - 2];
  tmpy[0] = tmpy[1], tmpy[n - 1] = tmpy[n - 2];

  Matrix44<double> inverse = get_inverse_frame();
  polar_to_carthesian<double> polar;
  float* out = transformed_vertices;
  for (unsigned row = 0; row < n; ++row) {
    for (unsigned col = 0; col < n; ++col) {
      double radius = range.min;
      bool skirt = row == 0 || col == 0 || row == n - 1 || col == n - 1;
      if (!skirt) {
        radius = flat ? range.max
                      : range.min + (0.5 * lerped_elevation[(row - 1) * g + (col - 1)] + 0.5) * (range.max - range.min);
      }
      Vector4<double> v = inverse * Vector4<double>(polar(tmpx[col], tmpy[row], radius), 1.0);
      *out++ = float(v.x);
      *out++ = float(v.y);
      *out++ = float(v.z);
      *out++ = 1.0f;
    }
  }
  MVb* vb = buffer.get();
  if (vb && vb->m_buffer) vb->m_buffer->Load(n * n * 16, transformed_vertices);
}

}  // namespace base
