/*
 * Implements the widget tree: placing, text and image lists, scrolling, and the per-frame passes.
 * Children are kept sorted by ascending order; Render walks them forwards, so higher ones are
 * drawn on top, while Update and SendEvent walk backwards, so those same ones come first. In
 * Update a child can claim the pointer before its parent's callback runs, and the parent sees that
 * in its flags. Rectangles are relative to the parent and are worked out on demand from the placed
 * rectangle and the parent's growth. The public operations assert that they run on the main
 * thread.
 */
#include "framework/framework/window/widget.h"

#include <algorithm>
#include <cmath>

#include "framework/core/api/api.lock.h"
#include "framework/core/debug/log.h"
#include "framework/core/debug/platform.stubs.h"
#include "framework/core/global.h"
#include "framework/core/string/text.buffer.h"
#include "framework/core/system/main.thread.h"
#include "framework/generic/truncate.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace {

const char kTexturePrefix[] = "framework/opengl.texture://";
const char kFontPrefix[] = "framework/font.font2d://";
const double kScrollSeconds = 0.5;
const double kScrollFactor = 10.0 / 120.0;

// Callback flags: the pointer is not claimed yet, it is inside the widget,
// the application window is active, it has the focus.
enum { kNotClaimed = 1, kInside = 2, kActive = 4, kFocused = 8 };

// The caller receives the hold that Get took on the texture. A resource of another type is
// released at once and counts as not found.
ITextureObject* FindTexture(const qm::string& path) {
  if (!global::rscmgr) return nullptr;
  IResource* resource = global::rscmgr->Get(kTexturePrefix + path);
  ITextureObject* texture = dynamic_cast<ITextureObject*>(resource);
  if (resource && !texture) resource->Release();
  return texture;
}

IFont2D* FindFont(const qm::string& description) {
  if (!global::rscmgr) return nullptr;
  IResource* resource = global::rscmgr->Get(kFontPrefix + description);
  IFont2D* font = dynamic_cast<IFont2D*>(resource);
  if (resource && !font) resource->Release();
  return font;
}

}  // namespace

Widget::Widget(IWindow* window, Widget* parent, const qm::string& name, int order)
    : m_window(window), m_name(name), m_order(order), m_parent(parent) {
  // Registering under the full path is what lets CreateChild find an existing widget by name.
  if (global::rscmgr) global::rscmgr->Add(name, this);
}

// Widgets live to the process end; a destroyed one only gives up its font.
Widget::~Widget() {
  if (m_font) m_font->Release();
}

IWidget* Widget::CreateChild(const qm::string& name, int order) {
  QM_ASSERT_MAIN_THREAD();
  // Names are paths: child "ok" of "root/menu" is "root/menu/ok".
  qm::string full = m_name + "/" + name;
  if (global::rscmgr) {
    IResource* existing = global::rscmgr->GetExisting(full);
    if (IWidget* widget = dynamic_cast<IWidget*>(existing)) {
      widget->Release();  // the tree keeps it alive; no second hold
      return widget;
    }
    if (existing) existing->Release();
  }
  Widget* child = new Widget(m_window, this, full, order);
  m_children.push_back(child);
  // std::sort is not stable, so children of equal order have no fixed sequence among themselves.
  std::sort(m_children.begin(), m_children.end(), [](IWidget* a, IWidget* b) { return a->GetOrder() < b->GetOrder(); });
  return child;
}

