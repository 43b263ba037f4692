#pragma once
// The scene graph as the globe client sees it (global::scenegraph): the
// frame's camera, its passes and node creation. Main thread only, inside the
// frame (the frame loop holds the API lock); the scene-graph component owns
// the one object from its start to the end of the process.
#include <cstdint>

#include "framework/generic/math/vector.h"
#include "interfaces/resource.h"

namespace base {
class Camera;
}
class Camera;
class IPointLabeler;
class ITextureObject;
class ISceneNode;
class IObject3D;
class TriangleMesh;

class ISceneGraph : public IResource {
 public:
  enum CULL_MODE { kCullNone = 0, kCullFront = 1, kCullBack = 2 };

  virtual void ShowBoundingBoxes(bool show) = 0;
  virtual void ToggleBoundingBoxes() = 0;
  // Sets the view cameras up from the current (and visibility) scene camera;
  // -10000.0 keeps the camera's stored ground elevation (metres).
  virtual void UpdateCamera(double ground) = 0;
  virtual Camera* GetCurrentCamera() = 0;
  // False, and `out` untouched, when there is no camera to copy.
  virtual bool CopyCurrentCamera(base::Camera& out, bool prefer_visibility) = 0;
  // sun: longitude and latitude in degrees.
  virtual void PreRender(base::Camera& planet_camera, Vector2<double> sun, IPointLabeler* labeler,
                         ITextureObject* texture) = 0;
  virtual void PostRender() = 0;
  virtual void RenderOpaque() = 0;
  virtual void RenderTranslucent() = 0;
  virtual void RenderOrthographic() = 0;
  virtual void RenderWireframe() = 0;
  virtual void Update() = 0;
  virtual ISceneNode* GetSceneNode(uint32_t id) = 0;
  virtual int32_t GetSceneNodeID(ISceneNode* node) = 0;
  virtual uint32_t AddNode(uint32_t parent, bool relative) = 0;
  virtual uint32_t AddVehicleNode(uint32_t parent, bool relative) = 0;
  virtual uint32_t AddObject3DNode(uint32_t parent, IObject3D* object, bool relative) = 0;
  virtual uint32_t AddTriangleMesh(const TriangleMesh& mesh, uint32_t parent, bool relative) = 0;
  virtual uint32_t AddDynamicMesh(uint32_t parent, bool relative) = 0;
  virtual void RemoveNode(uint32_t id) = 0;
  // Counts every change to what a frame shows; a frame is due while it
  // differs from the count seen at the last frame.
  virtual uint64_t GetChangeCount() const = 0;
  // True while a pick waits for a frame to answer it.
  virtual bool IsPickPending() const = 0;
};
