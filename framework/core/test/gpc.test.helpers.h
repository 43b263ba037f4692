#pragma once
// Small builders and a log catcher shared by the clipper tests.
#include <string>
#include <vector>

#include "framework/core/gpc/gpc.h"
#include "framework/core/system/event.h"

namespace gpctest {

typedef std::vector<gpc_vertex> Ring;

inline void Add(gpc_polygon* p, const Ring& ring, int hole = 0) {
  gpc_vertex_list l = {static_cast<int>(ring.size()), const_cast<gpc_vertex*>(ring.data())};
  gpc_add_contour(p, &l, hole);
}

inline Ring Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

// A ring of n vertices alternating between x near 0 and x near 1000 at
// pseudo-random heights in [0, 1000): nearly every pair of its edges crosses,
// about n * n / 4 crossings in all.
inline Ring ZigzagRing(int n) {
  Ring ring(n);
  unsigned state = 12345;
  for (int i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    double height = (state >> 8) % 100000 / 100.0;
    ring[i] = gpc_vertex{(i & 1) ? 1000.0 + height / 100 : -height / 100, height};
  }
  return ring;
}

// Owns a polygon for the length of a test.
struct Poly {
  gpc_polygon p = {0, nullptr, nullptr};
  Poly() = default;
  Poly(std::initializer_list<Ring> rings) {
    for (const Ring& r : rings) Add(&p, r);
  }
  ~Poly() { gpc_free_polygon(&p); }
  Poly(const Poly&) = delete;
  Poly& operator=(const Poly&) = delete;
  gpc_polygon* operator&() { return &p; }
};

// Log lines published while the catcher lives.
struct LogCatcher {
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
  static void Collect(handle::Handle, CallbackMap& payload) { lines().push_back(payload["msg"].text()); }
  LogCatcher() {
    static bool subscribed = false;
    if (!subscribed) global::event_mgr->Subscribe("Debug.Log", Callback(&Collect, handle::Handle()), 0);
    subscribed = true;
    lines().clear();
  }
  bool Has(const std::string& text) const {
    for (const std::string& l : lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace gpctest
