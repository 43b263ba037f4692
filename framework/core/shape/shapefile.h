#pragma once
// Shapefiles (.shp geometry, .shx index, .dbf attributes) read and written
// through shapelib. Every attribute is handled as text.
#include <string>
#include <vector>

#include "framework/core/shape/shape.h"

namespace core {

class ShapeFile {
 public:
  ShapeFile() = default;
  ~ShapeFile() { Close(); }
  ShapeFile(const ShapeFile&) = delete;
  ShapeFile& operator=(const ShapeFile&) = delete;

  bool Open(const std::string& name, bool readOnly);
  bool Create(const std::string& path, int kind);
  // A text column of width 254; -1 when the file cannot take one.
  int AddColumn(const std::string& name);
  std::string Column(unsigned i) const;
  int ColumnIndex(const std::string& name) const;
  std::string ReadData(unsigned record, unsigned column);
  Shape Read(unsigned first, unsigned count);
  bool Write(const Shape& shape, int first);
  void Close();

  unsigned Count() const { return m_count; }
  int Kind() const { return m_kind; }

 private:
  // Opens the shapefile at a real path (its .shx and .dbf beside it).
  bool OpenFound(const std::string& path, bool readOnly);

  // shapelib's handles (anonymous structs there, so kept opaque here).
  void* m_shp_handle = nullptr;
  void* m_dbf_handle = nullptr;
  unsigned m_count = 0;
  int m_kind = kShapeNone;
  int m_type = 0;  // the file's own geometry type, used when writing
  std::vector<std::string> m_columns;
  bool m_writable = false;
};

}  // namespace core