// Turns the given rectangle into one in parent space, where y grows upwards, and picks springs
// that keep it at the chosen corner. A spring is the share of the parent's later growth that goes
// into the margin on that side. The parent's present size is stored as the reference from which
// growth is measured.
void Widget::SetRectangle(const AABR<int>& rect, Alignment alignment) {
  QM_ASSERT_MAIN_THREAD();
  if (!m_parent) return;  // the root has the window's widget rectangle
  AABR<int> p = m_parent->GetRelativeRectangle();
  int pw = p.max.x - p.min.x, ph = p.max.y - p.min.y;
  m_reference_parent = Vector2<int>(pw, ph);
  int w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  int x0 = rect.min.x, y0 = rect.min.y;
  switch (alignment) {
    case kTopLeft:
      m_springs = AABR<float>(0, 1, 1, 0);
      // y is given from the parent's top edge: with a parent 600 high, y 10 to 40 is placed at 560
      // to 590. All growth goes to the right and below.
      m_placed = AABR<int>(x0, ph - y0 - h, x0 + w, ph - y0);
      break;
    case kBottomLeft:
      m_springs = AABR<float>(0, 0, 1, 1);
      m_placed = AABR<int>(x0, y0, x0 + w, y0 + h);
      break;
    case kTopRight:
      m_springs = AABR<float>(1, 1, 0, 0);
      m_placed = AABR<int>(pw - x0 - w, ph - y0 - h, pw - x0, ph - y0);
      break;
    case kBottomRight:
      m_springs = AABR<float>(1, 0, 0, 1);
      m_placed = AABR<int>(pw - x0 - w, y0, pw - x0, y0 + h);
      break;
    case kCentered: {
      m_springs = AABR<float>(1, 1, 1, 1);
      // Only the size of the rectangle counts, not its position. With a parent 100 wide and a
      // width of 5, the range 47.5 to 52.5 is cut to 47 to 52.
      double cx = pw / 2, cy = ph / 2, hw = w / 2.0, hh = h / 2.0;
      m_placed = AABR<int>(truncate_to<int>(cx - hw), truncate_to<int>(cy - hh), truncate_to<int>(cx + hw),
                           truncate_to<int>(cy + hh));
      break;
    }
    default:
      // No springs and full stretch: the margins stay fixed, and the widget takes up all of the
      // parent's growth.
      m_springs = AABR<float>(0, 0, 0, 0);
      m_stretch = Vector2<float>(1, 1);
      m_placed = rect;
      break;
  }
  m_cached = m_placed;
}

// Asks the parent first, so a resize of the window works its way down the tree. The rectangle is
// computed anew only when the parent's size differs from that of the last computation.
AABR<int> Widget::GetRelativeRectangle() {
  QM_ASSERT_MAIN_THREAD();
  if (!m_parent) return m_window ? m_window->GetWidgetRect() : AABR<int>(0, 0, 0, 0);
  AABR<int> p = m_parent->GetRelativeRectangle();
  Vector2<int> size(p.max.x - p.min.x, p.max.y - p.min.y);
  if (size == m_cached_parent) return m_cached;
  float gx = float(size.x - m_reference_parent.x), gy = float(size.y - m_reference_parent.y);
  float sx = m_stretch.x + m_springs.min.x + m_springs.max.x;
  float sy = m_stretch.y + m_springs.min.y + m_springs.max.y;
  AABR<int> r = m_placed;
  // With no weight on an axis the growth has nowhere to go: that axis keeps
  // its placed range (instead of dividing by zero).
  if (sx != 0) {
    // Growth per unit of weight. With 100 pixels of growth, springs 1 and 1 and stretch 2, a unit
    // is 25: the left edge moves by 25 and the right by 75, so the widget gets 50 wider.
    float ux = gx / sx;
    r.min.x = truncate_to<int>(m_placed.min.x + ux * m_springs.min.x);
    r.max.x = truncate_to<int>(m_placed.max.x + ux * (sx - m_springs.max.x));
  }
  if (sy != 0) {
    float uy = gy / sy;
    r.min.y = truncate_to<int>(m_placed.min.y + uy * m_springs.min.y);
    r.max.y = truncate_to<int>(m_placed.max.y + uy * (sy - m_springs.max.y));
  }
  m_cached_parent = size;
  m_cached = r;
  return r;
}

bool Widget::SetController(IWidgetController* controller) {
  QM_ASSERT_MAIN_THREAD();
  m_controller = controller;
  // The result is the controller's own Init; a null controller removes the present one and gives
  // false.
  return controller ? controller->Init(this) : false;
}

void Widget::SetFont(const qm::string& description) {
  QM_ASSERT_MAIN_THREAD();
  if (m_font) m_font->Release();
  // A description that finds nothing leaves the widget without a font; the previous one is not
  // kept.
  m_font = FindFont(description);
}

void Widget::SetBackgroundImage(const qm::string& name) {
  QM_ASSERT_MAIN_THREAD();
  m_background_name = name;
  m_background_texture = nullptr;
  m_background_changed = true;
}

// Without a font text measures 0.
int Widget::TextWidth(const qm::string& text) {
  QM_ASSERT_MAIN_THREAD();
  return m_font ? m_font->GetSize(text, 1).x : 0;
}
int Widget::TextHeight(const qm::string& text) {
  QM_ASSERT_MAIN_THREAD();
  return m_font ? m_font->GetSize(text, 1).y : 0;
}

