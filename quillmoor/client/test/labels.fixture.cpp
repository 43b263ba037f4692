/*
 * Builds the scene the label tests share: a device and font, one layer with its filter and
 * animator, and a camera over the unit sphere. Tests make a feature, optionally override its
 * label's rectangle and flags, and anchor it where a pixel's ray meets the ground. Destruction
 * counts go through one file-wide counter, zeroed for each test.
 */
#include "quillmoor/client/test/labels.fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/global.h"
#include "framework/framework/font/font.mgr.h"
#include "interfaces/framework/font.h"
#include "quillmoor/layer/layer.h"

namespace labeltest {

namespace {
int g_destroyed = 0;
}

base::Camera LookingDown(double longitude, double latitude, double distance, double aspect) {
  base::Camera c;
  c.Setup(longitude, latitude, distance, 0, -90, 0, 60, aspect, 0, 0, 0.01, std::numeric_limits<double>::infinity());
  return c;
}

void Labels::SetUp() {
  GlDevice::SetUp();
  BindDevice();
  font::FontMgr::Initialize();
  VectorLayer::Initialize();
  font = static_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial:12"));
  ASSERT_NE(font, nullptr);
  filter = std::make_unique<layertest::TextLabelFilter>();
  animator = std::make_unique<layertest::FadeAnimator>();
  layer = std::make_unique<VectorLayer::Layer>();
  layer->AddLabelFilter(filter.get());
  layer->AddLabelAnimator(animator.get());
  camera = LookingDown(0, 0, 1.5);
  g_destroyed = 0;
}

void Labels::TearDown() {
  if (layer) layer->Release();
}

VectorLayer::Feature* Labels::Make(unsigned n, const std::string& text) {
  QMID id{};
  std::memcpy(id.bytes, &n, sizeof n);
  VectorLayer::Feature* f = layer->AddFeature(id);
  f->SetLabelText(text.data(), static_cast<uint32_t>(text.size()));
  return f;
}

// The label must be built first, since the overrides are written into its first part. A failed
// assertion leaves only this function, so the caller carries on.
void Labels::Shape(VectorLayer::Feature* feature, const AABR<float>& rect, uint32_t flags) {
  ASSERT_TRUE(feature->UpdateFeatureLabel());
  VectorLayer::AXLabel* label = feature->GetFeatureLabel().get();
  ASSERT_NE(label, nullptr);
  label->parts[0].style.rect = rect;
  label->parts[0].style.flags = flags;
}

Vector3<double> Labels::AtPixel(double x, double y, Vector2<int> size) const {
  // Where the pixel's ray first meets the unit sphere.
  const Vector3<double> eye = camera.m_position.xyz();
  const Vector3<double> d =
      (camera.ScreenToWorld(Vector3<double>(2 * x / size.x - 1, 2 * y / size.y - 1, 0.5)) - eye).normalized();
  // With d of unit length, the distance t solves t² + 2bt + c = 0, and the smaller root is the
  // near side. From 1.5 straight down, b = -1.5 and c = 1.25 give t = 0.5. A ray that misses the
  // sphere yields NaN.
  const double b = eye.dot(d), c = eye.length2() - 1;
  return eye + d * (-b - std::sqrt(b * b - c));
}

int Labels::Destroyed() { return g_destroyed; }

// Features not passed here go uncounted.
void Labels::Watch(VectorLayer::Feature* feature) {
  feature->setDestructor([](qmClass*) {
    ++g_destroyed;
    return true;
  });
}

}  // namespace labeltest
