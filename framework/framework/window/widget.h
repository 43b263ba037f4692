/*
 * Keeps one node's layout, state and draw lists; most setters only store a value that a later pass
 * reads. The window creates the root and starts both passes there: Update with the pointer
 * position, then Render with the window's widget rectangle. RenderSelf first resolves a changed
 * background name, then draws the background, journal, images and texts from the fields below.
 * Fonts, textures, the controller and the journal buffer are held as plain pointers.
 */
#pragma once
// The widget node: a rectangle in its parent that routes the pointer to its
// children (topmost first), runs its script callback and controller, lays
// itself out when the parent changes size, and draws itself and its subtree.
#include "framework/core/api/builtins.h"
#include "framework/generic/math/hermitespline.h"
#include "interfaces/framework/window.h"

namespace core {
class TextBuffer;
}

class IFont2D;

class Widget : public IWidget {
 public:
  struct WidgetText {
    IFont2D* font = nullptr;  // null: the widget's font applies
    int x = 0, y = 0;         // lower left corner of the label, widget pixels
    Colour colour;
    Colour background;
    qm::string text;
  };
  // Corners are in widget pixels from the lower left; DrawImages maps them to the viewport as 2 *
  // x / width - 1, so x0 = 50 in a widget 200 wide becomes -0.5. A null texture gives a plain quad
  // in the colour, and an alpha of exactly 0 skips the image.
  struct WidgetImage {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ITextureObject* texture = nullptr;
    Colour colour;
  };

  // Adds itself to the resource manager under `name`.
  Widget(IWindow* window, Widget* parent, const qm::string& name, int order);
  ~Widget() override;

  IWidget* CreateChild(const qm::string& name, int order) override;
  IWidget* GetParent() override { return m_parent; }
  void SetRectangle(const AABR<int>& rect, Alignment alignment) override;
  void SetResizeSprings(const AABR<float>& springs) override { m_springs = springs; }
  void SetResizeStretch(const Vector2<float>& stretch) override { m_stretch = stretch; }
  bool SetController(IWidgetController* controller) override;
  IWidgetController* GetController() override { return m_controller; }
  void SetUserController(const qmCallbackInfo& info) override { m_callback.setInfo(info); }
  void SetEnabled(bool enabled) override { m_enabled = enabled; }
  void SetVisible(bool visible) override { m_visible = visible; }
  // Flips the state in effect, not the requested one: two calls before the effective state changes
  // both store the same value, whereas two calls of ToggleVisible cancel out.
  void ToggleEnabled() override { m_enabled = !m_enabled_in_effect; }
  void ToggleVisible() override { m_visible = !m_visible; }
  Vector2<float> GetResizeStretch() const override { return m_stretch; }
  AABR<float> GetResizeSprings() const override { return m_springs; }
  AABR<int> GetRelativeRectangle() override;
  qm::string GetName() const override { return m_name; }
  IWindow* GetWindow() override { return m_window; }
  qm::string GetBackgroundImage() override { return m_background_name; }
  void SetFont(const qm::string& description) override;
  void SetFontColor(const Colour& colour) override { m_font_colour = colour; }
  void SetFontBgColor(const Colour& colour) override { m_font_bg_colour = colour; }
  void SetFontShadowColor(const Colour& colour) override { m_font_shadow_colour = colour; }
  void SetFontShadow(bool on) override { m_font_shadow = on; }
  void SetBackgroundImage(const qm::string& name) override;
  // Needs no resource lookup, unlike the overload that takes a name; GetBackgroundImage goes on
  // returning the last name.
  void SetBackgroundImage(ITextureObject* texture) override { m_background_texture = texture; }
  void SetBackgroundColor(const Colour& colour) override { m_background_colour = colour; }
  void SetBackgroundTexCoord(const Vector4<float>& st) override { m_background_st = st; }
  void ClearText() override { m_texts.clear(); }
  void ClearImages() override { m_images.clear(); }
  int TextWidth(const qm::string& text) override;
  int TextHeight(const qm::string& text) override;
  int WriteAt(Vector2<int> pos, const qm::string& text, const Colour& colour) override;
  void ChangeText(int index, const qm::string& text) override;
  void ChangeTextBgColor(int index, const Colour& colour) override;
  void ChangeTextColor(int index, const Colour& colour) override;
  void MoveText(int index, Vector2<int> pos) override;
  void ScrollText(double delta) override;
  int DrawImageAt(const AABR<int>& rect, const qm::string& path, const Colour& colour) override;
  void ChangeImage(int index, const qm::string& path) override;
  void ChangeImageColor(int index, const Colour& colour) override;
  void ChangeTextFace(int index, const char* face) override;
  void MoveImage(int index, const AABR<int>& rect) override;
  int GetOrder() const override { return m_order; }
  bool UpdateSelf(bool inside, Vector2<int> pointer, const core::Lap& lap) override;
  // Main thread only. Draws into the viewport the caller has already set, and returns without
  // drawing while the GL device or one of its state objects is missing.
  void RenderSelf() override;
  void Update(bool inside, Vector2<int> pointer, const core::Lap& lap) override;
  void Render(const AABR<int>& parent_absolute) override;
  bool GetVisible() const override { return m_visible; }
  void SendEvent(CallbackMap& event) override;
  void SetTextureFilter(unsigned filter) override { m_filter = filter; }
  void SetTextureWrap(unsigned wrap) override { m_wrap = wrap; }

