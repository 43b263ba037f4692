// The resource manager, URLs, loadable components and the revision global.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/debug/crash.handler.h"
#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/resource/component.h"
#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"

using core::ResourceMgr;

namespace {

int g_destroyed = 0;
struct Tracked : IResource {
  ~Tracked() override { ++g_destroyed; }
};

ResourceMgr& mgr() { return global::g_resourcemgr; }

TEST(Resources, UrlParts) {
  struct {
    const char* url;
    const char* component;
    const char* type;
    const char* path;
  } cases[] = {
      {"framework/opengl.texture://media/images/UI/", "framework/opengl", "texture", "media/images/UI/"},
      {"framework/font.font2d://Arial Bold:18.antialiased", "framework/font", "font2d", "Arial Bold:18.antialiased"},
      {"client://", "client", "", ""},
      {"x.kind://", "x", "kind", ""},
      {"x.kind", "x", "kind", ""},  // no "://": type only, nothing stored
      {"plain", "plain", "", ""},
  };
  for (const auto& c : cases) {
    qm::string type, path;
    ResourceMgr::SplitUrl(c.url, type, path);
    EXPECT_EQ(ResourceMgr::ComponentName(c.url), c.component) << c.url;
    EXPECT_EQ(type, c.type) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
}

TEST(Resources, StoredNamesAddAndRelease) {
  g_destroyed = 0;
  Tracked* client = mem::make<Tracked>();
  EXPECT_EQ(mgr().Add("client://", client), client);
  EXPECT_EQ(client->owner, &mgr());
  EXPECT_EQ(mgr().Get("client://"), client);  // found directly, attached
  EXPECT_EQ(client->refcount, 2);

  Tracked* second = mem::make<Tracked>();
  EXPECT_EQ(mgr().Add("client://", second), client);  // never replaced
  EXPECT_EQ(second->Release(), 0);                   // unowned: destroyed by itself
  EXPECT_EQ(g_destroyed, 1);

  EXPECT_EQ(mgr().Identify(client), "client://");
  client->Release();
  EXPECT_EQ(client->Release(), 0);  // the manager destroys it and forgets the URL
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(mgr().GetExisting("client://"), nullptr);
  Tracked stranger;
  EXPECT_EQ(mgr().Identify(&stranger), "");
  mgr().Release(&stranger);  // not stored: left alone
}

TEST(Resources, Globals) {
  EXPECT_EQ(mgr().GetGlobal("n", "7"), "7");
  EXPECT_EQ(mgr().GetGlobal("n"), "");
  mgr().AddGlobal("n", "");
  EXPECT_EQ(mgr().GetGlobal("n", "7"), "");
  mgr().AddGlobal("n", "8");
  EXPECT_EQ(mgr().GetGlobal("n"), "8");
  EXPECT_EQ(mgr().GetSystemGlobal("n"), "");
  // Components reach the same manager through the interface pointer.
  ASSERT_NE(global::rscmgr, nullptr);
  EXPECT_EQ(global::rscmgr->GetGlobal("n"), "8");
  global::rscmgr->AddGlobal("n", "9");
  EXPECT_EQ(mgr().GetGlobal("n"), "9");
}

TEST(Resources, ComponentsMakeResourcesByType) {
  core::FileMgr::SetCurrentPath(core::FileMgr::GetCurrentPath());  // the test's folder holds the library
  unsetenv("QM_LIBRARY_PATH");
  // Empty path: made and set up on every call, never stored.
  IResource* a = mgr().Get("qmtestcomponent.kind://");
  IResource* b = mgr().Get("qmtestcomponent.kind://");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(mgr().GetGlobal("test.creates"), "2");
  EXPECT_EQ(mgr().GetGlobal("test.last_setup"), "kind|");
  EXPECT_EQ(mgr().Identify(a), "");
  a->Release();
  b->Release();

  // With a path: stored, the second Get does not ask the component.
  IResource* t1 = mgr().Get("qmtestcomponent.texture://media/x.png");
  IResource* t2 = mgr().Get("qmtestcomponent.texture://media/x.png");
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(t1->refcount, 2);
  EXPECT_EQ(mgr().GetGlobal("test.creates"), "3");
  EXPECT_EQ(mgr().GetGlobal("test.last_setup"), "texture|media/x.png");

  IResource* component = mgr().GetExisting("component://qmtestcomponent");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->refcount, 2);  // 1 from loading, 1 for this call
  component->Release();
  EXPECT_EQ(mgr().Get("qmtestcomponent.none://p"), nullptr);
}

// Threads that load one component and make one stored resource at the same
// moment: every caller gets the one stored copy, the losing loads are
// undone, and the counts add up (ASan reports a leaked or doubly freed
// copy; TSan a count or owner touched without order).
TEST(Resources, ConcurrentLoadsOfOneComponentKeepOneOfEach) {
  core::FileMgr::SetCurrentPath(core::FileMgr::GetCurrentPath());  // the test's folder holds the library
  unsetenv("QM_LIBRARY_PATH");
  const int kThreads = 8;
  const char* kUrl = "qmtestcomponent.texture://race/x.png";
  std::vector<IResource*> got(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // all start together
      got[t] = mgr().Get(kUrl);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]) << t;
  EXPECT_EQ(got[0]->refcount, kThreads);
  IResource* component = mgr().GetExisting("component://qmtestcomponent");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->refcount, 2);  // 1 from loading, 1 for this call: no caller kept one
  component->Release();
  for (IResource* r : got) r->Release();
  EXPECT_EQ(mgr().GetExisting(kUrl), nullptr);  // the last release destroyed it
}

