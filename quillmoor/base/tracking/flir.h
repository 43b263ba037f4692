#pragma once
// Smooths and predicts the pointing of a pan/tilt camera head whose axes
// report positions on a ring of 4096 steps: per axis a ring filter, a ringed
// predictor and a ringed Hermite curve followed for a short window after each
// sample, the raw extrapolation beyond it. Main thread only.
#include "framework/generic/math/filter.h"
#include "framework/generic/math/hermitespline.h"
#include "framework/generic/math/predictor.h"
#include "framework/generic/math/vector.h"

namespace base {

class FLIR {
 public:
  FLIR();
  // Must run before the first sample; samples before it are ignored.
  void setup();
  // Samples not newer than the last accepted one are ignored.
  void add_state(double pan, double tilt, double time);
  // (pan, tilt) in [0, 4096); (0, 0) before any sample.
  Vector2<double> get_state(double time);

 private:
  struct Axis {
    FilterRinged filter;
    PredictorRinged predictor;
    HermiteSplineRinged spline;
    explicit Axis(const Range<double>& ring) : filter(ring, 0.9, 1.0), predictor(ring), spline(ring) {}
  };
  void Start(Axis& axis, double time);
  void Aim(Axis& axis, double time);
  void Retarget(Axis& axis, double time);
  double Predicted(Axis& axis, double time);

  double m_window = 1.0;
  double m_last_time = 0.0;
  Axis m_pan;
  Axis m_tilt;
  int m_state = 0;  // 0 no sample yet, 1 one sample, 2 running
  bool m_ready = false;
};

}  // namespace base
