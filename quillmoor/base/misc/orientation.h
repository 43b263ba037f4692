#pragma once
// The pose of a scene object: its angles and its frame kept in step.
// Operations that change the frame recompute the angles (SetPolar); those
// that change the angles rebuild the frame (SetEarth). Main thread.
#include <cstdint>

#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"

namespace base {

class Orientation {
 public:
  enum Flags : uint8_t {
    kFixedRoll = 1,   // the roll stays as it is when angles come from the frame
    kEarthBound = 2,  // Rotate changes the angles and rebuilds the frame
  };

  Vector3<double> m_hpr;       // heading, pitch, roll (radians)
  Vector3<double> m_lla;       // longitude, latitude (radians), distance (earth units)
  Matrix44<double> m_matrix;   // the global frame, possibly scaled
  uint8_t m_flags;

  Orientation() : m_hpr(0, 0, 0), m_lla(0, 0, 0), m_flags(0) {}

  void SetEarth();
  void SetPolar();
  void Rotate(const Vector3<double>& hpr_delta);
  // A move in the globe frame, z negated.
  void Translate(const Vector3<double>& v);
  // A move in the object's own frame.
  void TranslateLocal(const Vector3<double>& v);
  // A move over the sphere by surface offsets; positive y goes south.
  void TranslateCurve(const Vector3<double>& v);
  // An offset in the object's own frame carried along the sphere.
  void TranslateLocalCurve(const Vector3<double>& v);
  // Turns -z toward the target (longitude, latitude, distance).
  void LookAt(const Vector3<double>& target);
  void Scale(const Vector3<double>& s);
  void Dump(bool with_matrix) const;
};

}  // namespace base
