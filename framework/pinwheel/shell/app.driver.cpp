/*
 * Brings the globe up offscreen and steps it one tick at a time. StartHeadless makes the view
 * before the window and OpenGL, then leaves the framework in the mode where it draws only on
 * request. After that a caller repeats Tick until Settled holds, and each Tick moves the clock by
 * 0.04 s whatever real time has passed.
 */
#include "framework/pinwheel/shell/app.driver.h"

#include <cmath>
#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/system/clock.h"
#include "framework/framework/window/gl.view.egl.h"
#include "framework/pinwheel/globe.h"
#include "quillmoor/client/globe.view.capi.h"

namespace {

void Flush(QmApi& api) { api.Caller()->Call(api.Context(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, {}); }

}  // namespace

namespace shell {

bool StartHeadless(QuillmoorEngine& engine, std::string& error) {
  engine.Init();
  engine.m_window_rect = AABR<int>(0, 0, 320, 460);
  engine.m_view_rect = AABR<int>(0, 0, 320, 420);
  if (!qmGLViewCreate(320, 460) || !qmGlobeCaptureFrames()) {
    error = std::string("no OpenGL ES 1.1 view: ") + qmGLViewError();
    return false;
  }
  engine.SetGlobalParam("window_width", "320");
  engine.SetGlobalParam("window_height", "460");
  engine.MakeWindow();
  engine.InitOpenGL();
  engine.LoadWidgetController();
  engine.InitRootWidget();
  engine.InitAvatar();
  // Frames update and render only when asked to.
  engine.Framework()->Send("setRunMode", {QmSimpleObject(0u)});
  // A clock the caller has already set is kept, so a run can start from a chosen time.
  if (!core::Clock::IsSet()) core::Clock::Set(core::Clock::NowMicroseconds());
  return true;
}

void AwaitTilesIfOnlyThemWanted(QuillmoorEngine& engine) {
  if (!engine.GetWidget()->FrameWanted() && qmGlobeFrameNeed() == 1) qmGlobeAwaitChange(1.0);
}

bool Tick(QuillmoorEngine& engine) {
  QuillmoorWidget* widget = engine.GetWidget();
  const bool controller = widget->FrameWanted();
  const bool client = qmGlobeFrameWanted() != 0;
  // The wants are read before this wait, so a tile arriving during it does not change whether this
  // tick sends "update" or what it returns.
  AwaitTilesIfOnlyThemWanted(engine);
  core::Clock::Advance(static_cast<uint64_t>(kTickSeconds * 1e6));
  if (controller || client) engine.Framework()->Send("update");
  engine.RunOnce();
  Flush(*engine.GetApi());
  return controller || client;
}

bool Settled(QuillmoorEngine& engine) {
  QuillmoorWidget* widget = engine.GetWidget();
  // A non-finite from.x alone is not enough: started tells a finished flight from one not yet
  // begun.
  return widget->GetIntro().started && !std::isfinite(widget->GetIntro().from.x) && !widget->FrameWanted() &&
         !qmGlobeFrameWanted();
}

}  // namespace shell
