/*
 * Each accepted sample goes through its axis's filter into the predictor, and the curve is then
 * led towards the position predicted m_window ahead. The first sample just places the curve, the
 * second aims it and later ones retarget it. get_state reads the curve until m_window after the
 * last sample, then the predictor.
 */
#include "quillmoor/base/tracking/flir.h"

#include <cmath>

namespace base {

namespace {
// Empty until setup, as a tracker that was never configured must be.
const Range<double> kUnset(INFINITY, -INFINITY);
const Range<double> kSteps(0.0, 4096.0);
}  // namespace

FLIR::FLIR() : m_pan(kUnset), m_tilt(kUnset) {}

void FLIR::setup() {
  m_window = 0.05;
  m_pan = Axis(kSteps);
  m_tilt = Axis(kSteps);
  m_state = 0;
  m_ready = true;
}

void FLIR::Start(Axis& axis, double time) {
  axis.spline.curve.start = axis.spline.curve.target = axis.predictor.predict(time);
}

void FLIR::Aim(Axis& axis, double time) {
  Key target = axis.predictor.predict(time + m_window);
  const double from = axis.spline.curve.start.value;
  // Goes the short way round the ring: from 4090 to 10 the target becomes 4106, not a sweep back
  // over 4080 steps.
  target.value = from + kSteps.ring_delta(target.value - from);
  axis.spline.curve.target = target;
}

void FLIR::Retarget(Axis& axis, double time) {
  axis.spline.SetNewTarget(time, axis.predictor.predict(time + m_window));
}

void FLIR::add_state(double pan, double tilt, double time) {
  if (!m_ready) return;
  if (m_state != 0 && time <= m_last_time) return;
  m_last_time = time;
  m_pan.predictor.add_sample(time, m_pan.filter.sample(pan));
  m_tilt.predictor.add_sample(time, m_tilt.filter.sample(tilt));
  if (m_state == 0) {
    Start(m_pan, time);
    Start(m_tilt, time);
    m_state = 1;
  } else if (m_state == 1) {
    Aim(m_pan, time);
    Aim(m_tilt, time);
    m_state = 2;
  } else {
    Retarget(m_pan, time);
    Retarget(m_tilt, time);
  }
}

double FLIR::Predicted(Axis& axis, double time) {
  const Key k = axis.predictor.predict(time);
  // Reading moves the curve too: it collapses onto the returned key, so the next sample continues
  // from there without a jump.
  axis.spline.curve.start = axis.spline.curve.target = k;
  return k.value;
}

Vector2<double> FLIR::get_state(double time) {
  if (m_state == 0) return Vector2<double>(0.0, 0.0);
  if (time - m_last_time <= m_window) {
    return Vector2<double>(m_pan.spline.GetCurrentKey(time).value, m_tilt.spline.GetCurrentKey(time).value);
  }
  const double pan = Predicted(m_pan, time);
  return Vector2<double>(pan, Predicted(m_tilt, time));
}

}  // namespace base
