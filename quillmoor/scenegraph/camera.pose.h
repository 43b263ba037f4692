#pragma once
// Where the current scene camera stands: the pose of its camera node, read
// through the graph's interface. Main thread; the pose belongs to the graph
// and is good until the camera's node is removed.
#include "interfaces/scenegraph.h"
#include "quillmoor/scenegraph/camera.h"
#include "quillmoor/scenegraph/scene.node.h"

// Null when there is no graph or no current camera.
inline const base::Orientation* CurrentCameraPose(ISceneGraph* graph) {
  Camera* camera = graph ? graph->GetCurrentCamera() : nullptr;
  ISceneNode* node = camera ? graph->GetSceneNode(camera->m_node) : nullptr;
  return node ? &node->m_orientation : nullptr;
}