  // The lines shown as a scrolling journal; not owned. The scripting class
  // sets it directly and clears it when the buffer it owns goes away.
  core::TextBuffer* m_text_source = nullptr;

  // Read by the drawing and by tests.
  const qm::vector<WidgetText>& Texts() const { return m_texts; }
  const qm::vector<WidgetImage>& Images() const { return m_images; }
  const Colour& BackgroundColour() const { return m_background_colour; }
  double ScrollPosition() const { return m_scroll; }
  bool EnabledInEffect() const { return m_enabled_in_effect; }

 private:
  // The enabled latch: false when this pass is to be skipped.
  bool Latch();
  void RunCallback(bool inside, Vector2<int> pointer, const core::Lap& lap);
  // The size is cast to int to keep the comparison signed. With an empty list every index fails,
  // so indices kept from before ClearText are rejected until the list is refilled.
  bool ValidText(int index) const { return index >= 0 && index < static_cast<int>(m_texts.size()); }
  bool ValidImage(int index) const { return index >= 0 && index < static_cast<int>(m_images.size()); }
  void DrawBackground();
  void DrawJournal();
  // Leaves early for a widget without width or height, because positions are divided by both.
  void DrawImages();
  void DrawTexts();

  IWindow* m_window;
  qm::string m_name;
  int m_order;
  qmCallback m_callback;
  IWidgetController* m_controller = nullptr;
  Widget* m_parent;
  qm::vector<IWidget*> m_children;  // sorted by order, ascending
  AABR<int> m_placed{0, 0, 0, 0};
  Vector2<int> m_reference_parent;
  AABR<int> m_cached{0, 0, 0, 0};
  Vector2<int> m_cached_parent;
  AABR<float> m_springs{0, 0, 0, 0};  // left, bottom, right, top
  Vector2<float> m_stretch;
  bool m_visible = true;
  bool m_enabled = true;
  bool m_enabled_in_effect = true;
  // Stays set while RenderSelf returns early for lack of a device, so the name is looked up on the
  // first pass that can draw.
  bool m_background_changed = false;
  qm::string m_background_name;
  // While null, the journal is not drawn and text lines without a font of their own are skipped.
  IFont2D* m_font = nullptr;  // a font resource of the font component
  ITextureObject* m_background_texture = nullptr;
  Vector4<float> m_background_st{0, 0, 1, 1};
  bool m_font_shadow = false;
  Colour m_font_colour{1, 1, 1, 1};
  Colour m_font_bg_colour{0, 0, 0, 0};
  Colour m_font_shadow_colour{0, 0, 0, 1};
  // Opaque white by default, so a new widget covers its rectangle until this changes. An alpha of
  // 0 turns the background off, texture included, as the window does for its root.
  Colour m_background_colour{1, 1, 1, 1};
  double m_now = 0;
  double m_scroll = 0;
  HermiteSplineOld<double> m_spline{HermiteSplineOld<double>::Key(), HermiteSplineOld<double>::Key()};
  qm::vector<WidgetText> m_texts;
  qm::vector<WidgetImage> m_images;
  // Filter and wrap apply to the background texture only; the image list is drawn with fixed
  // linear filtering and clamping.
  unsigned m_filter = 1;
  unsigned m_wrap = 0;
};
