#pragma once
// The application window on this platform: the shell owns the real drawable
// (an EGL pbuffer or an X11 window), so this window only keeps the sizes and
// states the framework asks for, owns the root widget, and clears and starts
// the update and render passes. Its widget rectangle is the shell's surface
// size, global::opengl_surf_size, read at every call.
#include "framework/generic/containers.h"
#include "interfaces/framework/window.h"

namespace window {

class Window : public IWindow {
 public:
  Window();
  ~Window() override;

  void Create(const char* title, const char* name2, unsigned width, unsigned height, unsigned colour_bits,
              unsigned alpha_bits, unsigned depth_bits, unsigned stencil_bits, bool fullscreen,
              handle::Handle parent) override;
  void Destroy() override {}
  // No message queue here; the accelerometer's readings due by now arrive.
  bool ProcessMessages(bool) override;
  void Update(const core::Lap& lap) override;
  void Render() override;
  void SendEvent(CallbackMap& event) override;
  void SetFullScreen(bool, bool) override {}
  void SetSize(unsigned width, unsigned height) override { m_size = Vector2<unsigned>(width, height); }
  void ChangeSize(unsigned, unsigned, bool) override {}
  void SetTitle(const char*) override {}
  void Show() override {}
  AABR<int> GetRectangle() const override { return AABR<int>(0, 0, 0, 0); }
  Vector2<int> GetRelativePosition(Vector2<int> desktop) override { return desktop; }
  Vector2<int> GetSize() const override { return Vector2<int>(int(m_size.x), int(m_size.y)); }
  AABR<int> GetWidgetRect() const override;
  Vector4<uint8_t> GetPixelFormat() const override { return m_pixel_format; }
  qm::string GetName() const override { return m_name; }
  handle::Handle GetHandle() const override { return handle::Handle(); }
  handle::Handle GetDeviceContext() const override { return handle::Handle(); }
  handle::Handle GetXDisplay() const override { return handle::Handle(); }
  bool IsCreated() const override { return false; }  // no platform handle
  bool IsFullscreen() const override { return m_fullscreen; }
  bool IsActive() const override { return false; }
  bool IsFocused() const override { return false; }
  bool IsMinimized() const override { return m_minimized; }
  IWidget* GetWidget() override { return m_root; }
  bool GetPointerClaimed() const override { return m_pointer_claimed; }
  void ClaimPointer() override { m_pointer_claimed = true; }
  unsigned GetExternalDataSize() const override { return static_cast<unsigned>(m_external.size()); }
  const uint8_t* GetExternalData() const override { return m_external.empty() ? nullptr : m_external.data(); }
  void ClearExternalData() override { m_external.clear(); }
  void SetDisplayResolution(unsigned width, unsigned height, unsigned bits, unsigned frequency) override;
  Vector3<unsigned> GetDisplayResolution() const override { return m_display; }
  void ResetDefaultDisplayResolution() override { SetDisplayResolution(320, 480, 24, 0); }

  // Tests stand in for the shell's minimised state.
  void SetMinimized(bool minimized) { m_minimized = minimized; }

 private:
  Vector4<uint8_t> m_pixel_format;
  qm::vector<uint8_t> m_external;
  qm::string m_name;
  Vector3<unsigned> m_display;
  Vector2<unsigned> m_size;
  IWidget* m_root = nullptr;
  bool m_fullscreen = false;
  bool m_minimized = false;
  bool m_pointer_claimed = false;
};

}  // namespace window
