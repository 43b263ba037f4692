#pragma once
// What the text label filters share: fonts found by their specification,
// texts taken from a feature's bytes, and label textures found in the
// device's label cache by key or rendered there from a text. Main thread, a
// device bound; the cache owns the textures, callers keep the accessors.
#include "framework/core/util/static.buffer.h"
#include "framework/generic/containers.h"
#include "interfaces/framework/label.cache.h"

class IFont2D;
namespace image {
class Image;
}

namespace VectorLayer {

// The font resource "framework/font.font2d://<spec>" with a reference the
// caller gives back with Release, or null when it is missing or no font.
IFont2D* FindLabelFont(const qm::string& spec);

// The bytes up to their first zero (or all of them).
qm::string BytesToText(const core::static_buffer& bytes);

// The live cache entry of `key`, marked used; null entry when there is none.
managed_object_accessor<TextureX> FindLabelTexture(const qm::string& key);

// The cache entry of `key`, rendering `text` with `font` into a new or
// recycled entry on a miss. Without a font, a device or a text a miss gives
// the empty handle.
managed_object_accessor<TextureX> TextLabelTexture(const qm::string& key, const qm::string& text, IFont2D* font);

// Two lines in one RGBA bitmap: `second` in the bottom rows (row 0 is the
// bottom), `first` above it, the narrower one moved right by half the
// width difference rounded down. False (and `out` empty) without a font or
// a size.
bool RenderTwoLines(const qm::string& first, IFont2D* first_font, const qm::string& second, IFont2D* second_font,
                    image::Image& out);

// The two lines in one texture on a miss.
managed_object_accessor<TextureX> TwoLineLabelTexture(const qm::string& key, const qm::string& first,
                                                      IFont2D* first_font, const qm::string& second,
                                                      IFont2D* second_font);

}  // namespace VectorLayer
