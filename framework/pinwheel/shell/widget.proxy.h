#pragma once
// The root widget as the shell drives it: bound to the window's root, its
// per-frame update handed to OnUpdate, its controller a named component's.
// Main thread; the framework calls the update inside the frame with the API
// lock released. Owns the widget object's proxy; the api and input manager
// belong to the engine.
#include <memory>
#include <string>

#include "framework/pinwheel/shell/input.proxies.h"

class QmWidget {
 public:
  QmWidget(QmApi* api, QmInputManager* input, const std::string& controllerModule);
  virtual ~QmWidget();
  QmWidget(const QmWidget&) = delete;
  QmWidget& operator=(const QmWidget&) = delete;

  // Called once per frame with the frame's lap number.
  virtual void OnUpdate(int lap) = 0;

  // The framework's update callback; `user` is this proxy's pointer token.
  static bool OnUpdateCallback(unsigned context, unsigned user, unsigned vector);
  // Reads the lap (component 4 of the update vector) and calls OnUpdate.
  void HandleOnUpdate(unsigned context, unsigned vector);

  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  QmApi* GetApi() { return m_api; }
  QmInputManager* GetInputManager() { return m_input; }
  QmComplexObject* Object() { return m_widget.get(); }

 private:
  QmApi* m_api;
  QmInputManager* m_input;
  std::unique_ptr<QmComplexObject> m_widget;
};
