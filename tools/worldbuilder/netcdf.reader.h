#pragma once
// A reader of netCDF classic files (versions 1 and 2: 32- and 64-bit
// offsets), enough for the gridded elevation sources: dimensions, variables
// of fixed size and their values; attributes are skipped, record variables
// are refused. Every count, length and offset is checked against the bytes
// given before it is used; a bad file gives false and a message naming the
// offset, the field, what was expected and what was found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace world {

class NetCdf {
 public:
  struct Dimension {
    std::string name;
    uint64_t length = 0;
  };
  struct Variable {
    std::string name;
    std::vector<unsigned> dimensions;  // indices into GetDimensions()
    unsigned type = 0;                 // 1 byte, 2 char, 3 short, 4 int, 5 float, 6 double
    uint64_t count = 0;                // values
    uint64_t begin = 0;                // file offset of the first value
  };

  // Parses the header of the whole file held in data (not copied: it must
  // outlive the reader).
  bool Parse(const void* data, size_t size);
  const std::vector<Dimension>& GetDimensions() const { return m_dimensions; }
  const std::vector<Variable>& GetVariables() const { return m_variables; }
  // Null when the file has no variable of that name.
  const Variable* Find(const std::string& name) const;
  // The variable's values (big-endian numbers of any numeric type) as doubles.
  bool Read(const Variable& variable, std::vector<double>& values);
  // Why the last call failed.
  const std::string& GetError() const { return m_error; }

 private:
  bool Fail(uint64_t offset, const std::string& what);
  bool U32(uint32_t& v);
  bool Offset(uint64_t& v);
  bool Name(std::string& name);
  bool SkipAttributes();
  bool ParseDimensions();
  bool ParseVariables();

  const unsigned char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
  bool m_wide_offsets = false;
  std::vector<Dimension> m_dimensions;
  std::vector<Variable> m_variables;
  std::string m_error;
};

}  // namespace world
