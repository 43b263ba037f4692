#pragma once
// The label-quad record: a textured quad drawn in two colours by the core's
// QuadRenderer and by widget drawing, filled by the labelers. A plain value,
// used on the main thread; it does not own its texture (the labeler or the
// label cache does).
#include <cstdint>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

class ITextureObject;

struct ILabelRenderer {
  enum Flags : uint8_t { kDepthTest = 1, kOpaque = 2 };  // bit 1 turns blending and alpha test off

  uint8_t flags = 0;
  ITextureObject* texture = nullptr;  // null draws nothing
  Vector4<float> background;          // where the texture is 0
  Vector4<float> foreground;          // where the texture is 1
  Vector4<float> corners[4];          // a triangle fan in this order
  Vector4<float> texcoords[4];        // x, y used
  Matrix44<float> transform;          // the modelview; the projection is identity

  // The unit square (-1..1) with texture 0..1, transparent background, white
  // foreground, no flags, no texture, identity transform.
  void CreateDefault() {
    *this = ILabelRenderer();
    static const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      corners[i] = Vector4<float>(xy[i][0], xy[i][1], 0, 1);
      texcoords[i] = Vector4<float>(uv[i][0], uv[i][1], 0, 1);
    }
    background = Vector4<float>(0, 0, 0, 0);
    foreground = Vector4<float>(1, 1, 1, 1);
    transform.identity();
  }

  // Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) at z 0, w 1.
  void SetVx(const AABR<float>& r) {
    corners[0] = Vector4<float>(r.min.x, r.min.y, 0, 1);
    corners[1] = Vector4<float>(r.max.x, r.min.y, 0, 1);
    corners[2] = Vector4<float>(r.max.x, r.max.y, 0, 1);
    corners[3] = Vector4<float>(r.min.x, r.max.y, 0, 1);
  }
};

namespace base {
class Camera;
}

// Places point labels (the vector layers offer them while they draw) and
// draws them with the scene passes. Made by the planet, main thread only.
class IPointLabeler {
 public:
  virtual ~IPointLabeler() = default;
  static IPointLabeler* Create();
  virtual void SetCamera(const base::Camera& camera) = 0;
  // dt: the client's frame duration in seconds.
  virtual void Render(double dt) = 0;
};

// The same for labels bent along lines.
class IHingedLabeler {
 public:
  virtual ~IHingedLabeler() = default;
  static IHingedLabeler* Create();
  virtual void SetCamera(const base::Camera& camera) = 0;
  virtual void Render(double dt) = 0;
};
