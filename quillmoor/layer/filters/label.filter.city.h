#pragma once
// "qmLabelFilterCity": a city's name (column 4, else its label) in a font
// and colour chosen by its class (column 14), with an optional second line
// in parentheses (column 5), fitted into the filter's rectangle above the
// anchor. Looks its ten fonts up when made. Made by a script by class name;
// script methods and GenerateTexture on the main thread.
#include "framework/generic/math/aabr.h"
#include "interfaces/layer/label.filters.h"

class IFont2D;

namespace LabelFilter {

class City : public VectorLayer::ILabelFilter {
 public:
  static unsigned classTag;
  static void InitializeClass();
  static const char default_label[];  // a city without a name
  static constexpr unsigned kClasses = 5;

  City();
  ~City() override;

  uint32_t GetVersion() const override { return 1; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  bool setMode(qmAPIContext* ctx, unsigned mode);
  bool setRect(qmAPIContext* ctx, unsigned x, unsigned y, unsigned width, unsigned height);

  // The class of a column-14 number: missing, NaN or negative 0, above the
  // last class the last.
  static unsigned ClassOf(double number);

  AABR<float> m_template{0, 0, 1, 1};  // the largest box a label may fill
  uint32_t m_mode = 0;
  IFont2D* m_fonts[2 * kClasses] = {};  // first lines, then second lines; references held

 private:
  // The label's rectangle for a texture: at most the template's size,
  // centred over the anchor from the template's bottom.
  void Layout(managed_object_accessor<TextureX>& handle, VectorLayer::LabelStyle* style) const;
};

}  // namespace LabelFilter
