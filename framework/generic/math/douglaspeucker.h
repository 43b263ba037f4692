#pragma once
// Douglas-Peucker polyline simplification over an explicit stack of
// segments; the lists are kept between calls (cleared, not freed).
#include <cstddef>
#include <utility>

#include "framework/generic/containers.h"
#include "framework/generic/math/vector.h"

template <typename P, typename T>
class DouglasPeucker {
 public:
  // Simplifies [first, last); the kept points, first and final included,
  // are left in result(). Returns their count.
  size_t simplify(const P* first, const P* last, T tolerance) {
    m_result.clear();
    if (!first || !last || last <= first) return 0;
    if (last - first == 1) {
      m_result.push_back(*first);
      return 1;
    }
    T tol2 = tolerance * tolerance;
    RadialFilter(first, last, tol2);
    Run(
        m_work.size(), tol2, [this](size_t i) -> const P& { return m_work[i]; },
        [this](size_t i) { m_result.push_back(m_work[i]); });
    m_result.push_back(m_work.back());
    m_work.clear();
    return m_result.size();
  }

  // The same without the radial pre-filter; result_pointers() holds
  // pointers to the kept points of the caller's array.
  size_t simplify_pointers(const P* first, const P* last, T tolerance) {
    m_result_pointers.clear();
    if (!first || !last || last <= first) return 0;
    size_t n = size_t(last - first);
    if (n > 1) {
      Run(
          n, tolerance * tolerance, [first](size_t i) -> const P& { return first[i]; },
          [this, first](size_t i) { m_result_pointers.push_back(first + i); });
    }
    m_result_pointers.push_back(last - 1);
    return m_result_pointers.size();
  }

  const qm::vector<P>& result() const { return m_result; }
  const qm::vector<const P*>& result_pointers() const { return m_result_pointers; }

 private:
  // Squared distance of p from the segment a-b.
  static T SegmentDistance2(const P& a, const P& b, const P& p) {
    P d = b - a, ap = p - a;
    T len2 = d.dot(d);
    if (len2 == 0) return ap.dot(ap);
    T t = ap.dot(d) / len2;
    if (t <= 0) return ap.dot(ap);
    if (t >= 1) return (p - b).dot(p - b);
    return ap.dot(ap) - t * ap.dot(d);
  }

  // Keeps the first point and every point farther than the tolerance from
  // the last one kept; the final point always ends the list.
  void RadialFilter(const P* first, const P* last, T tol2) {
    m_work.clear();
    m_work.push_back(*first);
    P key = *first;
    const P* final_point = last - 1;
    for (const P* p = first + 1; p < final_point; ++p) {
      P d = *p - key;
      if (d.dot(d) > tol2) {
        m_work.push_back(*p);
        key = *p;
      }
    }
    P d = *final_point - key;
    if (m_work.size() < 2 || d.dot(d) > tol2) {
      m_work.push_back(*final_point);
    } else {
      m_work.back() = *final_point;
    }
  }

  // Emits the start of every kept segment of points 0 to n - 1, in order.
  template <typename At, typename Emit>
  void Run(size_t n, T tol2, At at, Emit emit) {
    m_stack.clear();
    m_stack.push_back(std::make_pair(size_t(0), n - 1));
    while (!m_stack.empty()) {
      std::pair<size_t, size_t> seg = m_stack.back();
      m_stack.pop_back();
      size_t a = seg.first, b = seg.second;
      if (b - a < 2) {
        emit(a);
        continue;
      }
      // The first of the farthest points: a later one must be strictly farther.
      size_t far = a + 1;
      T best = SegmentDistance2(at(a), at(b), at(far));
      for (size_t i = a + 2; i < b; ++i) {
        T d2 = SegmentDistance2(at(a), at(b), at(i));
        if (d2 > best) {
          best = d2;
          far = i;
        }
      }
      if (best <= tol2) {
        emit(a);
      } else {
        m_stack.push_back(std::make_pair(far, b));
        m_stack.push_back(std::make_pair(a, far));
      }
    }
  }

  qm::vector<std::pair<size_t, size_t>> m_stack;
  qm::vector<P> m_result;
  qm::vector<const P*> m_result_pointers;
  qm::vector<P> m_work;
};
