#pragma once
// A viewport of a fixed size over the do-nothing device, for tests that need
// the frame's viewport without a GL context; it records the clears.
#include "framework/framework/test/null.device.h"

namespace test {

struct FakeViewport : IViewport {
  void SetWindow(const AABR<int>& w) override { window = w; }
  void SetWindow(const AABB<double>&) override {}
  void SetClearColor(const Vector4<float>&) override {}
  void SetClearStencil(unsigned) override {}
  void SetClearDepth(float) override {}
  void Clear(bool c, bool d, bool s) override {
    ++clears;
    colour = c, depth = d, stencil = s;
  }
  AABR<int> GetWindowRect() const override { return window; }
  double GetAspectRatio() const override { return double(window.max.x - window.min.x) / (window.max.y - window.min.y); }
  void ReadPixels(int, int, void*) override {}
  void ReadPixels(int, int, int, int, int, int, void*) override {}

  AABR<int> window{0, 0, 320, 460};
  int clears = 0;
  bool colour = false, depth = false, stencil = false;
};

// global::gl with that viewport.
struct ViewportDevice : NullDevice {
  ViewportDevice() { m_viewport = &viewport; }
  FakeViewport viewport;
};

}  // namespace test