TEST(Resources, ComponentLoadFailures) {
  unsetenv("QM_LIBRARY_PATH");
  filetest::CaptureLog();
  EXPECT_EQ(core::Component::Create("qm_no_such_component"), nullptr);
  ASSERT_EQ(filetest::Logged().size(), 1u);
  const std::string& text = filetest::Logged()[0].msg;
  EXPECT_EQ(filetest::Logged()[0].src, "core");
  EXPECT_EQ(text.find("Failed to load: /qm_no_such_component.so; reason : "), 0u) << text;
  std::string second = "Failed to load: " + core::FileMgr::GetCurrentPath() + "/qm_no_such_component.so; reason : ";
  EXPECT_NE(text.find("\n" + second), std::string::npos) << text;

  filetest::Logged().clear();
  EXPECT_EQ(core::Component::Create("qmtestnofactory"), nullptr);
  ASSERT_EQ(filetest::Logged().size(), 1u);
  EXPECT_EQ(filetest::Logged()[0].msg.find("Component::Create(const qm::string& name) cannot load symbol: \ndlerror():"),
            0u);
  EXPECT_EQ(mgr().Get("qm_no_such_component.kind://x"), nullptr);
}

TEST(Resources, ComponentFromTheLibraryPath) {
  filetest::TempDir elsewhere;
  core::FileMgr::SetCurrentPath(elsewhere.path());  // not beside the program any more
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  setenv("QM_LIBRARY_PATH", core::FileMgr::ExtractDir(std::string(exe, n)).c_str(), 1);
  core::Component* c = core::Component::Create("qmtestcomponent");
  ASSERT_NE(c, nullptr);
  c->Release();
}

TEST(Resources, ContextLoadsModulesAndSetsTheLibraryPath) {
  qmInit();
  qmHandle ctx = qmCreateContext();
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  std::string bin = core::FileMgr::ExtractDir(std::string(exe, n));
  filetest::TempDir elsewhere;
  core::FileMgr::SetCurrentPath(elsewhere.path());
  qmSend(ctx, ctx, QM_CONTEXT_SET_DLL_PATH, "*", bin.c_str());
  EXPECT_EQ(qmGetError(ctx), 0);
  EXPECT_STREQ(getenv("QM_LIBRARY_PATH"), bin.c_str());
  EXPECT_EQ(mgr().GetGlobal("dll_path"), bin);
  qmSend(ctx, ctx, QM_CONTEXT_LOAD_MODULE, "*", "qmtestcomponent.kind://x");
  EXPECT_EQ(qmGetError(ctx), 0);
  EXPECT_NE(mgr().GetExisting("component://qmtestcomponent"), nullptr);
  qmSend(ctx, ctx, QM_CONTEXT_LOAD_MODULE, "*", "qm_no_such_module");
  EXPECT_NE(qmGetError(ctx), 0);
}

TEST(Resources, RevisionFile) {
  filetest::TempDir dir;
  filetest::WriteFile(dir / "revision.txt", " 1234\n");
  debug::StartCrashHandler(dir.path().c_str(), nullptr);
  EXPECT_EQ(mgr().GetGlobal("revision", "unset"), "1234");

  filetest::TempDir empty;
  mgr().AddGlobal("other", "x");
  debug::StartCrashHandler(empty.path().c_str(), nullptr);
  EXPECT_EQ(mgr().GetGlobal("revision"), "1234");  // a missing file changes nothing
}

}  // namespace
