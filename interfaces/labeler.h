#pragma once
// The labelers the vector layers offer their labels to while they draw, and
// the label-quad record they draw through. Made by the planet and called on
// the main thread only; the planet owns them. Every label a labeler keeps
// holds one reference on its feature until the label is removed.
#include <cstdint>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

class ITextureObject;
class IFeature;

// The label-quad record: a textured quad drawn in two colours by the core's
// QuadRenderer and by widget drawing, filled by the labelers.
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
  // Texture coordinates in the corner order of SetVx.
  void SetTc(const AABR<float>& t) {
    texcoords[0] = Vector4<float>(t.min.x, t.min.y, 0, 1);
    texcoords[1] = Vector4<float>(t.max.x, t.min.y, 0, 1);
    texcoords[2] = Vector4<float>(t.max.x, t.max.y, 0, 1);
    texcoords[3] = Vector4<float>(t.min.x, t.max.y, 0, 1);
  }
};

namespace base {
class Camera;
}

// One point-label offer. Smaller keys are placed first.
struct BasePointLabel {
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  IFeature* feature = nullptr;  // the offer holds no reference of its own
  Vector3<double> position;     // the anchor, globe frame, earth units
};

// A point label as the labeler keeps it.
struct PointLabel : BasePointLabel {
  float screen_x = 0, screen_y = 0, depth = 0;  // normalised device coordinates
  float fade = 0, fade_rate = 0;                // 0..1; per second
  float hover = 0, hover_rate = 0;              // 0..1; per second
  double stamp = 0;                             // the labeler's clock when placed
};

// Places point labels without overlap in key order, fades them in and out
// and tells which one is under the pointer.
class IPointLabeler {
 public:
  virtual ~IPointLabeler() = default;
  static IPointLabeler* Create();
  // Offers a label for this frame; without `force` a label behind the
  // horizon or outside the view is ignored.
  virtual bool AddLabel(BasePointLabel& label, bool force) = 0;
  // The fully shown, still placed label under the pointer (the one given to
  // SetPointer; the argument is not read), or null. The labeler owns it; it
  // lives until the next Render.
  virtual const PointLabel* GetLabel(Vector2<int> pixel) = 0;
  // The label whose anchor lies nearest the ground point (longitude,
  // latitude in radians), or null.
  virtual const PointLabel* FindNearestPoint(Vector2<double> position) = 0;
  // dt: the client's frame duration in seconds.
  virtual void Render(double dt) = 0;
  // In the client widget's pixels, y up.
  virtual void SetPointer(Vector2<int> pixel) = 0;
  virtual void SetWidgetSize(Vector2<int> size) = 0;
  // Radians, every label turned about its anchor.
  virtual void SetAngle(double angle) = 0;
  // The labeler keeps the camera's address; it must outlive the labeler's
  // use of it (the planet hands over the client's camera every frame).
  virtual void SetCamera(const base::Camera& camera) = 0;
  // Whether a label is still fading in or out (another frame is wanted).
  virtual bool IsFading() const = 0;
};

// Labels drawn along 3D segments of lines, at about their pixel size.
class IHingedLabeler {
 public:
  virtual ~IHingedLabeler() = default;
  static IHingedLabeler* Create();
  // Offers the label of the segment a-b (globe frame, earth units).
  virtual void AddLabel(Vector3<double> a, Vector3<double> b, IFeature* feature) = 0;
  virtual void Render(double dt) = 0;
  // Offers accepted per frame.
  virtual void SetMaxLabelCount(unsigned count) = 0;
  virtual void SetWidgetSize(Vector2<int> size) = 0;
  virtual void SetCamera(const base::Camera& camera) = 0;
  virtual bool IsFading() const = 0;
};
