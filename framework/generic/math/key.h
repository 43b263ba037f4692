#pragma once
// One sample of a curve: time (s), value and slope (value units per second).
struct Key {
  double time, value, slope;

  Key() : time(0), value(0), slope(0) {}
  Key(double t, double v, double s) : time(t), value(v), slope(s) {}
};
