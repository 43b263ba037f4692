/*
 * Passes the framework a static callback and this object's pointer token, and turns each update it
 * sends back into a virtual OnUpdate call. The constructor registers the pair and the destructor
 * overwrites it with zeros. When the widget could not be created, every send is skipped.
 */
#include "framework/pinwheel/shell/widget.proxy.h"

#include <cmath>

#include "framework/core/api/pointer.registry.h"

QmWidget::QmWidget(QmApi* api, QmInputManager* input, const std::string& controllerModule)
    : m_api(api), m_input(input), m_widget(api->NewObject("qmWidget")) {
  if (!m_widget) return;
  m_widget->Send("bindToRoot");
  m_widget->Send("setOnUpdate", {QmSimpleObject(qmPointerToken(reinterpret_cast<const void*>(&OnUpdateCallback))),
                                 QmSimpleObject(qmPointerToken(this))});
  if (!controllerModule.empty()) m_widget->Send("setControllerModule", {QmSimpleObject(controllerModule)});
}

QmWidget::~QmWidget() {
  // The root widget outlives this proxy: it must not call back into it.
  if (m_widget) m_widget->Send("setOnUpdate", {QmSimpleObject(0u), QmSimpleObject(0u)});
}

bool QmWidget::OnUpdateCallback(unsigned context, unsigned user, unsigned vector) {
  // The token resolves back to the proxy; on null the update is dropped, yet the callback still
  // returns true.
  auto* widget = static_cast<QmWidget*>(core::PointerRegistry::Resolve(user));
  if (widget) widget->HandleOnUpdate(context, vector);
  return true;
}

void QmWidget::HandleOnUpdate(unsigned, unsigned vector) {
  // Owned: the wrapper gives its reference back, so nothing piles up per frame.
  std::unique_ptr<QmComplexObject> update(m_api->WrapObjectID(vector, true));
  // Truncates toward zero: 2.9 gives lap 2.
  const int lap = static_cast<int>(std::trunc(update->GetFloat(4)));
  // Releases the vector before OnUpdate, so the override runs without it held.
  update.reset();
  OnUpdate(lap);
}

void QmWidget::SetVisible(bool visible) {
  if (m_widget) m_widget->Send("setVisible", {QmSimpleObject(visible)});
}

void QmWidget::SetEnabled(bool enabled) {
  if (m_widget) m_widget->Send("setEnabled", {QmSimpleObject(enabled)});
}
