/*
 * Declares the objects through which callers set blending, fragment tests, rasterizer state and
 * the viewport. Blend, FragmentTest and Rasterizer have no fields of their own; what they remember
 * sits in the one StateCache, so separate instances act on the same state. Code that changes a
 * cached state by calling GL directly must update the cache as well, or a later request may be
 * skipped as already done.
 */
#pragma once
// The device's state objects over GL ES 1.1. Three states are cached process
// wide (blending off, depth test ON, depth writes on, as the interfaces
// define them), so repeated requests issue no GL call; OpenGL::Bind brings
// GL in line with these caches once.
#include "interfaces/framework/opengl.objects.h"

namespace opengl {

// Records what GL was last told, not what a caller wishes for. A field may differ from GL only
// until OpenGL::Bind has run.
struct StateCache {
  bool blend = false;
  bool depth_test = true;
  bool depth_mask = true;
};
// Gives a reference to the shared cache itself, so writing through it alters what later setters
// skip.
StateCache& GetStateCache();

// Equations and the constant colour are accepted without effect, and separate alpha factors are
// ignored in favour of the colour ones.
class Blend : public IBlend {
 public:
  void SetEnabled(bool enabled) override;
  void SetEquation(BlendingEquation equation) override;
  void SetEquation(BlendingEquation rgb, BlendingEquation alpha) override;
  void SetFunction(BlendingFactor src, BlendingFactor dst) override;
  // Mind the order: both source factors come first, then both destination factors.
  void SetFunction(BlendingFactor src_rgb, BlendingFactor src_alpha, BlendingFactor dst_rgb,
                   BlendingFactor dst_alpha) override;
  void SetLogicOp(LogicOp op) override;
  void SetConstantColor(const Vector4<float>& colour) override;
};

// The enable and disable pairs for scissor, alpha and stencil are uncached; only SetDepthTest uses
// the cache.
class FragmentTest : public IFragmentTest {
 public:
  void ScissorTestEnable() override;
  void ScissorTestDisable() override;
  void ScissorTestWindow(const AABR<int>& window) override;
  // This and the next two requests do nothing; only ScissorTestWindow sets a scissor box.
  void ScissorTestDepthRange(const Range<double>& range) override;
  void ScissorTestVolume(const AABB<double>& volume) override;
  void ScissorTestViewport() override;
  void AlphaTestEnable() override;
  void AlphaTestDisable() override;
  void AlphaTestPassOn(Condition condition, float reference) override;
  void StencilTestEnable() override;
  void StencilTestDisable() override;
  void StencilTestPassOn(Condition condition, unsigned reference, unsigned mask) override;
  void StencilTestOperation(StencilOp fail, StencilOp depth_fail, StencilOp pass) override;
  // The forms with a face flag share one stencil state, so a call for one face also changes the
  // other.
  void StencilTestPassOn(bool face, Condition condition, unsigned reference, unsigned mask) override;
  void StencilTestOperation(bool face, StencilOp fail, StencilOp depth_fail, StencilOp pass) override;
  void SetDepthTest(bool enabled) override;
  void DepthTestPassOn(Condition condition) override;
};

// SetDepthMask is the one cached setter here. The setters with empty bodies leave GL's current
// setting as it is.
class Rasterizer : public IRasterizer {
 public:
  void SetFaceCull(bool enabled) override;
  void EnableFaceCull() override;
  void DisableFaceCull() override;
  void SetFrontFace(bool ccw) override;
  void SetShadeModelFlat() override {}
  void SetShadeModelSmooth() override {}
  void SetFrontFill(bool) override {}
  void SetBackFill(bool) override {}
  // Only the low byte of each argument counts, and any nonzero value there turns the channel on.
  void SetColorMask(unsigned r, unsigned g, unsigned b, unsigned a) override;
  void SetStencilMask(unsigned mask) override;
  void SetDepthMask(bool enabled) override;
  void SetDepthRange(double near_value, double far_value) override;
  void SetPointSize(float) override {}
  void SetLineWidth(float) override {}
  void SetPointSmoothing(bool) override {}
  void SetLineSmoothing(bool) override {}
  void SetLineStipple(unsigned, unsigned) override {}
  void EnablePointSprites() override {}
  void DisablePointSprites() override {}
  void EnableDither() override;
  void DisableDither() override;
};

// Unlike the other state classes it holds a field, so two instances can carry different boxes.
class Viewport : public IViewport {
 public:
  void SetWindow(const AABR<int>& window) override;
  void SetWindow(const AABB<double>& box) override;
  void SetClearColor(const Vector4<float>& colour) override;
  void SetClearStencil(unsigned value) override;
  void SetClearDepth(float value) override;
  void Clear(bool colour, bool depth, bool stencil) override;
  AABR<int> GetWindowRect() const override;
  double GetAspectRatio() const override;
  void ReadPixels(int format, int type, void* destination) override;
  void ReadPixels(int x, int y, int width, int height, int format, int type, void* destination) override;

 private:
  AABB<double> m_box;
};

}  // namespace opengl
