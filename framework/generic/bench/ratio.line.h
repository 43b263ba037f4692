#pragma once
// The one line a side-by-side benchmark prints for each of its measures,
// after its runs, so that a reader or a script collects every ratio of
// every benchmark with `grep '^ratio '`:
//
//   ratio NAME: VALUE (goal OP GOAL)
//
// VALUE is ours over the other side, each the median of its repetitions
// (TimeReporter keeps the medians; MedianOf takes one of a list of turns);
// OP is <= or >=. A measure without a goal says "(no goal)", and one whose
// side did not run (filtered out, failed) says "not measured" in place of
// its value, so a missing figure is seen rather than left out.
// Plain formatting, called on the benchmark's main thread after the runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Goal {
  const char* op = nullptr;  // "<=", ">=", or null for no goal
  double value = 0;
};

inline Goal AtMost(double value) { return {"<=", value}; }
inline Goal AtLeast(double value) { return {">=", value}; }
inline Goal NoGoal() { return {}; }

// The median of a list of turns (the mean of the middle two for an even
// count); 0 for none.
inline double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// "ratio NAME: VALUE (goal OP GOAL)" for ours / other, without the newline.
// NAME must not hold a colon: the first colon ends it.
inline std::string RatioLine(const std::string& name, double ours, double other, Goal goal) {
  std::string line = "ratio " + name + ": ";
  char text[64];
  const double value = ours / other;
  if (ours > 0 && other > 0 && std::isfinite(value)) {
    // Three significant digits without an exponent: 0.00125, 0.812, 1.36, 14.2, 1234.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 2 - static_cast<int>(std::floor(std::log10(value)));
    std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 9), value);
    line += text;
  } else {
    line += "not measured";
  }
  if (goal.op) {
    std::snprintf(text, sizeof text, " (goal %s %g)", goal.op, goal.value);
    line += text;
  } else {
    line += " (no goal)";
  }
  return line;
}

inline void PrintRatio(const std::string& name, double ours, double other, Goal goal) {
  std::printf("%s\n", RatioLine(name, ours, other, goal).c_str());
  std::fflush(stdout);
}

}  // namespace bench
