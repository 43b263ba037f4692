#pragma once
// PROJ as an independent reference for globe points: its geocentric
// conversion on a unit sphere (+proj=cart +R=1).
#include <proj.h>

#include "framework/generic/math/vector.h"

namespace test {

// PROJ's geocentric frame has X through longitude 0, Y through 90 E and Z
// through the north pole; ours has z, x and y there.
class ProjCart {
 public:
  ProjCart() {
    m_ctx = proj_context_create();
    m_pj = proj_create(m_ctx, "+proj=cart +R=1");
  }
  ~ProjCart() {
    if (m_pj) proj_destroy(m_pj);
    proj_context_destroy(m_ctx);
  }
  ProjCart(const ProjCart&) = delete;
  ProjCart& operator=(const ProjCart&) = delete;
  bool ok() const { return m_pj != nullptr; }

  Vector3<double> ToXyz(double lon, double lat) const {
    PJ_COORD c = proj_coord(lon, lat, 0, 0);
    PJ_COORD r = proj_trans(m_pj, PJ_FWD, c);
    return Vector3<double>(r.xyz.y, r.xyz.z, r.xyz.x);
  }
  // (lon, lat) of a point of ours.
  Vector2<double> ToLonLat(const Vector3<double>& p) const {
    PJ_COORD c = proj_coord(p.z, p.x, p.y, 0);
    PJ_COORD r = proj_trans(m_pj, PJ_INV, c);
    return Vector2<double>(r.lpz.lam, r.lpz.phi);
  }

 private:
  PJ_CONTEXT* m_ctx;
  PJ* m_pj;
};

}  // namespace test
