#pragma once
// Runs of line segments too short for the view to show, merged: from far
// away a node's lines hold many segments shorter than a pixel, and the
// device sets up and bins each of them. A run of index pairs is simplified
// (Douglas-Peucker, in the world) so that no vertex left out lies more
// than half a pixel from the line drawn instead, wherever in the view the
// node may be. The line passes' nearer depth planes (a near multiplier k
// wins the depth test up to (k - 1) of the eye distance, 0.9 % at the
// least) cover a merged chord lying deeper than the vertices it leaves out
// by far more than half a pixel does (about 0.1 % of the distance). Main
// thread (the line pass); plain values, nothing owned.
#include <climits>
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

namespace VectorLayer {

// How far on the screen a vertex left out may lie from the drawn line.
constexpr double kMergePixels = 0.5;

// The most pixels one world unit spans anywhere in the view at a distance
// of one unit from the eye: the larger focal length in pixels times
// 1 + tan^2 of the widest angle from the view's axis (a point off the axis
// is magnified along the radius). 0 when the projection or the size gives
// none.
double PixelsPerUnitAtUnitDistance(const Matrix44<double>& projection, int width, int height);

// The sphere (world) around the vertices, given as x, y, z per vertex in
// the frame that `frame` carries into the world.
void BoundVertices(const qm::vector<float>& vertices, const Matrix44<double>& frame, Vector3<double>& centre,
                   double& radius);

// No merging: the eye inside or on the sphere, or no scale known.
constexpr int kNoMerge = INT_MIN;

// The merge tolerance for vertices within the sphere seen from `eye`, as
// the exponent e of 2^e world units: the largest power of two that keeps
// kMergePixels at the sphere's nearest point. Powers of two let a moving
// eye keep a node's merged pairs until the allowed tolerance halves or
// doubles. kNoMerge when nothing may merge.
int MergeStep(const Vector3<double>& eye, const Vector3<double>& centre, double radius, double pixels_per_unit);

// The index pairs with every run of pairs (each starting where the one
// before ended) simplified at 2^step world units; pairs outside a run, or
// naming a vertex that does not exist, are kept as they are. Runs keep
// their ends and their order. With kNoMerge `out` is a copy.
void MergeShortSegments(const qm::vector<float>& vertices, const Matrix44<double>& frame,
                        const qm::vector<uint16_t>& indices, int step, qm::vector<uint16_t>& out);

}  // namespace VectorLayer
