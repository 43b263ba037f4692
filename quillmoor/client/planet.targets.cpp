// Where rays meet the loaded terrain: the camera targets and the pick.
#include "quillmoor/client/planet.h"

bool Planet::ComputeTargetBase(const Vector3<double>&, const Vector3<double>&, Vector3<double>&, unsigned,
                               double) const {
  return false;
}

bool Planet::ComputeTarget(const Vector3<double>&, const Vector3<double>&, Vector3<double>&, unsigned,
                           double) const {
  return false;
}

bool Planet::ComputeTarget(const Vector3<double>&, Vector3<double>&, unsigned, double) const { return false; }

bool Planet::ComputeTargetPrecise(const Vector2<double>&, Vector3<double>&) const { return false; }
