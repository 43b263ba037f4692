/*
 * Builds a picture out of child widgets that are kept from one picture to the next. Begin sets the
 * count of used items to zero, each drawing call takes the next item through Next, and End hides
 * those beyond the count. A call's place in the picture therefore decides which widget it gets,
 * and Next must clear whatever that widget showed before. BundleImages loads the named textures on
 * demand and keeps them.
 */
#include "framework/pinwheel/platform/screen.canvas.h"

#include <cmath>
#include <iostream>

#include "interfaces/framework/window.h"

namespace platform {

namespace {
// The framework's one label face; the size in the description is not read.
const char kFont[] = "Arial:20.antialiased.no_shadow";
const char kRimFont[] = "Arial:20.antialiased";
const IWidget::Colour kNone(0, 0, 0, 0);

int Round(double v) { return int(std::lround(v)); }
}  // namespace

const ScreenTexture* BundleImages::Get(const std::string& name) {
  auto found = m_images.find(name);
  if (found != m_images.end()) return found->second.get();
  auto texture = std::make_unique<ScreenTexture>();
  std::string error;
  if (m_folder.empty() || !texture->LoadPng(m_folder + "/media/images/UI/" + name + ".png", &error)) {
    std::cerr << "quillmoor: bundle image \"" << name << "\" missing" << (error.empty() ? "" : ": " + error)
              << std::endl;
    texture.reset();
  }
  // A failed load is stored as null, so a later request finds the entry and neither reads nor
  // reports again.
  return (m_images[name] = std::move(texture)).get();
}

ScreenCanvas::ScreenCanvas(IWidget* surface, double origin_x, double origin_y, BundleImages* images)
    : m_surface(surface), m_origin_x(origin_x), m_origin_y(origin_y), m_images(images) {
  m_surface->SetFont(kFont);
}

void ScreenCanvas::Begin() { m_used = 0; }

void ScreenCanvas::End() {
  for (size_t i = m_used; i < m_items.size(); ++i) m_items[i]->SetVisible(false);
}

IWidget* ScreenCanvas::Next(const ScreenRect& r) {
  if (m_used == m_items.size()) {
    IWidget* item = m_surface->CreateChild("item" + qm::string(std::to_string(m_used).c_str()), int(m_used));
    item->SetFont(kFont);
    m_items.push_back(item);
    m_item_rims.push_back(false);
  }
  IWidget* item = m_items[m_used++];
  const int x0 = Round(r.x - m_origin_x), y0 = Round(r.y - m_origin_y);
  // The edges are rounded, not the size, so neighbours neither gap nor overlap: with the origin at
  // 0, x 0.4 and w 10.2 span 0 to 11, and a rectangle starting at 10.6 also begins at 11.
  item->SetRectangle(AABR<int>(x0, y0, Round(r.x + r.w - m_origin_x), Round(r.y + r.h - m_origin_y)),
                     IWidget::kTopLeft);
  item->SetVisible(true);
  item->ClearText();
  item->ClearImages();
  item->SetBackgroundImage(static_cast<ITextureObject*>(nullptr));
  item->SetBackgroundTexCoord(Vector4<float>(0, 0, 1, 1));
  item->SetBackgroundColor(kNone);
  return item;
}

void ScreenCanvas::Fill(const ScreenRect& r, const ScreenColour& colour) { Next(r)->SetBackgroundColor(colour); }

void ScreenCanvas::Image(const ScreenRect& r, const ScreenTexture& texture, const ScreenColour& tint) {
  ImagePart(r, texture, 0, 0, texture.Width(), texture.Height());
  // ImagePart takes one item on every path, so the last used item is this image's.
  m_items[m_used - 1]->SetBackgroundColor(tint);
}

void ScreenCanvas::ImagePart(const ScreenRect& r, const ScreenTexture& texture, double u0, double v0, double u1,
                             double v1) {
  IWidget* item = Next(r);
  if (!texture.Texture() || texture.Width() <= 0 || texture.Height() <= 0) return;
  // In shares of the image: the renderer maps them into a padded texture.
  const double s = 1.0 / texture.Width(), t = 1.0 / texture.Height();
  item->SetBackgroundImage(texture.Texture());
  item->SetBackgroundTexCoord(Vector4<float>(float(u0 * s), float(v0 * t), float(u1 * s), float(v1 * t)));
  item->SetBackgroundColor(ScreenColour(1, 1, 1, 1));
}

int ScreenCanvas::Text(double x, double y, const std::string& text, const ScreenColour& colour, bool rim) {
  const int width = TextWidth(text);
  IWidget* item = Next({x, y, double(width), double(TextHeight())});
  // The font stays with a reused item, so it is set only when the rim changes; new items start
  // with kFont and false.
  if (m_item_rims[m_used - 1] != rim) {
    item->SetFont(rim ? kRimFont : kFont);
    m_item_rims[m_used - 1] = rim;
  }
  item->WriteAt(Vector2<int>(0, 0), text.c_str(), colour);
  return width;
}

int ScreenCanvas::TextWidth(const std::string& text) { return m_surface->TextWidth(text.c_str()); }
int ScreenCanvas::TextHeight() { return m_surface->TextHeight("Ag"); }

}  // namespace platform
