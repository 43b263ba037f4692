#pragma once
// The image label filters: "qmLabelFilterImage" shows a picture from a path
// or from a binary column (BMP, PNG or JPEG bytes), optionally one cell of
// an atlas; "qmLabelFilterImageMobile" shows the JPEG photo of column 0 in
// a landscape or portrait box chosen by the aspect in column 1. JPEG bytes
// are decoded by the local server; the part stays pending until then. Made
// by a script by class name; script methods and GenerateTexture on the main
// thread.
#include "interfaces/layer/label.filters.h"
#include "quillmoor/layer/filters/smart.rect.h"

namespace LabelFilter {

// The texture rectangle of atlas cell `index` (0xffffffff: cell `count`,
// the one after the counted cells) with v running downwards when d is 1.
// Columns, rows and count of 0 count as 1.
AABR<float> computeTC(uint32_t columns, uint32_t rows, float c, float d, uint32_t count, uint32_t index);

// A cell index from a number: NaN and ±∞ 0xffffffff, negatives 0, above the
// 32-bit range 0xffffffff.
uint32_t CellIndexOf(double number);

class Image : public VectorLayer::ILabelFilter {
 public:
  enum Source : uint32_t { kColumn = 0, kPath = 2 };
  enum Format : uint32_t { kPNG = 0, kJPEG = 1 };  // others: BMP

  static unsigned classTag;
  static void InitializeClass();
  Image() : ILabelFilter(classTag) {}

  uint32_t GetVersion() const override { return 1; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  bool setURL(qmAPIContext* ctx, const char* path);
  bool setInherit(qmAPIContext* ctx, unsigned inherit);
  bool setTC(qmAPIContext* ctx, unsigned columns, unsigned rows, unsigned count, unsigned mode, unsigned index);
  bool setFormat(qmAPIContext* ctx, unsigned format);
  bool setColumn(qmAPIContext* ctx, unsigned column);
  bool setRect(qmAPIContext* ctx, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x, unsigned y,
               unsigned width, unsigned height);

  // The cache key of a column source: the feature's own bytes ("fr" and its
  // short id) or the column's value shared by this filter ("frg" and the
  // filter's whole address); empty for no value.
  qm::string ColumnKey(const IFeature* feature, int code) const;

  VectorLayer::SmartRect m_rect;
  qm::string m_path;
  uint32_t m_no_inherit = 0;
  uint32_t m_column = 0;
  uint32_t m_source = kColumn;
  uint32_t m_format = kJPEG;
  uint32_t m_index_mode = 0;  // 0 fixed, 1 id (index 0) or rank (1), 2 and above a number column
  uint32_t m_index = 0;
  uint32_t m_columns = 1, m_rows = 1, m_count = 1;

 private:
  managed_object_accessor<TextureX> finalize(const IFeature* feature, VectorLayer::LabelStyle* style,
                                             managed_object_accessor<TextureX> handle);
};

class ImageMobile : public VectorLayer::ILabelFilter {
 public:
  static unsigned classTag;
  static void InitializeClass();
  ImageMobile() : ILabelFilter(classTag) {}

  uint32_t GetVersion() const override { return 1; }
  managed_object_accessor<TextureX> GenerateTexture(const IFeature* feature, VectorLayer::LabelStyle* style) override;

  bool setRect(qmAPIContext* ctx, unsigned anchor, unsigned width_mode, unsigned height_mode, unsigned x, unsigned y,
               unsigned width, unsigned height);

  VectorLayer::SmartRect m_rect;  // overwritten for every feature with a photo

 private:
  managed_object_accessor<TextureX> finalize(VectorLayer::LabelStyle* style, managed_object_accessor<TextureX> handle);
};

}  // namespace LabelFilter
