// The classic layout, all numbers big-endian:
//   "CDF" version(1|2)  numrecs  dim_list  gatt_list  var_list
//   list   = tag count items | 0 0 (absent)
//   name   = length bytes, padded to 4
//   dim    = name length
//   attr   = name type count values, padded to 4
//   var    = name ndims dimids[ndims] attrs type vsize begin (32 or 64 bits)
#include "tools/worldbuilder/netcdf.reader.h"

#include <cstring>

namespace world {

namespace {

const uint32_t kDimensionTag = 10, kVariableTag = 11, kAttributeTag = 12;

// Bytes per value, 0 for a type outside 1 to 6. Callers use the 0 as their test for an unknown
// type, and Read has to make that test before it divides by the size.
unsigned TypeSize(unsigned type) {
  switch (type) {
    case 1: case 2: return 1;
    case 3: return 2;
    case 4: case 5: return 4;
    case 6: return 8;
    default: return 0;
  }
}

// Builds the number by shifts, so the host's byte order does not matter: 00 00 01 02 gives 258.
// The caller has checked that n bytes are there, and n is at most 8.
uint64_t BigEndian(const unsigned char* p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. In 64 bits a 32-bit length near its maximum
// cannot wrap round to a small one and slip past the size checks.
uint64_t Pad4(uint64_t n) { return (n + 3) / 4 * 4; }

}  // namespace

// Returns false so that a parser can record the message and leave in one statement.
bool NetCdf::Fail(uint64_t offset, const std::string& what) {
  m_error = "offset " + std::to_string(offset) + ": " + what;
  return false;
}

// m_pos stays at or below m_size, because each advance is checked first. The unsigned subtraction
// here and in the other parsers depends on that.
bool NetCdf::U32(uint32_t& v) {
  if (m_size - m_pos < 4) return Fail(m_pos, "header cut short (expected 4 more bytes, found " +
                                                 std::to_string(m_size - m_pos) + ")");
  v = uint32_t(BigEndian(m_data + m_pos, 4));
  m_pos += 4;
  return true;
}

// The width follows the version byte, so Parse has to set m_wide_offsets before it reads the
// variables.
bool NetCdf::Offset(uint64_t& v) {
  unsigned n = m_wide_offsets ? 8 : 4;
  if (m_size - m_pos < n) return Fail(m_pos, "header cut short in a variable's begin offset");
  v = BigEndian(m_data + m_pos, n);
  m_pos += n;
  return true;
}

bool NetCdf::Name(std::string& name) {
  uint32_t length = 0;
  size_t at = m_pos;
  if (!U32(length)) return false;
  // The padding has to be present as well: a name of 5 bytes needs 8, and the position moves on by
  // 8 while the name keeps 5.
  if (length == 0 || Pad4(length) > m_size - m_pos)
    return Fail(at, "name length " + std::to_string(length) + " (expected 1 to " +
                        std::to_string(m_size - m_pos) + ")");
  name.assign(reinterpret_cast<const char*>(m_data + m_pos), length);
  m_pos += Pad4(length);
  return true;
}

// Serves both the file's own attribute list and the one inside each variable; it only moves m_pos
// past them.
bool NetCdf::SkipAttributes() {
  uint32_t tag = 0, count = 0;
  size_t at = m_pos;
  if (!U32(tag) || !U32(count)) return false;
  if (tag == 0 && count == 0) return true;
  if (tag != kAttributeTag) return Fail(at, "attribute list tag " + std::to_string(tag) + " (expected 12 or 0)");
  // The count needs no limit of its own: each turn consumes bytes, so an inflated count ends at
  // the first read past the end.
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    uint32_t type = 0, n = 0;
    if (!Name(name)) return false;
    at = m_pos;
    if (!U32(type)) return false;
    if (TypeSize(type) == 0) return Fail(at, "attribute " + name + " type " + std::to_string(type) + " (expected 1 to 6)");
    if (!U32(n)) return false;
    // Three shorts take 6 bytes and are padded to 8.
    uint64_t bytes = Pad4(uint64_t(n) * TypeSize(type));
    if (bytes > m_size - m_pos)
      return Fail(m_pos, "attribute " + name + " of " + std::to_string(bytes) + " bytes (" +
                             std::to_string(m_size - m_pos) + " left)");
    m_pos += bytes;
  }
  return true;
}

bool NetCdf::ParseDimensions() {
  uint32_t tag = 0, count = 0;
  size_t at = m_pos;
  if (!U32(tag) || !U32(count)) return false;
  if (tag == 0 && count == 0) return true;
  if (tag != kDimensionTag) return Fail(at, "dimension list tag " + std::to_string(tag) + " (expected 10 or 0)");
  // Each dimension takes at least 12 bytes.
  if (count > (m_size - m_pos) / 12) return Fail(at + 4, "dimension count " + std::to_string(count) + " larger than the header");
  for (uint32_t i = 0; i < count; ++i) {
    Dimension d;
    uint32_t length = 0;
    if (!Name(d.name)) return false;
    at = m_pos;
    if (!U32(length)) return false;
    // The classic format marks the record dimension by length 0. Refusing it also keeps the
    // division by a dimension's length in ParseVariables defined.
    if (length == 0) return Fail(at, "dimension " + d.name + " is the record dimension (expected fixed sizes)");
    d.length = length;
    m_dimensions.push_back(d);
  }
  return true;
}

bool NetCdf::ParseVariables() {
  uint32_t tag = 0, count = 0;
  size_t at = m_pos;
  if (!U32(tag) || !U32(count)) return false;
  if (tag == 0 && count == 0) return true;
  if (tag != kVariableTag) return Fail(at, "variable list tag " + std::to_string(tag) + " (expected 11 or 0)");
  // A loose lower bound: the smallest entry (short name, no dimensions, no attributes, 32-bit
  // offset) takes 32 bytes. It stops an absurd count before the loop starts.
  if (count > (m_size - m_pos) / 24) return Fail(at + 4, "variable count " + std::to_string(count) + " larger than the header");
  for (uint32_t i = 0; i < count; ++i) {
    Variable v;
    uint32_t rank = 0;
    if (!Name(v.name)) return false;
    at = m_pos;
    if (!U32(rank)) return false;
    if (rank > (m_size - m_pos) / 4) return Fail(at, "variable " + v.name + " rank " + std::to_string(rank) + " larger than the header");
    // Starting at 1 gives a variable without dimensions its single value.
    v.count = 1;
    for (uint32_t k = 0; k < rank; ++k) {
      uint32_t id = 0;
      at = m_pos;
      if (!U32(id)) return false;
      if (id >= m_dimensions.size())
        return Fail(at, "variable " + v.name + " dimension id " + std::to_string(id) + " (expected below " +
                            std::to_string(m_dimensions.size()) + ")");
      v.dimensions.push_back(id);
      uint64_t length = m_dimensions[id].length;
      // Dividing tests the product before it is formed, so it cannot overflow. With 1000 bytes, a
      // count of 20 and a length of 60, 1000 / 60 is 16 and the variable is refused. A value takes
      // at least one byte, so more values than bytes cannot fit.
      if (v.count > m_size / length) return Fail(at, "variable " + v.name + " larger than the file");
      v.count *= length;
    }
    if (!SkipAttributes()) return false;
    at = m_pos;
    if (!U32(v.type)) return false;
    if (TypeSize(v.type) == 0) return Fail(at, "variable " + v.name + " type " + std::to_string(v.type) + " (expected 1 to 6)");
    // Read only to step over it; the size in bytes comes from the count and the type instead.
    uint32_t vsize = 0;
    if (!U32(vsize)) return false;
    at = m_pos;
    if (!Offset(v.begin)) return false;
    uint64_t bytes = v.count * TypeSize(v.type);
    // The first test keeps m_size - v.begin from wrapping, and no sum is formed that a huge begin
    // could overflow.
    if (v.begin > m_size || bytes > m_size - v.begin)
      return Fail(at, "variable " + v.name + " data at " + std::to_string(v.begin) + ", " + std::to_string(bytes) +
                          " bytes (the file has " + std::to_string(m_size) + ")");
    m_variables.push_back(v);
  }
  return true;
}

// Resets all state, so one reader can take several files in turn; pointers from an earlier Find do
// not outlive this call. After a false the lists may hold the entries read before the error.
bool NetCdf::Parse(const void* data, size_t size) {
  m_data = static_cast<const unsigned char*>(data);
  m_size = size;
  m_pos = 0;
  m_dimensions.clear();
  m_variables.clear();
  m_error.clear();
  if (size < 4 || std::memcmp(m_data, "CDF", 3) != 0) return Fail(0, "magic (expected \"CDF\")");
  if (m_data[3] != 1 && m_data[3] != 2)
    return Fail(3, "version " + std::to_string(m_data[3]) + " (expected 1 or 2: the classic format)");
  m_wide_offsets = m_data[3] == 2;
  m_pos = 4;
  // Consumed to reach the dimension list. The count has no further use, as record dimensions are
  // refused.
  uint32_t records = 0;
  if (!U32(records)) return false;
  // The order is the file's own, and the variables need the dimensions already in place to resolve
  // their ids. The first failure ends the chain, so its message stands.
  return ParseDimensions() && SkipAttributes() && ParseVariables();
}

// The first match wins if a name occurs twice. The pointer leads into m_variables and holds until
// the next Parse or the reader's end.
const NetCdf::Variable* NetCdf::Find(const std::string& name) const {
  for (const Variable& v : m_variables)
    if (v.name == name) return &v;
  return nullptr;
}

// Gives the stored numbers as they are: attributes are skipped, so a scale or fill value given
// there has no effect.
bool NetCdf::Read(const Variable& v, std::vector<double>& values) {
  unsigned n = TypeSize(v.type);
  // Checked by Parse; checked again for a variable made by hand.
  if (n == 0 || v.begin > m_size || v.count > (m_size - v.begin) / n)
    return Fail(v.begin, "variable " + v.name + " outside the file");
  values.resize(v.count);
  const unsigned char* p = m_data + v.begin;
  for (uint64_t i = 0; i < v.count; ++i, p += n) {
    uint64_t bits = BigEndian(p, n);
    switch (v.type) {
      // The narrowing cast restores the sign: for a short, the bytes FF FE arrive as 65534 and
      // become -2. Type 2 is left unsigned, 0 to 255.
      case 1: values[i] = double(int8_t(bits)); break;
      case 2: values[i] = double(bits); break;
      case 3: values[i] = double(int16_t(bits)); break;
      case 4: values[i] = double(int32_t(bits)); break;
      case 5: {
        // Narrowed to 32 bits first, so that the copy takes the right four bytes on a host of
        // either byte order.
        uint32_t b = uint32_t(bits);
        float f;
        std::memcpy(&f, &b, 4);
        values[i] = f;
        break;
      }
      // Type 6 alone gets here, since the size test above turned away unknown types.
      default: {
        double d;
        std::memcpy(&d, &bits, 8);
        values[i] = d;
      }
    }
  }
  return true;
}

}  // namespace world
