#pragma once
// The layer classes for scripts and the shell: "qmDataLayer" with the
// methods every layer has, and "qmPointLayer", "qmLineLayer" and
// "qmAreaLayer", which create a layer of their kind in the layer manager,
// switch it on and off and search it. An object refers to a layer the
// manager owns; destroying the object leaves the layer. Main thread, under
// the object-model lock.
#include "framework/core/api/context.h"

namespace VectorLayer {
class Layer;
}

class qmDataLayer : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  explicit qmDataLayer(unsigned class_id = classTag) : qmClass(class_id) {}

  VectorLayer::Layer* m_layer = nullptr;  // the manager's
};

// Registers the four layer classes (component start-up, main thread).
void layer_api_init();
