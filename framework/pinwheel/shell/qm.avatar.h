#pragma once
// The shell's camera: a scene-graph camera made under the root node and
// made current, with the globe client's planet and view for the sun, the
// ground and projections. Every operation is one call by name through the
// bridge; reals cross in single precision. Main thread only. Owns the scene
// graph's, the root's and the camera's proxies; the api, planet and view
// belong to the engine.
#include <memory>

#include "framework/pinwheel/shell/avatar.h"
#include "framework/pinwheel/shell/qm.api.h"

class QmAvatar : public IAvatar {
 public:
  QmAvatar(QmApi* api, QmComplexObject* planet, QmComplexObject* view);
  ~QmAvatar() override;

  bool GetPosition(_tag_QmPos& position) override;
  bool GetOrientation(_tag_QmOrientation& orientation) override;
  bool SetPosition(const _tag_QmPos& position) override;
  bool SetOrientation(const _tag_QmOrientation& orientation) override;
  bool SetSunPosition(const _tag_QmPos& position) override;
  bool GetGroundElevation(const Vector2<double>& lonLat, double& metres) override;
  bool WorldToScreen(const Vector3<double>& point, Vector2<double>& pixel, bool& visible) override;
  bool GetGroundTarget(const Vector2<double>& pixel, int steps, double precision, _tag_QmPos& target) override;
  bool GetFov(double& degrees) override;
  bool SetFov(double degrees) override;

  QmApi* GetApi() { return m_api; }
  QmComplexObject* Camera() { return m_camera.get(); }
  QmComplexObject* Scenegraph() { return m_scenegraph.get(); }

 private:
  QmApi* m_api;
  QmComplexObject* m_planet;
  QmComplexObject* m_view;
  std::unique_ptr<QmComplexObject> m_scenegraph, m_root, m_camera;
};
