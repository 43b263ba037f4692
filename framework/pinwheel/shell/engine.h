#pragma once
// The host engine: prepares the process (bundle, home, device id, the
// first-run data, the main thread's name, the log journal), starts the core
// and the framework, owns the bridge and the "qmFramework" object, reads the
// bundle's config.ini into the globals and forwards the frame. Main thread
// only. Owns the QmApi, the framework's proxy and the input manager.
#include <map>
#include <memory>
#include <string>

#include "framework/generic/math/aabr.h"
#include "framework/pinwheel/shell/input.proxies.h"

class QmEngine {
 public:
  // Reads the bundle (GetMainBundlePath), HOME and the device id
  // (iphoneGetDeviceID), unpacks the first-run data when needed, then starts
  // the core and the framework. A failed unpack stops there: StartError()
  // names the archive and the entry, and nothing else may be called.
  QmEngine();
  virtual ~QmEngine();
  QmEngine(const QmEngine&) = delete;
  QmEngine& operator=(const QmEngine&) = delete;

  virtual void Init();
  virtual void LoadWidgetController() = 0;
  virtual void InitRootWidget() = 0;
  virtual void InitAvatar() = 0;

  // Every "section:key" of config.ini becomes the global "key" (its value
  // through ResolveVars); then the bundle and "app_data_root" become search
  // paths.
  void ReadConfig();
  // The first "$(BUNDLE_PATH)", "$(HOME)" and "$(PHONEID)" replaced.
  std::string ResolveVars(const std::string& text) const;
  void MakeWindow();
  void InitOpenGL();
  void RunOnce();
  void SetGlobalParam(const std::string& name, const std::string& value);
  void AddSearchPath(const std::string& path);

  const std::string& StartError() const { return m_start_error; }
  const std::string& Param(const std::string& name) const { return m_params.at(name); }
  QmApi* GetApi() { return m_api.get(); }
  QmComplexObject* Framework() { return m_framework.get(); }
  QmInputManager* GetInputManager() { return m_input.get(); }

  AABR<int> m_window_rect{0, 0, 0, 0};
  AABR<int> m_view_rect{0, 0, 0, 0};

 protected:
  std::map<std::string, std::string> m_params;
  std::string m_start_error;
  std::unique_ptr<QmApi> m_api;
  std::unique_ptr<QmComplexObject> m_framework;
  std::unique_ptr<QmInputManager> m_input;
};
