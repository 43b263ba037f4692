/*
 * Draws the screens and the toolbar through canvases whose widgets are made at first use and kept.
 * DrawFrame refills the view's canvas, clears the GL view, renders the tree and swaps the buffers.
 * DrawGlobeToolbar only updates widgets and presents nothing itself.
 */
#include "framework/pinwheel/platform/screen.frames.h"

#include <GLES/gl.h>

#include <string>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/framework/window/widget.h"
#include "interfaces/framework/opengl.h"

namespace platform {

void ScreenFrames::DrawFrame(int view, Screen& screen) {
  if (!global::window || !global::gl) return;
  {
    AutoApiLock lock;  // the device is the framework's, drawn under its lock
    Surface& surface = m_surfaces[view];
    if (!surface.root) {
      const qm::string name = qm::string("Screens/") + std::to_string(view).c_str();
      surface.root = new Widget(global::window, nullptr, name, 0);
      surface.root->SetBackgroundColor(IWidget::Colour(0, 0, 0, 0));
      surface.canvas = std::make_unique<ScreenCanvas>(surface.root, 0, 0, m_images);
    }
    surface.canvas->Begin();
    screen.Draw(*surface.canvas);
    surface.canvas->End();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    surface.root->Render(global::window->GetWidgetRect());
  }
  // The scope above has ended, so the lock is released before the swap.
  global::gl->SwapBuffers();
}

void ScreenFrames::DrawGlobeToolbar(Toolbar& toolbar) {
  if (!global::window || !global::window->GetWidget()) return;
  AutoApiLock lock;
  if (!m_toolbar) {
    IWidget* bar = global::window->GetWidget()->CreateChild("Toolbar", 1000);
    const ScreenRect& b = toolbar.Bounds();
    bar->SetRectangle(AABR<int>(int(b.x), int(b.y), int(b.x + b.w), int(b.y + b.h)), IWidget::kTopLeft);
    bar->SetBackgroundColor(IWidget::Colour(0, 0, 0, 0));
    // The bar's corner becomes the canvas origin: the toolbar draws in view points, and Next
    // subtracts the corner to place items inside the bar.
    m_toolbar = std::make_unique<ScreenCanvas>(bar, b.x, b.y, m_images);
  }
  m_toolbar->Begin();
  toolbar.Draw(*m_toolbar);
  m_toolbar->End();
}

}  // namespace platform
