#pragma once
// Extrapolation over the last four samples, and the smoothed predictors that
// glide along a Hermite curve toward the extrapolation one horizon ahead.
#include <cstdint>

#include "framework/generic/math/hermitespline.h"
#include "framework/generic/math/key.h"
#include "framework/generic/math/range.h"

namespace predictor_detail {

// Four samples used as a ring; status bits 0-2 hold the count, bits 3-4 the
// slot written next. `Diff` takes the difference of two values (plain or
// ring_delta).
struct Samples {
  double times[4] = {0, 0, 0, 0};
  double values[4] = {0, 0, 0, 0};
  uint8_t status = 0;

  int count() const { return status & 7; }
  int write_slot() const { return (status >> 3) & 3; }
  // The i-th oldest of the held samples.
  int slot(int i) const { return (write_slot() - count() + i) & 3; }

  bool add(double t, double v) {
    int n = count();
    if (n > 0 && t <= times[slot(n - 1)]) return false;
    int w = write_slot();
    times[w] = t;
    values[w] = v;
    if (n < 4) ++n;
    status = uint8_t(n | (((w + 1) & 3) << 3));
    return true;
  }

  // Each divided difference divides by the newest of its time steps.
  template <typename Diff>
  Key predict(double t, Diff diff) const {
    int n = count();
    if (n == 0) return Key(t, 0, 0);
    double tt[4], y[4];
    for (int i = 0; i < n; ++i) {
      tt[i] = times[slot(i)];
      y[i] = values[slot(i)];
    }
    double dt = t - tt[n - 1];
    if (n == 1) return Key(t, y[0], 0);
    if (n == 2) {
      double s = diff(y[1], y[0]) / (tt[1] - tt[0]);
      return Key(t, y[1] + s * dt, s);
    }
    if (n == 3) {
      double s12 = diff(y[2], y[1]) / (tt[2] - tt[1]);
      double s01 = diff(y[1], y[0]) / (tt[1] - tt[0]);
      double a = (s12 - s01) / (tt[2] - tt[1]);
      return Key(t, y[2] + s12 * dt + a * dt * dt / 2, s12 + a * dt);
    }
    double s23 = diff(y[3], y[2]) / (tt[3] - tt[2]);
    double s12 = diff(y[2], y[1]) / (tt[2] - tt[1]);
    double s01 = diff(y[1], y[0]) / (tt[1] - tt[0]);
    double a3 = (s23 - s12) / (tt[3] - tt[2]);
    double a2 = (s12 - s01) / (tt[2] - tt[1]);
    double j = (a3 - a2) / (tt[3] - tt[2]);
    return Key(t, y[3] + s23 * dt + a3 * dt * dt / 2 + j * dt * dt * dt / 6, s23 + a3 * dt + j * dt * dt / 2);
  }
};

}  // namespace predictor_detail

class Predictor {
 public:
  // Ignored unless t is later than the newest sample (the first is always taken).
  void add_sample(double t, double v) { m_samples.add(t, v); }
  Key predict(double t) const {
    return m_samples.predict(t, [](double a, double b) { return a - b; });
  }

 private:
  predictor_detail::Samples m_samples;
};

// Values are stored wrapped; differences go the shorter way round.
class PredictorRinged {
 public:
  explicit PredictorRinged(const Range<double>& r) : m_range(r) {}

  void add_sample(double t, double v) { m_samples.add(t, m_range.ring(v)); }
  Key predict(double t) const {
    const Range<double>& r = m_range;
    Key k = m_samples.predict(t, [&r](double a, double b) { return r.ring_delta(a - b); });
    k.value = m_range.ring(k.value);
    return k;
  }

 private:
  predictor_detail::Samples m_samples;
  Range<double> m_range;
};

// state: 0 no sample, 1 one sample, 2 running.
class HSPredictor {
 public:
  int state = 0;
  double horizon = 1.0;

  void add_sample(double t, double v) {
    if (state != 0 && t <= m_last_time) return;
    m_last_time = t;
    m_predictor.add_sample(t, v);
    Key k = m_predictor.predict(t + horizon);
    if (state == 0) {
      m_curve.start = m_curve.target = k;
      state = 1;
    } else if (state == 1) {
      m_curve.target = k;
      state = 2;
    } else {
      m_curve.start = m_curve.GetCurrentKey(t);
      m_curve.target = k;
    }
  }

  // Beyond the horizon the raw extrapolation is returned and the curve
  // collapses onto it.
  Key predict(double t) {
    if (state == 0) return Key(0, 0, 0);
    if (t - m_last_time > horizon) {
      Key k = m_predictor.predict(t);
      m_curve.start = m_curve.target = k;
      return k;
    }
    return m_curve.GetCurrentKey(t);
  }

 private:
  double m_last_time = 0;
  Predictor m_predictor;
  HermiteSpline m_curve;
};

class HSPredictorRinged {
 public:
  int state = 0;
  double horizon = 1.0;

  explicit HSPredictorRinged(const Range<double>& r) : m_predictor(r), m_curve(r) {}

  void add_sample(double t, double v) {
    if (state != 0 && t <= m_last_time) return;
    m_last_time = t;
    m_predictor.add_sample(t, v);
    Key k = m_predictor.predict(t + horizon);
    if (state == 0) {
      m_curve.curve.start = m_curve.curve.target = k;
      state = 1;
    } else if (state == 1) {
      const Key& s = m_curve.curve.start;
      k.value = s.value + m_curve.range.ring_delta(k.value - s.value);
      m_curve.curve.target = k;
      state = 2;
    } else {
      m_curve.SetNewTarget(t, k);
    }
  }

  Key predict(double t) {
    if (state == 0) return Key(0, 0, 0);
    if (t - m_last_time > horizon) {
      Key k = m_predictor.predict(t);
      m_curve.curve.start = m_curve.curve.target = k;
      return k;
    }
    return m_curve.GetCurrentKey(t);
  }

 private:
  double m_last_time = 0;
  PredictorRinged m_predictor;
  HermiteSplineRinged m_curve;
};
