#pragma once
// Boxes collected during a frame and drawn filled and outlined: one unit
// cube in two GL buffers, carried onto each box by its matrix.
#include <vector>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

class IBufferObject;
class IOcclusionQuery;

namespace core {

class RenderBox {
 public:
  // Needs the device (global::gl) for its two buffers.
  RenderBox();
  ~RenderBox();
  RenderBox(const RenderBox&) = delete;
  RenderBox& operator=(const RenderBox&) = delete;

  void Add(const AABB<double>& box, const Matrix44<double>& transform);
  // The outline colour comes before the fill colour; alpha 0 skips either.
  void Render(const Matrix44<double>& view_projection, const Vector4<float>& outline, const Vector4<float>& fill);
  void Reset();

  const std::vector<Matrix44<double>>& Boxes() const { return m_boxes; }
  const Matrix44<float>& LastTransform() const { return m_last_transform; }

 private:
  std::vector<Matrix44<double>> m_boxes;
  std::vector<IOcclusionQuery*> m_queries;
  IBufferObject* m_vertex_buffer = nullptr;
  IBufferObject* m_index_buffer = nullptr;
  unsigned m_vertex_count = 0;
  unsigned m_index_count = 0;
  Matrix44<float> m_last_transform;
};

}  // namespace core
