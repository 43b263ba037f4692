#pragma once
// Labels on the offscreen device: the landed font, the vector-layer
// component with one layer whose stand-in filter renders each feature's
// label text, and a camera over the globe. One per test process.
#include <memory>
#include <string>

#include "framework/framework/test/gl.device.fixture.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/test/label.fixtures.h"
#include "quillmoor/layer/vector.layer.h"

namespace labeltest {

class Labels : public gltest::GlDevice {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A feature of the layer with that label text (n names it).
  VectorLayer::Feature* Make(unsigned n, const std::string& text);
  // Its label made now, its one part given this rectangle and these flags.
  void Shape(VectorLayer::Feature* feature, const AABR<float>& rect, uint32_t flags);
  // The ground point the camera shows at these pixels of a view that size.
  Vector3<double> AtPixel(double x, double y, Vector2<int> size) const;
  // The number of features destroyed since SetUp.
  static int Destroyed();
  // Counts the feature's destruction in Destroyed.
  static void Watch(VectorLayer::Feature* feature);

  IFont2D* font = nullptr;
  std::unique_ptr<layertest::TextLabelFilter> filter;
  std::unique_ptr<layertest::FadeAnimator> animator;
  std::unique_ptr<VectorLayer::Layer> layer;
  base::Camera camera;
};

// Looking straight down at (longitude, latitude) in degrees from a distance
// in earth radii from the centre, 60 degrees of view.
base::Camera LookingDown(double longitude, double latitude, double distance, double aspect = 1.0);

}  // namespace labeltest
