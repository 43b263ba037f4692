// The client's conversions between pixels and places on the globe, and
// the asynchronous picks.
#include <limits>

#include "quillmoor/client/quillmoor.h"

// Answers infinity in all three components whatever the arguments, so a caller has to test the
// result for finiteness before using it as a place.
Vector3<double> Quillmoor::Pick(double, Vector2<int>, const Matrix44<double>&) const {
  const double inf = std::numeric_limits<double>::infinity();
  return Vector3<double>(inf, inf, inf);
}

Vector3<double> Quillmoor::Pick(Vector2<int>, const Matrix44<double>&) const {
  const double inf = std::numeric_limits<double>::infinity();
  return Vector3<double>(inf, inf, inf);
}

// Answers false and leaves the output reference unwritten: the caller's vector still holds what it
// held before the call.
bool Quillmoor::ScreenToWorld(Vector2<int>, Vector2<double>&, double) const { return false; }

// Neither calls nor stores the callback, so no reply follows from this call.
void Quillmoor::ScreenToWorldAsync(PickCallback, handle::Handle, const Vector2<int>&) {}

bool Quillmoor::WorldToScreen(const Vector3<double>&, Vector2<double>&) const { return false; }

bool Quillmoor::WorldToScreen(const Vector3<double>&, Vector2<int>&) const { return false; }

// False with both output vectors left as they were; a caller may read them only after true.
bool Quillmoor::ComputeNewCoords(const Vector3<double>&, const Vector3<double>&, const Vector2<double>&,
                                 const Vector2<double>&, const Vector3<double>&, double, double, Vector3<double>&,
                                 Vector3<double>&) {
  return false;
}

bool Quillmoor::ComputeIntersectionOrTangentCoord(const Vector2<int>&, Vector3<double>&) const { return false; }

void Quillmoor::ProcessScreenToWorld(const base::Camera&) {}

void Quillmoor::CompleteAsyncPicks() {}