int Widget::WriteAt(Vector2<int> pos, const qm::string& text, const Colour& colour) {
  QM_ASSERT_MAIN_THREAD();
  WidgetText line;
  line.x = pos.x;
  line.y = pos.y;
  line.colour = colour;
  line.text = text;
  m_texts.push_back(line);
  // The index is the line's place in m_texts, and the Change and Move calls take it; invalid ones
  // are ignored there.
  return static_cast<int>(m_texts.size()) - 1;
}

void Widget::ChangeText(int index, const qm::string& text) {
  QM_ASSERT_MAIN_THREAD();
  if (ValidText(index)) m_texts[index].text = text;
}
void Widget::ChangeTextBgColor(int index, const Colour& colour) {
  QM_ASSERT_MAIN_THREAD();
  if (ValidText(index)) m_texts[index].background = colour;
}
void Widget::ChangeTextColor(int index, const Colour& colour) {
  QM_ASSERT_MAIN_THREAD();
  if (ValidText(index)) m_texts[index].colour = colour;
}
void Widget::MoveText(int index, Vector2<int> pos) {
  QM_ASSERT_MAIN_THREAD();
  if (!ValidText(index)) return;
  m_texts[index].x = pos.x;
  m_texts[index].y = pos.y;
}

void Widget::ChangeTextFace(int index, const char* face) {
  QM_ASSERT_MAIN_THREAD();
  if (!ValidText(index)) return;
  WidgetText& line = m_texts[index];
  // The line holds its font, so the old one is released before the new is stored. A null face
  // leaves the line with none of its own.
  if (line.font) line.font->Release();
  line.font = face ? FindFont(face) : nullptr;
}

int Widget::DrawImageAt(const AABR<int>& rect, const qm::string& path, const Colour& colour) {
  QM_ASSERT_MAIN_THREAD();
  ITextureObject* texture = FindTexture(path);
  if (!texture) {
    debug::LogError("widget", "Error loading texture: %s", path.c_str());
    // Nothing is added on failure, so the indices of the other images stay as they are.
    return -1;
  }
  WidgetImage image;
  image.x0 = rect.min.x;
  image.y0 = rect.min.y;
  image.x1 = rect.max.x;
  image.y1 = rect.max.y;
  image.texture = texture;
  image.colour = colour;
  m_images.push_back(image);
  return static_cast<int>(m_images.size()) - 1;
}

void Widget::ChangeImage(int index, const qm::string& path) {
  QM_ASSERT_MAIN_THREAD();
  // The texture is looked up before the index is checked, so a bad path leaves the image
  // unchanged.
  ITextureObject* texture = FindTexture(path);
  if (!texture) {
    debug::LogError("widget", "Error loading texture: %s", path.c_str());
    return;
  }
  if (ValidImage(index)) {
    m_images[index].texture = texture;
  } else {
    // No image takes the texture over, so the hold from the lookup is given back.
    texture->Release();
  }
}

void Widget::ChangeImageColor(int index, const Colour& colour) {
  QM_ASSERT_MAIN_THREAD();
  if (ValidImage(index)) m_images[index].colour = colour;
}

void Widget::MoveImage(int index, const AABR<int>& rect) {
  QM_ASSERT_MAIN_THREAD();
  if (!ValidImage(index)) return;
  WidgetImage& image = m_images[index];
  image.x0 = rect.min.x;
  image.y0 = rect.min.y;
  image.x1 = rect.max.x;
  image.y1 = rect.max.y;
}

void Widget::ScrollText(double delta) {
  QM_ASSERT_MAIN_THREAD();
  // Hidden widgets, those without a text source, and calls made once the pointer is claimed do not
  // scroll.
  if (!m_visible || !m_text_source || (m_window && m_window->GetPointerClaimed())) return;
  double s = delta * 10;
  if (s == 0 || std::isnan(s)) return;
  double n = s / 120;
  // Rounds away from zero, so the smallest movement scrolls a whole line: delta 1 gives 10 / 120
  // and thus 1, and delta 13 gives 1.08 and thus 2.
  n = n < 0 ? std::floor(n) : std::ceil(n);
  // Adds to the last target, not to the position shown, so quick repeated calls add up while the
  // motion is still running.
  double target = n + m_spline.target.value;
  double lines = m_text_source->used_line_count();
  target = std::min(std::max(target, 0.0), lines);
  m_spline.SetNewTarget(m_now, HermiteSplineOld<double>::Key(m_now + kScrollSeconds, target, 0));
}

