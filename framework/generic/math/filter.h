#pragma once
// A moving-window average and an exponential filter on a ring.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/range.h"

template <typename T>
class Averager {
 public:
  Averager(unsigned n, T initial) : m_window(n, initial) {}

  // An empty window ignores samples (there is no slot to write).
  void insert(T v) {
    if (m_window.empty()) return;
    m_window[m_index] = v;
    m_index = (m_index + 1) % m_window.size();
  }

  T average() const {
    if (m_window.empty()) return T(0);
    T sum = T(0);
    for (T v : m_window) sum += v;
    return sum / T(m_window.size());
  }

 private:
  qm::vector<T> m_window;
  unsigned m_index = 0;
};

// Follows a wrap-around quantity: small steps are damped by gain, a step
// beyond the threshold makes the state jump to half a threshold behind it.
class FilterRinged {
 public:
  FilterRinged(const Range<double>& r, double gain, double threshold)
      : m_range(r), m_gain(gain), m_threshold(threshold) {}

  double sample(double x) {
    double v = m_range.ring(x);
    if (!(m_flags & kHasState)) {
      m_state = v;
      m_flags |= kHasState;
      return v;
    }
    double d = m_range.ring_delta(v - m_state);
    if (d > m_threshold) {
      m_state = v - m_threshold / 2;
    } else if (d < -m_threshold) {
      m_state = v + m_threshold / 2;
    } else {
      m_state = v - m_gain * d;
    }
    m_state = m_range.ring(m_state);
    return m_state;
  }

 private:
  enum { kHasState = 1 };
  uint8_t m_flags = 0;
  Range<double> m_range;
  double m_gain, m_threshold;
  double m_state = 0;
};
