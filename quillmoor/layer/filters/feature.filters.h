#pragma once
// The feature filters, which give each feature of a layer one packed
// colour: "qmFeatureFilterOddEven" by the parity of its short id,
// "qmFeatureFilterBinaryGeneric" by comparing one of its values with a
// reference. Made by a script by class name; script methods and GetColor on
// the main thread.
#include "framework/core/util/static.buffer.h"
#include "interfaces/layer/feature.filters.h"

namespace FeatureFilter {

class OddEven : public VectorLayer::IFeatureFilter {
 public:
  static unsigned classTag;
  static const uint32_t colours[2];  // even, odd
  OddEven() : IFeatureFilter(classTag) {}

  uint32_t GetVersion() const override { return 1; }
  // No feature gives 0: transparent, neither draped nor drawn.
  uint32_t GetColor(const IFeature* feature) const override;
};

class BinaryGeneric : public VectorLayer::IFeatureFilter {
 public:
  // The condition word's fields.
  enum : uint32_t {
    kComparisonMask = 3u,  // 0 always, 1 equal, 2 less, 3 less or equal
    kInvert = 1u << 2,
    kSourceShift = 3,  // 0 id, 1 rank, 2 label, 3 a number column
    kTypeShift = 6,    // a number column's reference: 0 i32, 1 i64, 2 f32, 3 f64
    kColumnShift = 8,
  };

  static unsigned classTag;
  static void InitializeClass();
  BinaryGeneric() : IFeatureFilter(classTag) {}
  ~BinaryGeneric() override { m_bytes.release(); }

  uint32_t GetVersion() const override { return m_version; }
  uint32_t GetColor(const IFeature* feature) const override;

  // Each bumps the version only when it changes what is stored.
  bool setCondition(qmAPIContext* ctx, unsigned comparison, unsigned invert, unsigned source, unsigned type,
                    unsigned column);
  bool setReference_i32(qmAPIContext* ctx, unsigned bits);
  bool setReference_i64(qmAPIContext* ctx, double number);
  bool setReference_f32(qmAPIContext* ctx, double number);
  bool setReference_f64(qmAPIContext* ctx, double number);
  bool setReference_bin(qmAPIContext* ctx, const char* text, unsigned length);
  bool setColorFalse(qmAPIContext* ctx, double red, double green, double blue, double alpha);
  bool setColorTrue(qmAPIContext* ctx, double red, double green, double blue, double alpha);

  // The number a 64-bit reference keeps: NaN 0, else clamped to the range.
  static int64_t ToInt64(double number);

  uint32_t m_condition = 0;
  int32_t m_i32 = 0;
  int64_t m_i64 = 0;
  float m_f32 = 0;
  double m_f64 = 0;
  core::static_buffer m_bytes;  // owned
  uint32_t m_false = 0;
  uint32_t m_true = 0;
  uint32_t m_version = 0;

 private:
  bool Holds(const IFeature* feature) const;
};

}  // namespace FeatureFilter
