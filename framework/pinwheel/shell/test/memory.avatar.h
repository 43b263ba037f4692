#pragma once
// A camera that keeps the pose it is given, read back in single precision as
// the bridge rounds it; the ground, the projection and the ground target come
// from functions the test sets.
#include <cmath>
#include <functional>
#include <limits>

#include "framework/pinwheel/shell/avatar.h"

namespace shelltest {

class MemoryAvatar : public IAvatar {
 public:
  bool GetPosition(_tag_QmPos& p) override {
    if (fail) return false;
    p = {F(pos.latitude), F(pos.longitude), F(pos.altitude)};
    return true;
  }
  bool GetOrientation(_tag_QmOrientation& o) override {
    if (fail) return false;
    o = {F(ort.heading), F(ort.pitch), F(ort.roll)};
    return true;
  }
  bool SetPosition(const _tag_QmPos& p) override {
    ++writes;
    pos = p;
    return true;
  }
  bool SetOrientation(const _tag_QmOrientation& o) override {
    ort = o;
    return true;
  }
  bool SetSunPosition(const _tag_QmPos& p) override {
    sun = p;
    return true;
  }
  bool GetGroundElevation(const Vector2<double>& lonLat, double& metres) override {
    metres = ground(lonLat.x, lonLat.y);
    return true;
  }
  bool WorldToScreen(const Vector3<double>& point, Vector2<double>& pixel, bool& visible) override {
    pixel = project(point, visible);
    return true;
  }
  bool GetGroundTarget(const Vector2<double>& pixel, int, double, _tag_QmPos& t) override {
    t = target(pixel);
    return true;
  }
  bool GetFov(double& degrees) override {
    if (fail) return false;
    degrees = F(fov);
    return true;
  }
  bool SetFov(double degrees) override {
    fov = degrees;
    return true;
  }

  static double F(double v) { return static_cast<float>(v); }

  _tag_QmPos pos{0, 0, 20000000}, sun;
  _tag_QmOrientation ort{0, -90, 0};
  double fov = 53;
  bool fail = false;
  int writes = 0;
  // The ground of a point as the planet answers it: not a number off the globe.
  std::function<double(double, double)> ground = [](double lon, double lat) {
    return std::isfinite(lon) && std::isfinite(lat) ? 0.0 : std::nan("");
  };
  std::function<Vector2<double>(const Vector3<double>&, bool&)> project = [](const Vector3<double>&, bool& visible) {
    visible = true;
    return Vector2<double>(160, 230);
  };
  std::function<_tag_QmPos(const Vector2<double>&)> target = [](const Vector2<double>&) {
    const double inf = std::numeric_limits<double>::infinity();
    return _tag_QmPos{inf, inf, inf};
  };
};

}  // namespace shelltest
