#pragma once
// Segments drawn twice, left out: a line layer made from rings holds every
// border two countries share once per country, so a node's pairs name the
// same segment twice (other vertices, the same positions). Drawn opaque in
// one colour, the second copy changes no pixel: the first has written the
// same colour and depth. Main thread (the line pass); plain values.
#include <cstdint>

#include "framework/generic/containers.h"

namespace VectorLayer {

// Leaves out of `pairs` every pair whose two ends sit, bit for bit, where
// an earlier pair's two ends sit (in either order); the rest keep their
// order. `vertices` holds x, y, z per vertex; a pair naming a missing
// vertex is kept.
void DropRepeatedSegments(const qm::vector<float>& vertices, qm::vector<uint16_t>& pairs);

}  // namespace VectorLayer
