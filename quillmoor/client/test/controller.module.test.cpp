// The client as the widget controller module "client": a script that names
// it on a widget makes the client object that widget's controller, started
// once for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/core/global.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/api.driver.h"
#include "framework/framework/window/widget.api.h"
#include "framework/framework/window/widget.h"
#include "quillmoor/client/client.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/scenegraph/test/fake.viewport.h"

namespace {

using apitest::Api;
using apitest::Object;

TEST(ClientControllerModuleTest, SetControllerModuleInstallsTheClientAndStartsItOnce) {
  Api api;
  Object fw = api.Make("qmFramework");
  ASSERT_TRUE(api.Call(fw, "initialize", ""));
  ASSERT_TRUE(api.Call(fw, "makeWindow", "uu", 0u, 0u));
  Object root = api.Make("qmWidget");
  ASSERT_TRUE(api.Call(root, "bindToRoot", ""));
  ASSERT_TRUE(api.Call(root, "createChild", "*f", "globe", 1.0));
  Object globe;
  globe.handle = api.ObjectResult();
  globe.cls = root.cls;
  Widget* widget = static_cast<Widget*>(api.Native<qmWidget>(globe.handle)->widget);

  test::ViewportDevice device;
  global::gl = &device;
  ASSERT_TRUE(client::Initialize());
  ASSERT_NE(global::active_quillmoor, nullptr);
  // Each start of the client looks through this folder for packs, once.
  filetest::TempDir dir;
  std::filesystem::create_directories(dir / "packs");
  global::g_resourcemgr.AddGlobal("local_packs", dir / "packs");
  filetest::CaptureLog();

  ASSERT_TRUE(api.Call(globe, "setControllerModule", "*", "client"));
  EXPECT_EQ(widget->GetController(), static_cast<IWidgetController*>(global::active_quillmoor));
  EXPECT_EQ(global::active_quillmoor->m_widget, static_cast<IWidget*>(widget));  // started for this widget
  EXPECT_NE(global::active_planet, nullptr);
  int starts = 0;
  for (const filetest::LogLine& l : filetest::Logged())
    if (l.msg == "Searching \"" + dir / "packs/\" for packs...\n") ++starts;
  EXPECT_EQ(starts, 1);
  global::gl = nullptr;
}

}  // namespace
