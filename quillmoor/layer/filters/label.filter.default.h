#pragma once
// "qmLabelFilterDefault": a label part showing a feature's text (its label
// or a column's bytes) or a column's number through a format string, in the
// filter's font and colours, laid out by a SmartRect. Made by a script by
// class name; script methods and GenerateTexture on the main thread.
#include "interfaces/layer/label.filters.h"
#include "quillmoor/layer/filters/smart.rect.h"

class IFont2D;

namespace LabelFilter {

class Default : public VectorLayer::ILabelFilter {
 public:
  static unsigned classTag;
  static void InitializeClass();
  Default() : ILabelFilter(classTag) {}
  ~Default() override;

  uint32_t GetVersion() const override { return 1; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  // Script methods, in the class's method order.
  bool setFont(qmAPIContext* ctx, const char* spec);
  bool setFormatString(qmAPIContext* ctx, const char* format);
  bool setDefaultString(qmAPIContext* ctx, const char* text);
  bool setNumericTransform(qmAPIContext* ctx, double scale, double offset);
  bool setFormat(qmAPIContext* ctx, unsigned kind);
  bool setColumn(qmAPIContext* ctx, unsigned column);
  bool setRect(qmAPIContext* ctx, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x, unsigned y,
               unsigned width, unsigned height);
  bool setFgColor(qmAPIContext* ctx, double red, double green, double blue, double alpha);
  bool setBgColor(qmAPIContext* ctx, double red, double green, double blue, double alpha);

  // The text a feature gets, before it is drawn; empty for none.
  qm::string MakeText(const IFeature* feature) const;

  VectorLayer::SmartRect m_rect;
  IFont2D* m_font = nullptr;  // a reference held
  uint32_t m_foreground = 0xffffffffu;
  uint32_t m_background = 0xff000000u;
  uint32_t m_column = 0xffffffffu;  // the feature's label
  uint32_t m_kind = 0;              // 4 bits: 0 text, 1 number
  // Kept for scripts; the number is shown as read.
  float m_transform[2] = {0.0f, 1.0f};
  qm::string m_format;
  qm::string m_default;
};

}  // namespace LabelFilter
