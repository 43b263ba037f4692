#pragma once
// The application window, the widget tree inside it and the controllers that
// do the work of a widget's area. Rectangles are in pixels with y growing
// upward (the GL viewport's convention); a widget's rectangle is relative to
// its parent's min corner.
//
// Main thread only: the frame loop updates and renders the tree under the
// API lock. The system keeps the window in global::window and owns it; the
// window owns its root widget (GetWidget) and every widget owns the children
// CreateChild makes (callers never release a widget). A widget does not own
// its controller: whoever sets it keeps it alive while the widget uses it.
#include <cstdint>

#include "framework/core/system/event.h"
#include "framework/core/system/timer.h"
#include "framework/generic/containers.h"
#include "framework/generic/handle.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/vector.h"
#include "interfaces/resource.h"

class IWidget;
class ITextureObject;
struct qmCallbackInfo;

class IWindow : public IResource {
 public:
  virtual void Create(const char* title, const char* name2, unsigned width, unsigned height, unsigned colour_bits,
                      unsigned alpha_bits, unsigned depth_bits, unsigned stencil_bits, bool fullscreen,
                      handle::Handle parent) = 0;
  virtual void Destroy() = 0;
  virtual bool ProcessMessages(bool wait) = 0;
  virtual void Update(const core::Lap& lap) = 0;
  virtual void Render() = 0;
  virtual void SendEvent(CallbackMap& event) = 0;
  virtual void SetFullScreen(bool on, bool flag) = 0;
  virtual void SetSize(unsigned width, unsigned height) = 0;
  virtual void ChangeSize(unsigned width, unsigned height, bool flag) = 0;
  virtual void SetTitle(const char* title) = 0;
  virtual void Show() = 0;
  virtual AABR<int> GetRectangle() const = 0;
  virtual Vector2<int> GetRelativePosition(Vector2<int> desktop) = 0;
  virtual Vector2<int> GetSize() const = 0;
  virtual AABR<int> GetWidgetRect() const = 0;
  // Colour, alpha, depth and stencil bits.
  virtual Vector4<uint8_t> GetPixelFormat() const = 0;
  virtual qm::string GetName() const = 0;
  virtual handle::Handle GetHandle() const = 0;
  virtual handle::Handle GetDeviceContext() const = 0;
  virtual handle::Handle GetXDisplay() const = 0;
  virtual bool IsCreated() const = 0;
  virtual bool IsFullscreen() const = 0;
  virtual bool IsActive() const = 0;
  virtual bool IsFocused() const = 0;
  virtual bool IsMinimized() const = 0;
  virtual IWidget* GetWidget() = 0;
  virtual bool GetPointerClaimed() const = 0;
  virtual void ClaimPointer() = 0;
  virtual unsigned GetExternalDataSize() const = 0;
  virtual const uint8_t* GetExternalData() const = 0;
  virtual void ClearExternalData() = 0;
  virtual void SetDisplayResolution(unsigned width, unsigned height, unsigned bits, unsigned frequency) = 0;
  virtual Vector3<unsigned> GetDisplayResolution() const = 0;  // width, height, bits
  virtual void ResetDefaultDisplayResolution() = 0;
};

// Does the real work of a widget's area (the globe view, the compass).
class IWidgetController : public IResource {
 public:
  virtual bool Init(IWidget* widget) = 0;
  virtual bool Update(bool /*inside*/, Vector2<int> /*pointer*/) { return false; }
  virtual void Render() {}
  virtual void SendEvent(CallbackMap& /*event*/) {}
};

class IWidget : public IResource {
 public:
  // Where SetRectangle anchors a rectangle in its parent. Any other value
  // (scripts pass a plain number) places the rectangle as given, so every
  // int is a value of the type.
  enum Alignment : int { kTopLeft = 0, kBottomLeft = 1, kTopRight = 2, kBottomRight = 3, kCentered = 4 };
  typedef Vector4<float> Colour;

  virtual IWidget* CreateChild(const qm::string& name, int order) = 0;
  virtual IWidget* GetParent() = 0;
  virtual void SetRectangle(const AABR<int>& rect, Alignment alignment) = 0;
  virtual void SetResizeSprings(const AABR<float>& springs) = 0;
  virtual void SetResizeStretch(const Vector2<float>& stretch) = 0;
  virtual bool SetController(IWidgetController* controller) = 0;
  virtual IWidgetController* GetController() = 0;
  virtual void SetUserController(const qmCallbackInfo& info) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void ToggleEnabled() = 0;
  virtual void ToggleVisible() = 0;
  virtual Vector2<float> GetResizeStretch() const = 0;
  virtual AABR<float> GetResizeSprings() const = 0;
  virtual AABR<int> GetRelativeRectangle() = 0;
  virtual qm::string GetName() const = 0;
  virtual IWindow* GetWindow() = 0;
  virtual qm::string GetBackgroundImage() = 0;
  virtual void SetFont(const qm::string& description) = 0;
  virtual void SetFontColor(const Colour& colour) = 0;
  virtual void SetFontBgColor(const Colour& colour) = 0;
  virtual void SetFontShadowColor(const Colour& colour) = 0;
  virtual void SetFontShadow(bool on) = 0;
  virtual void SetBackgroundImage(const qm::string& name) = 0;
  virtual void SetBackgroundImage(ITextureObject* texture) = 0;
  virtual void SetBackgroundColor(const Colour& colour) = 0;
  virtual void SetBackgroundTexCoord(const Vector4<float>& st) = 0;
  virtual void ClearText() = 0;
  virtual void ClearImages() = 0;
  virtual int TextWidth(const qm::string& text) = 0;
  virtual int TextHeight(const qm::string& text) = 0;
  virtual int WriteAt(Vector2<int> pos, const qm::string& text, const Colour& colour) = 0;
  virtual void ChangeText(int index, const qm::string& text) = 0;
  virtual void ChangeTextBgColor(int index, const Colour& colour) = 0;
  virtual void ChangeTextColor(int index, const Colour& colour) = 0;
  virtual void MoveText(int index, Vector2<int> pos) = 0;
  virtual void ScrollText(double delta) = 0;
  virtual int DrawImageAt(const AABR<int>& rect, const qm::string& path, const Colour& colour) = 0;
  virtual void ChangeImage(int index, const qm::string& path) = 0;
  virtual void ChangeImageColor(int index, const Colour& colour) = 0;
  virtual void ChangeTextFace(int index, const char* face) = 0;
  virtual void MoveImage(int index, const AABR<int>& rect) = 0;
  virtual int GetOrder() const = 0;
  virtual bool UpdateSelf(bool inside, Vector2<int> pointer, const core::Lap& lap) = 0;
  virtual void RenderSelf() = 0;
  virtual void Update(bool inside, Vector2<int> pointer, const core::Lap& lap) = 0;
  virtual void Render(const AABR<int>& parent_absolute) = 0;
  virtual bool GetVisible() const = 0;
  virtual void SendEvent(CallbackMap& event) = 0;
  virtual void SetTextureFilter(unsigned filter) = 0;
  virtual void SetTextureWrap(unsigned wrap) = 0;
};
