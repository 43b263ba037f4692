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

// How a quantity's values are kept: plainly, or on a ring (an angle) where
// values are stored wrapped and differences go the shorter way round.
struct Plain {
  double wrap(double v) const { return v; }
  double delta(double d) const { return d; }
  double toward(double, double to) const { return to; }
};
struct Ringed {
  Range<double> range;
  double wrap(double v) const { return range.ring(v); }
  double delta(double d) const { return range.ring_delta(d); }
  // `to` moved by whole turns so that it lies the shorter way from `from`.
  double toward(double from, double to) const { return from + range.ring_delta(to - from); }
};

}  // namespace predictor_detail

template <typename Values>
class PredictorOf {
 public:
  explicit PredictorOf(const Values& values = Values()) : m_values(values) {}

  // Ignored unless t is later than the newest sample (the first is always taken).
  void add_sample(double t, double v) { m_samples.add(t, m_values.wrap(v)); }
  Key predict(double t) const {
    const Values& values = m_values;
    Key k = m_samples.predict(t, [&values](double a, double b) { return values.delta(a - b); });
    k.value = m_values.wrap(k.value);
    return k;
  }

 private:
  predictor_detail::Samples m_samples;
  Values m_values;
};

class Predictor : public PredictorOf<predictor_detail::Plain> {};

class PredictorRinged : public PredictorOf<predictor_detail::Ringed> {
 public:
  explicit PredictorRinged(const Range<double>& r) : PredictorOf({r}) {}
};

// state: 0 no sample, 1 one sample, 2 running.
template <typename Values>
class HSPredictorOf {
 public:
  int state = 0;
  double horizon = 1.0;

  explicit HSPredictorOf(const Values& values = Values()) : m_values(values), m_predictor(values) {}

  void add_sample(double t, double v) {
    if (state != 0 && t <= m_last_time) return;
    m_last_time = t;
    m_predictor.add_sample(t, v);
    Key k = m_predictor.predict(t + horizon);
    if (state == 0) {
      m_curve.start = m_curve.target = k;
      state = 1;
      return;
    }
    if (state == 2) m_curve.start = Current(t);
    k.value = m_values.toward(m_curve.start.value, k.value);
    m_curve.target = k;
    state = 2;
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
    return Current(t);
  }

 private:
  Key Current(double t) const {
    Key k = m_curve.GetCurrentKey(t);
    k.value = m_values.wrap(k.value);
    return k;
  }

  Values m_values;
  double m_last_time = 0;
  PredictorOf<Values> m_predictor;
  HermiteSpline m_curve;
};

class HSPredictor : public HSPredictorOf<predictor_detail::Plain> {};

class HSPredictorRinged : public HSPredictorOf<predictor_detail::Ringed> {
 public:
  explicit HSPredictorRinged(const Range<double>& r) : HSPredictorOf({r}) {}
};
