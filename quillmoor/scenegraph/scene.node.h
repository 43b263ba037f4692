#pragma once
// The nodes of the scene graph: the record every node carries (tree links,
// pose, box, flags), plain and relative transform nodes, instances of
// meshes and cameras, model nodes and vehicles. Nodes belong to their
// graph's node table; everything outside the graph names them by id.
// Main thread only.
#include <cstdint>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/predictor.h"
#include "framework/generic/math/vector.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/base/misc/orientation.h"

class SceneGraph;
class IObject3D;

// The null box (+inf minimum, -inf maximum) and the box [-1, 1]^3.
extern const AABB<double> g_NullBox;
extern const AABB<double> g_UnitBox;

class ISceneNode {
 public:
  enum Flags : uint8_t {
    kEnabled = 1,
    kVisible = 2,
    kScreenSpace = 4,
    kRelative = 16,
    kDepthClassShift = 5,  // bits 5-7: 1 normal, 2 near
    kDepthClassMask = 0xE0,
  };
  enum Tests : uint8_t { kCameraTest = 1, kEarthTest = 2, kSizeTest = 4, kNearPlaneTest = 8 };
  enum Kind : uint8_t { kPlain, kInstance, kObject3D, kVehicle };

  uint32_t m_parent = 0;
  uint32_t m_first_child = 0;   // 0 ends a child list: the root is never a child
  uint32_t m_next_sibling = 0;
  base::Orientation m_orientation;  // its matrix is the node's world matrix
  Matrix44<double> m_lighting_frame;
  Matrix44<double> m_texcoord_matrix;
  AABB<double> m_box;  // in the node's own frame
  uint8_t m_flags = kEnabled | kVisible | kRelative | (1 << kDepthClassShift);
  uint8_t m_tests = kEarthTest | kNearPlaneTest;
  SceneGraph* m_graph = nullptr;  // set when the graph takes the node

  virtual ~ISceneNode() = default;
  virtual Kind GetKind() const = 0;
  virtual void CalcWorldTransform() {}
  virtual void Update() {}
  virtual void TranslateLocal(const Vector3<double>& v) = 0;
  virtual void TranslateLocalCurve(const Vector3<double>& v) = 0;
  virtual void Translate(const Vector3<double>& v) = 0;
  virtual void TranslateCurve(const Vector3<double>& v) = 0;
  virtual void Rotate(const Vector3<double>& hpr) = 0;
  // False, and nothing changed, for a factor of 0 or one not finite.
  virtual bool Scale(const Vector4<double>& v) = 0;
  virtual void ResetTransform(const int& unused) = 0;

  bool IsRelative() const { return m_flags & kRelative; }
  bool IsScreenSpace() const { return m_flags & kScreenSpace; }
  bool IsEnabled() const { return m_flags & kEnabled; }
  int DepthClass() const { return m_flags >> kDepthClassShift; }
  void SetDepthClass(int c) { m_flags = uint8_t((m_flags & ~kDepthClassMask) | ((c & 7) << kDepthClassShift)); }
  void SetFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
  const Matrix44<double>& World() const { return m_orientation.m_matrix; }
  // Tells the graph that what a frame shows has changed.
  void Bump();
};

class SceneNode : public ISceneNode {
 public:
  Matrix44<double> m_local;  // used only while the node is relative

  explicit SceneNode(bool relative) { SetFlag(kRelative, relative); }
  Kind GetKind() const override { return kPlain; }
  void CalcWorldTransform() override;
  void TranslateLocal(const Vector3<double>& v) override;
  void TranslateLocalCurve(const Vector3<double>& v) override;
  void Translate(const Vector3<double>& v) override;
  void TranslateCurve(const Vector3<double>& v) override;
  void Rotate(const Vector3<double>& hpr) override;
  bool Scale(const Vector4<double>& v) override;
  void ResetTransform(const int& unused) override;
  // Turns a world node toward (longitude, latitude, distance); a relative
  // node stays as it is.
  void LookAt(const Vector3<double>& target);
};

class InstanceNode : public SceneNode {
 public:
  enum InstanceFlags : uint8_t { kOwnsTexture = 1 };

  double m_near_scale = 1.0;
  uint8_t m_object_kind;  // ISceneObject::TYPE
  uint32_t m_index;       // position in the graph's list of that kind
  ISceneGraph::CULL_MODE m_cull_mode = ISceneGraph::kCullBack;
  uint8_t m_instance_flags = 0;

  InstanceNode(bool relative, uint8_t kind, uint32_t index)
      : SceneNode(relative), m_object_kind(kind), m_index(index) {}
  Kind GetKind() const override { return kInstance; }
  void Update() override;
};

class Object3DNode : public SceneNode {
 public:
  IObject3D* m_object;  // owned: one reference, given back on destruction

  Object3DNode(bool relative, IObject3D* object) : SceneNode(relative), m_object(object) {}
  ~Object3DNode() override;
  Kind GetKind() const override { return kObject3D; }
};

class VehicleNode : public SceneNode {
 public:
  HSPredictorRinged m_longitude;
  HSPredictor m_latitude;
  HSPredictor m_distance;
  HSPredictorRinged m_heading, m_pitch, m_roll;

  explicit VehicleNode(bool relative);
  Kind GetKind() const override { return kVehicle; }
  // The pose predicted for time t (seconds), keeping the node's scale.
  void SetFromPrediction(double t);
};
