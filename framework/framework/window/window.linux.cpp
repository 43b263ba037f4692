#include "framework/framework/window/window.linux.h"

#include <GLES/gl.h>

#include "framework/core/global.h"
#include "framework/framework/input/accelerometer.linux.h"
#include "framework/framework/window/widget.h"
#include "interfaces/framework/input.h"

namespace window {

Window::Window() { ResetDefaultDisplayResolution(); }

// The root widget outlives the window (widgets live to the process end).
Window::~Window() = default;

void Window::Create(const char* title, const char*, unsigned width, unsigned height, unsigned colour_bits,
                    unsigned alpha_bits, unsigned depth_bits, unsigned stencil_bits, bool fullscreen, handle::Handle) {
  Destroy();
  Vector3<unsigned> display = GetDisplayResolution();
  if (fullscreen) {
    width = display.x;
    height = display.y;
  }
  m_pixel_format = Vector4<uint8_t>(uint8_t(colour_bits ? colour_bits : display.z), uint8_t(alpha_bits),
                                    uint8_t(depth_bits), uint8_t(stencil_bits));
  SetSize(width, height);
  m_name = qm::string("Windows/") + (title ? title : "");
  if (global::rscmgr) global::rscmgr->Add(m_name, this);
  // Created again under the same title, the window keeps its root (widgets
  // live to the process end).
  if (m_root && m_root->GetName() == m_name + "/Widgets") return;
  Widget* root = new Widget(this, nullptr, m_name + "/Widgets", 0);
  root->SetBackgroundColor(IWidget::Colour(1, 1, 1, 0));  // the root draws no background
  m_root = root;
}

bool Window::ProcessMessages(bool) {
  accelerometer::PumpDue();
  return true;
}

void Window::Update(const core::Lap& lap) {
  if (!m_root) return;
  Vector2<int> p;
  if (global::input) {
    IInput::Position desktop = global::input->GetDesktopPosition();
    p = GetRelativePosition(Vector2<int>(desktop.x, desktop.y));
  }
  Vector2<int> size = GetSize();
  // The pointer is tested against the configured size, bounds included.
  bool inside = 0 <= p.x && p.x <= size.x && 0 <= p.y && p.y <= size.y;
  m_pointer_claimed = false;
  m_root->Update(inside, p, lap);
}

void Window::Render() {
  if (!m_root) return;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  m_root->Render(GetWidgetRect());
}

void Window::SendEvent(CallbackMap& event) {
  if (m_root) m_root->SendEvent(event);
}

AABR<int> Window::GetWidgetRect() const {
  return AABR<int>(0, 0, global::opengl_surf_size[0], global::opengl_surf_size[1]);
}

void Window::SetDisplayResolution(unsigned width, unsigned height, unsigned bits, unsigned) {
  if (width && height && bits) m_display = Vector3<unsigned>(width, height, bits);
}

}  // namespace window
