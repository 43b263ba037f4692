#pragma once
// Geographic features in memory: points, lines or polygons grouped per
// record, with an attribute table of text columns.
#include <map>
#include <string>
#include <vector>

#include "framework/core/gpc/gpc.core.h"

namespace core {

enum ShapeKind { kShapeNone = 0, kShapePoints = 1, kShapeLines = 2, kShapePolygons = 3 };

// Column names are cut to what a table header can hold when read.
std::string FixShapeColumn(const std::string& name);

// Positive for a ring running counter-clockwise (x right, y up).
double compute_polygon_area(const Vector2<double>* points, size_t n);

class ShapeData {
 public:
  void Set(const std::string& value, const std::string& column, unsigned row);
  void SetRowCount(unsigned n);
  unsigned RowCount() const { return m_rows; }
  unsigned ColumnCount() const { return static_cast<unsigned>(m_columns.size()); }
  // Columns are in name order (byte-wise), not in file order.
  std::string Get(unsigned column, unsigned row) const;
  std::string Get(const std::string& name, unsigned row) const;
  std::string GetColumnName(unsigned i) const;
  void Clear();

 private:
  std::map<std::string, std::vector<std::string>> m_columns;
  unsigned m_rows = 0;
};

class Shape {
 public:
  struct Ring {
    unsigned first;
    unsigned end;  // one past the last point
    bool hole;
  };
  struct Group {
    unsigned first;  // ring indices
    unsigned end;
  };

  explicit Shape(int kind = kShapeNone) : kind(kind) {}
  void Reset(int kind);
  bool Load(const std::string& path, bool reproject);
  void ToRadians();
  // Unites the polygons into `polygon`: per group, the outer rings first,
  // then the holes, leaving out rings not larger than the merge threshold.
  void ToGPC(gpc_polygon* polygon) const;
  void RecomputeBounds();

  int kind;
  AABR<double> bounds;  // empty when there are no points
  std::vector<Vector2<double>> points;
  std::vector<Ring> rings;
  std::vector<Group> groups;
  ShapeData data;
};

}  // namespace core
