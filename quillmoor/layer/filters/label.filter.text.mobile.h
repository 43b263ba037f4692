#pragma once
// "qmLabelFilterTextMobile": a feature's label text in the filter's font,
// green (mode 0) or white (mode 1) on a transparent background, taking part
// in the point labeler's overlap test. Made by a script by class name;
// script methods and GenerateTexture on the main thread.
#include "interfaces/layer/label.filters.h"
#include "quillmoor/layer/filters/smart.rect.h"

class IFont2D;

namespace LabelFilter {

class TextMobile : public VectorLayer::ILabelFilter {
 public:
  static unsigned classTag;
  static void InitializeClass();
  TextMobile() : ILabelFilter(classTag) {}
  ~TextMobile() override;

  uint32_t GetVersion() const override { return 1; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  bool setMode(qmAPIContext* ctx, unsigned mode);
  bool setFont(qmAPIContext* ctx, const char* spec);
  bool setRect(qmAPIContext* ctx, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x, unsigned y,
               unsigned width, unsigned height);

  uint32_t m_mode = 0;
  VectorLayer::SmartRect m_rect;
  IFont2D* m_font = nullptr;  // a reference held
};

}  // namespace LabelFilter
