/*
 * Thins a node's line indices to what the view can show, leaving the vertices alone. The
 * projection gives a scale in pixels, the vertices give a bounding sphere, and the two with the
 * eye give a power-of-two step, at which runs of joined pairs are simplified. A failed scale of 0
 * travels on as kNoMerge, which turns the last stage into a plain copy.
 */
#include "quillmoor/layer/line/short.segments.h"

#include <algorithm>
#include <cmath>

#include "framework/generic/math/douglaspeucker.h"

namespace VectorLayer {

namespace {

Vector3<double> World(const qm::vector<float>& vertices, const Matrix44<double>& frame, size_t i) {
  const float* v = &vertices[3 * i];
  const Vector4<double> p = frame * Vector4<double>(v[0], v[1], v[2], 1.0);
  return Vector3<double>(p.x, p.y, p.z);
}

}  // namespace

double PixelsPerUnitAtUnitDistance(const Matrix44<double>& projection, int width, int height) {
  // x_ndc = P00 * x / -z - P02: the view reaches tan = (1 + |P02|) / |P00|.
  const double sx = std::fabs(projection(0, 0)), sy = std::fabs(projection(1, 1));
  // The negated comparisons also catch NaN; the 0 returned makes MergeStep answer kNoMerge.
  if (!(sx > 0) || !(sy > 0) || width <= 0 || height <= 0) return 0;
  const double tx = (1 + std::fabs(projection(0, 2))) / sx, ty = (1 + std::fabs(projection(1, 2))) / sy;
  const double focal = std::max(sx * width, sy * height) / 2;
  // With P00 = P11 = 1, no offsets and 1000 by 1000 pixels, focal is 500, tx and ty are 1, and the
  // result is 500 * 3 = 1500.
  const double pixels = focal * (1 + tx * tx + ty * ty);
  return std::isfinite(pixels) ? pixels : 0;
}

void BoundVertices(const qm::vector<float>& vertices, const Matrix44<double>& frame, Vector3<double>& centre,
                   double& radius) {
  const size_t count = vertices.size() / 3;
  centre = Vector3<double>(0, 0, 0);
  radius = 0;
  if (count == 0) return;
  Vector3<double> low = World(vertices, frame, 0), high = low;
  for (size_t i = 1; i < count; ++i) {
    const Vector3<double> p = World(vertices, frame, i);
    low = Vector3<double>(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vector3<double>(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  // Half the diagonal of the world-aligned box reaches its corners, so the sphere holds every
  // vertex, though a tighter one may exist.
  centre = (low + high) * 0.5;
  radius = (high - low).length() * 0.5;
}

int MergeStep(const Vector3<double>& eye, const Vector3<double>& centre, double radius, double pixels_per_unit) {
  const double nearest = (eye - centre).length() - radius;
  const double tolerance = kMergePixels * nearest / pixels_per_unit;
  // Written so that a NaN anywhere gives no merging.
  if (!(tolerance > 0) || !std::isfinite(tolerance) || !(pixels_per_unit > 0)) return kNoMerge;
  // Rounds down to a power of two: a nearest distance of 1500 at 1000 pixels per unit allows 0.75,
  // giving step -1, so 0.5 is used.
  return std::ilogb(tolerance);
}

void MergeShortSegments(const qm::vector<float>& vertices, const Matrix44<double>& frame,
                        const qm::vector<uint16_t>& indices, int step, qm::vector<uint16_t>& out) {
  // `out` must be another vector than `indices`, which is still to be read.
  out.clear();
  if (step == kNoMerge) {
    out = indices;
    return;
  }
  const double tolerance = std::ldexp(1.0, step);
  const size_t count = vertices.size() / 3;
  const size_t pairs = indices.size() / 2;
  // These buffers are shared by all calls, so two threads must not be in here at once.
  static qm::vector<Vector3<double>> points;
  static qm::vector<uint16_t> run;
  static DouglasPeucker<Vector3<double>, double> dp;
  for (size_t k = 0; k < pairs;) {
    const uint16_t a = indices[2 * k], b = indices[2 * k + 1];
    if (a >= count || b >= count) {
      out.push_back(a);
      out.push_back(b);
      ++k;
      continue;
    }
    run.clear();
    run.push_back(a);
    run.push_back(b);
    // Pairs 0-1, 1-2, 2-3, 5-6 give the run 0, 1, 2, 3 and leave 5-6 to start the next. A pair
    // whose second vertex is missing ends the run too, and the check above then copies it
    // unchanged.
    for (++k; k < pairs && indices[2 * k] == run.back() && indices[2 * k + 1] < count; ++k)
      run.push_back(indices[2 * k + 1]);
    if (run.size() == 2) {
      out.push_back(a);
      out.push_back(b);
      continue;
    }
    points.clear();
    for (uint16_t i : run) points.push_back(World(vertices, frame, i));
    dp.simplify_pointers(points.data(), points.data() + points.size(), tolerance);
    const qm::vector<const Vector3<double>*>& kept = dp.result_pointers();
    for (size_t j = 0; j + 1 < kept.size(); ++j) {
      // The kept pointers point into `points`, which runs parallel to `run`, so the offset finds
      // the vertex index. `points` must not change before this loop ends. If only the ends of 0,
      // 1, 2, 3 are kept, the single pair 0-3 comes out.
      out.push_back(run[size_t(kept[j] - points.data())]);
      out.push_back(run[size_t(kept[j + 1] - points.data())]);
    }
  }
}

}  // namespace VectorLayer
