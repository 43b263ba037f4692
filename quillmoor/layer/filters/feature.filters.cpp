/*
 * Reduces a feature to one packed colour, either by the low bit of its short id or by testing one
 * of its values against a stored reference. For the second, GetColor has Holds unpack the
 * condition word and compare, then applies the invert bit and picks one of two colours. Each
 * reference type has its own field, so setting one leaves the others intact and the condition word
 * alone decides which is read. The setters compare before they write, so the version moves only
 * when stored state does.
 */
#include "quillmoor/layer/filters/feature.filters.h"

#include <cmath>
#include <cstring>

#include "framework/core/api/registry.h"
#include "interfaces/layer/feature.h"
#include "quillmoor/layer/filters/packed.colour.h"
#include "quillmoor/layer/filters/short.id.h"

namespace FeatureFilter {

unsigned OddEven::classTag = 0;
unsigned BinaryGeneric::classTag = 0;
const uint32_t OddEven::colours[2] = {0x4000ff00u, 0x400000ffu};

uint32_t OddEven::GetColor(const IFeature* feature) const {
  if (!feature) return 0;
  // Short id 7 has its low bit set and takes colours[1]; short id 8 takes colours[0].
  return colours[VectorLayer::ShortId(feature->GetUUID()) & 1u];
}

namespace {

// The outcome of comparing a value with the reference.
enum Order { kLess, kEqual, kGreater, kUnordered };

// With a NaN on either side all three tests fail, so it ends as kUnordered instead of passing for
// greater. Holds accepts kUnordered for none of its comparisons.
template <typename T>
Order Compare(T value, T reference) {
  if (value < reference) return kLess;
  if (value == reference) return kEqual;
  if (reference < value) return kGreater;
  return kUnordered;  // NaN
}

// Byte strings: the shorter first, else by the first differing byte read
// as signed.
Order CompareBytes(const core::static_buffer& value, const core::static_buffer& reference) {
  if (value < reference) return kLess;
  if (reference < value) return kGreater;
  return kEqual;
}

template <typename T>
bool Store(T& field, T value, uint32_t& version) {
  if (std::memcmp(&field, &value, sizeof value) == 0) return true;  // bitwise: NaN set twice counts once
  field = value;
  ++version;
  return true;
}

}  // namespace

// Answers the condition before inversion. Comparison 0 holds without looking at the feature, so it
// is the one case where a null feature passes.
bool BinaryGeneric::Holds(const IFeature* feature) const {
  const uint32_t comparison = m_condition & kComparisonMask;
  if (comparison == 0) return true;
  if (!feature) return false;
  Order order = kUnordered;
  switch ((m_condition >> kSourceShift) & 7u) {
    case 0:
      // Compared as signed: a short id with bit 31 set turns negative and sorts below 0.
      order = Compare(static_cast<int32_t>(VectorLayer::ShortId(feature->GetUUID())), m_i32);
      break;
    case 1:
      order = Compare(static_cast<int32_t>(feature->GetRank()), m_i32);
      break;
    case 2:
      order = CompareBytes(feature->GetLabel(), m_bytes);
      break;
    case 3: {
      // Starts as NaN so that a column GetNum leaves unwritten fails each comparison rather than
      // matching a reference of 0.
      double value = std::nan("");
      // The column fills the top 24 bits of the word, so the shift needs no mask.
      feature->GetNum(m_condition >> kColumnShift, value);
      double reference = m_f64;
      switch ((m_condition >> kTypeShift) & 3u) {
        case 0:
          reference = m_i32;
          break;
        case 1:
          // A reference set through setReference_i64 came from a double and converts back exactly,
          // except a clamped INT64_MAX, which becomes 2^63.
          reference = static_cast<double>(m_i64);
          break;
        case 2:
          // Widening keeps the float's rounding: a reference of 0.1 is compared as about
          // 0.1000000015, so a column holding the double 0.1 is less, not equal.
          reference = m_f32;
          break;
        default:
          break;
      }
      order = Compare(value, reference);
      break;
    }
    default:
      // Sources 4 to 7 never hold; with the invert bit set GetColor therefore gives them the true
      // colour.
      return false;
  }
  switch (comparison) {
    case 1:
      return order == kEqual;
    case 2:
      return order == kLess;
    default:
      return order == kLess || order == kEqual;
  }
}

uint32_t BinaryGeneric::GetColor(const IFeature* feature) const {
  const uint32_t comparison = m_condition & kComparisonMask;
  // Must come before the inversion: Holds answers false for a null feature, and the invert bit
  // would turn that into the true colour.
  if (comparison != 0 && !feature) return m_false;
  const bool holds = Holds(feature) != ((m_condition & kInvert) != 0);
  return holds ? m_true : m_false;
}

int64_t BinaryGeneric::ToInt64(double number) {
  if (std::isnan(number)) return 0;
  // The bound is 2^63, which a double holds exactly while INT64_MAX it cannot. Casting a number at
  // or past it would be undefined, hence the test with >=.
  if (number >= 9223372036854775808.0) return INT64_MAX;
  if (number <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(number);  // toward zero
}

bool BinaryGeneric::setCondition(qmAPIContext*, unsigned comparison, unsigned invert, unsigned source, unsigned type,
                                 unsigned column) {
  // Masking each field keeps an oversized argument out of its neighbours. Comparison 2, inverted,
  // source 3, type 3, column 5 gives 2 + 4 + 24 + 192 + 1280 = 1502.
  const uint32_t word = (comparison & kComparisonMask) | (invert ? kInvert : 0u) | (source & 7u) << kSourceShift |
                        (type & 3u) << kTypeShift | (column & 0xffffffu) << kColumnShift;
  return Store(m_condition, word, m_version);
}

// Takes the raw 32 bits, so a script's 4294967295 is stored as -1.
bool BinaryGeneric::setReference_i32(qmAPIContext*, unsigned bits) {
  return Store(m_i32, static_cast<int32_t>(bits), m_version);
}

bool BinaryGeneric::setReference_i64(qmAPIContext*, double number) { return Store(m_i64, ToInt64(number), m_version); }

bool BinaryGeneric::setReference_f32(qmAPIContext*, double number) {
  return Store(m_f32, static_cast<float>(number), m_version);
}

bool BinaryGeneric::setReference_f64(qmAPIContext*, double number) { return Store(m_f64, number, m_version); }

bool BinaryGeneric::setReference_bin(qmAPIContext*, const char* text, unsigned length) {
  // Never past the script's text: at most its bytes and their zero.
  if (!text) length = 0;
  // For the text "abc", length 10 becomes 4, the letters and their zero, while length 2 stays 2
  // and keeps "ab" without a zero.
  if (length) length = static_cast<unsigned>(strnlen(text, length - 1) + 1);
  const bool same = length == m_bytes.length && (length == 0 || std::memcmp(text, m_bytes.data, length) == 0);
  if (same) return true;
  // The new bytes are loaded before the old ones are released. With length 0 nothing is loaded and
  // the reference becomes an empty buffer.
  core::static_buffer copy;
  if (length) core::static_buffer::load(copy, text, length, true, false);
  m_bytes.release();
  m_bytes = copy;
  ++m_version;
  return true;
}

bool BinaryGeneric::setColorFalse(qmAPIContext*, double red, double green, double blue, double alpha) {
  // The packed colours are compared, so a change too small to alter the packed value leaves the
  // version alone.
  return Store(m_false, VectorLayer::PackColour(float(red), float(green), float(blue), float(alpha)), m_version);
}

bool BinaryGeneric::setColorTrue(qmAPIContext*, double red, double green, double blue, double alpha) {
  return Store(m_true, VectorLayer::PackColour(float(red), float(green), float(blue), float(alpha)), m_version);
}

void BinaryGeneric::InitializeClass() {
  QM_METHOD(BinaryGeneric, setCondition, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setReference_i32, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setReference_i64, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setReference_f32, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setReference_f64, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setReference_bin, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setColorFalse, qmReturnNone, nullptr, "");
  QM_METHOD(BinaryGeneric, setColorTrue, qmReturnNone, nullptr, "");
}

}  // namespace FeatureFilter
