/*
 * Starts the core and the framework and passes engine steps on as named calls to the one
 * qmFramework object. The constructor fills the parameters, unpacks the data files and only then
 * brings up the core; Init, which also makes the input manager, comes next, before the window and
 * OpenGL. ReadConfig sends the bundle's settings to the framework after filling in $(NAME)
 * references from those parameters.
 */
#include "framework/pinwheel/shell/engine.h"

#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/resource/ini.file.h"
#include "framework/core/system/assert.h"
#include "framework/core/system/thread.h"
#include "framework/framework/framework.capi.h"
#include "framework/pinwheel/platform.h"
#include "framework/pinwheel/shell/first.run.h"
#include "interfaces/resource.h"

QmEngine::QmEngine() {
  m_params["BUNDLE_PATH"] = GetMainBundlePath();
  const char* home = std::getenv("HOME");
  m_params["HOME"] = home ? home : "";
  m_params["PHONEID"] = iphoneGetDeviceID();
  global::rscmgr->AddGlobal("iphone_id", iphoneGetDeviceID());
  const bool force = global::rscmgr->GetGlobal("iphone.force_unzip") == "true";
  // On failure the api and framework pointers stay null and m_start_error says why, so it must be
  // checked before Init or a later step.
  if (!shell::UnpackDataFilesIfNeeded(m_params["BUNDLE_PATH"], m_params["HOME"], force, m_start_error)) return;
  core::Thread::SetCurrentThreadName("Main Thread");
  qmSubscribeDebugJournal();
  qmInitCore();
  qmInitFramework();
  m_api = std::make_unique<QmApi>();
  m_framework.reset(m_api->NewObject("qmFramework"));
  QM_FATAL_ASSERT_AT(m_framework, "shell");
}

QmEngine::~QmEngine() {
  // The input manager and the framework object were made from the api, so it goes last.
  m_input.reset();
  m_framework.reset();
  m_api.reset();
}

void QmEngine::Init() {
  // Call hands back a result object that the caller owns; deleting a null one does nothing.
  delete m_framework->Call("initialize");
  m_input = std::make_unique<QmInputManager>(m_api.get());
}

void QmEngine::MakeWindow() { m_framework->Send("makeWindow", {QmSimpleObject(0u), QmSimpleObject(0u)}); }

void QmEngine::InitOpenGL() {
  delete m_framework->Call("initOpenGL");
  m_api->RebuildClassList();
}

void QmEngine::RunOnce() { delete m_framework->Call("runOnce"); }

void QmEngine::SetGlobalParam(const std::string& name, const std::string& value) {
  m_framework->Send("setValue", {QmSimpleObject(name), QmSimpleObject(value)});
}

void QmEngine::AddSearchPath(const std::string& path) {
  m_framework->Send("addSearchPath", {QmSimpleObject(path), QmSimpleObject(0u)});
}

std::string QmEngine::ResolveVars(const std::string& text) const {
  std::string out = text;
  for (const auto& [name, value] : m_params) {
    // With HOME set to /h, "$(HOME)/x" becomes "/h/x". A reference to an unknown name stays as
    // written.
    const std::string reference = "$(" + name + ")";
    const size_t at = out.find(reference);
    if (at != std::string::npos) out.replace(at, reference.size(), value);
  }
  return out;
}

void QmEngine::ReadConfig() {
  const std::string bundle = m_params["BUNDLE_PATH"];
  const std::string path = bundle + "/config.ini";
  qm::vector<core::IniEntry> entries;
  if (!core::ReadIniFile(path.c_str(), entries)) {
    debug::LogWarning("shell", "No settings from %s: it could not be read", path.c_str());
  } else {
    for (const core::IniEntry& e : entries) {
      const std::string key = e.key.c_str();
      // The part up to the first colon is dropped: "app:width" is sent as "width". Entries without
      // a value or a colon are skipped.
      const size_t colon = key.find(':');
      if (!e.hasValue || colon == std::string::npos) continue;
      SetGlobalParam(key.substr(colon + 1), ResolveVars(e.value.c_str()));
    }
  }
  AddSearchPath(bundle + "/");
  const std::string root = global::rscmgr->GetGlobal("app_data_root").c_str();
  // An empty root would make the whole file system a search path.
  if (root.empty()) debug::LogWarning("shell", "The setting app_data_root is empty: no search path added for it");
  else AddSearchPath(root + "/");
}