// Returns the enabled state in effect so far and takes over the requested one for the next call. A
// change through SetEnabled thus shows one pass later. Update and SendEvent share this latch, so
// either of them moves it on.
bool Widget::Latch() {
  bool run = m_enabled_in_effect;
  m_enabled_in_effect = m_enabled;
  return run;
}

bool Widget::UpdateSelf(bool, Vector2<int>, const core::Lap& lap) {
  QM_ASSERT_MAIN_THREAD();
  // Kept for ScrollText, which has no clock of its own and starts its motion at this time.
  m_now = lap.total;
  if (m_now >= m_spline.target.time) {
    m_scroll = m_spline.target.value;
  } else if (m_now <= m_spline.start.time) {
    m_scroll = m_spline.start.value;
  } else {
    m_scroll = m_spline.Interpolate(m_now, m_spline.basis);
  }
  // A plain widget does not claim the pointer; only its callback can.
  return false;
}

void Widget::Update(bool inside, Vector2<int> pointer, const core::Lap& lap) {
  QM_ASSERT_MAIN_THREAD();
  // A disabled widget stops its whole subtree here. Visibility plays no part: hidden widgets are
  // still updated.
  if (!Latch()) return;
  // A callback may create children: the count is taken once, children by index.
  for (size_t i = m_children.size(); i-- > 0;) {
    IWidget* child = m_children[i];
    AABR<int> r = child->GetRelativeRectangle();
    // All four edges count as inside. The test does not depend on the parent's, so a child
    // reaching beyond its parent still gets the pointer.
    bool child_inside = r.min.x <= pointer.x && pointer.x <= r.max.x && r.min.y <= pointer.y && pointer.y <= r.max.y;
    // The pointer is passed on relative to the child's lower left corner: 120 becomes 20 for a
    // child that starts at 100.
    child->Update(child_inside, Vector2<int>(pointer.x - r.min.x, pointer.y - r.min.y), lap);
  }
  bool claim = UpdateSelf(inside, pointer, lap);
  if (inside && claim && m_window) m_window->ClaimPointer();
  RunCallback(inside, pointer, lap);
  if (m_controller) m_controller->Update(inside, pointer);
}

void Widget::RunCallback(bool inside, Vector2<int> pointer, const core::Lap& lap) {
  if (!m_callback.hasContext() || !m_callback.isSet()) return;
  perf::CpuWatch watch(5, true);
  // The flags travel as the vector's third component: 15 for an unclaimed pointer inside a
  // focused, active window, 14 once something else has claimed it.
  unsigned flags = 0;
  if (m_window && !m_window->GetPointerClaimed()) flags |= kNotClaimed;
  if (inside) flags |= kInside;
  if (global::window && global::window->IsActive()) flags |= kActive;
  if (global::window && global::window->IsFocused()) flags |= kFocused;
  qmVector* vector = mem::pool_new<qmVector>(pointer.x, pointer.y, flags, lap.lap);
  // Holds the vector over the call, so it outlives whatever the callee does with its own
  // references.
  vector->retain();
  // call() gives the API lock up around the callee when this thread holds it.
  bool claimed = m_callback.call(vector);
  if (inside && claimed && m_window) m_window->ClaimPointer();
  vector->release();
}

void Widget::Render(const AABR<int>& parent_absolute) {
  QM_ASSERT_MAIN_THREAD();
  // Hiding a widget hides its children too, as they are drawn only from here.
  if (!m_visible) return;
  AABR<int> r = GetRelativeRectangle();
  int x0 = parent_absolute.min.x + r.min.x, y0 = parent_absolute.min.y + r.min.y;
  AABR<int> absolute(x0, y0, x0 + (r.max.x - r.min.x), y0 + (r.max.y - r.min.y));
  // The viewport must be set before RenderSelf and the controller draw. Each visible child then
  // sets its own, so nothing of this widget may be drawn after the loop.
  if (global::gl && global::gl->m_viewport) global::gl->m_viewport->SetWindow(absolute);
  RenderSelf();
  if (m_controller) m_controller->Render();
  for (size_t i = 0; i < m_children.size(); ++i) m_children[i]->Render(absolute);
}

// Hands the event down, highest order first; a disabled widget keeps it from its whole subtree.
void Widget::SendEvent(CallbackMap& event) {
  QM_ASSERT_MAIN_THREAD();
  if (!Latch()) return;
  for (size_t i = m_children.size(); i-- > 0;) m_children[i]->SendEvent(event);
}
