#pragma once
// A GL device that does nothing, for tests of other components that need a
// global::gl without a GL context: derive from it and override what the test
// watches; and fragment tests that do nothing. Header only; they draw
// nothing and create nothing.
#include "interfaces/framework/opengl.h"

namespace test {

struct NullDevice : IOpenGL {
  void Bind(IWindow*) override {}
  void Sync(bool) override {}
  void SetVSyncInterval(unsigned) override {}
  unsigned GetVSyncInterval() const override { return 1; }
  uint64_t GetDC() override { return 0; }
  qm::string SaveScreenshot() override { return qm::string(); }
  void SwapBuffers() override {}
  unsigned CheckForError() override { return 0; }
  // Stays 0 however much is rendered, so vertex counts cannot be checked through this device.
  unsigned GetVertexCount() const override { return 0; }
  IDeviceCaps* GetDeviceCaps() const override { return nullptr; }
  // This factory and the ones below return null, so a caller that dereferences the result needs a
  // derived device that supplies a real object, as NullGL does for buffers.
  IOcclusionQuery* CreateOcclusionQuery() override { return nullptr; }
  IBufferObject* CreateBufferObject() override { return nullptr; }
  IShader* CreateShader(const qm::string&, const qm::string&) override { return nullptr; }
  IPixelQuery* CreatePixelQuery() override { return nullptr; }
  void LoadMatrix(MatrixType, const Matrix44<float>&) override {}
  void LoadIdentity(MatrixType) override {}
  void BindShader(IShader*) override {}
  void BindVertexArray(IBufferObject*) override {}
  void BindIndexArray(IBufferObject*) override {}
  void BindPixelSrc(IBufferObject*) override {}
  void BindPixelDst(IBufferObject*) override {}
  void BindAttribute(unsigned, const Vector4<float>&) override {}
  void BindAttribute(unsigned, const Matrix44<float>&) override {}
  void BindAttribute(unsigned, IBufferObject*, unsigned, ElementType, bool, unsigned, unsigned) override {}
  void BindAttribute(unsigned, const void*, unsigned, ElementType, bool, unsigned, unsigned) override {}
  void BindVertexCoord(IBufferObject*, unsigned, ElementType, unsigned, unsigned) override {}
  void BindVertexCoord(const void*, unsigned, ElementType, unsigned, unsigned) override {}
  void BindVertexColor(const Vector4<float>&) override {}
  void BindVertexColor(IBufferObject*, unsigned, ElementType, unsigned, unsigned) override {}
  void BindVertexColor(const void*, unsigned, ElementType, unsigned, unsigned) override {}
  void BindTexCoord(unsigned, IBufferObject*, unsigned, ElementType, unsigned, unsigned) override {}
  void BindTexCoord(unsigned, const void*, unsigned, ElementType, unsigned, unsigned) override {}
  // Overriding just one Render in a derived device hides the other overloads when they are called
  // through the derived type. Calls through an IOpenGL pointer still reach them.
  void Render(PrimitiveType, unsigned, unsigned) override {}
  void RenderIndexed(PrimitiveType, unsigned) override {}
  void RenderIndexed(PrimitiveType, const void*, unsigned) override {}
  void Render(PrimitiveType, const unsigned*, const unsigned*, unsigned) override {}
};

// Fragment tests that do nothing but remember whether the depth test was
// last switched on.
struct NullFragmentTest : IFragmentTest {
  // Starts as true, so a test that wants to see the depth test being switched on must first see or
  // set it to false.
  bool depth = true;
  void ScissorTestEnable() override {}
  void ScissorTestDisable() override {}
  void ScissorTestWindow(const AABR<int>&) override {}
  void ScissorTestDepthRange(const Range<double>&) override {}
  void ScissorTestVolume(const AABB<double>&) override {}
  void ScissorTestViewport() override {}
  void AlphaTestEnable() override {}
  void AlphaTestDisable() override {}
  void AlphaTestPassOn(Condition, float) override {}
  void StencilTestEnable() override {}
  void StencilTestDisable() override {}
  void StencilTestPassOn(Condition, unsigned, unsigned) override {}
  void StencilTestOperation(StencilOp, StencilOp, StencilOp) override {}
  void StencilTestPassOn(bool, Condition, unsigned, unsigned) override {}
  void StencilTestOperation(bool, StencilOp, StencilOp, StencilOp) override {}
  // The only call that leaves a trace. DepthTestPassOn is ignored, so depth tells whether the test
  // is on but not which condition it uses.
  void SetDepthTest(bool on) override { depth = on; }
  void DepthTestPassOn(Condition) override {}
};

}  // namespace test
