/*
 * Gives scripts their C++ entry points into the scene graph: one class for the graph itself, and a
 * node handle class that four more specific handles extend. Script methods take the calling
 * context first, then the script's arguments, and return a bool; what the script gets back is
 * declared separately at registration as nothing, an integer, a float or an object. NodeOr turns a
 * handle's id into a node, or into an error on the context. Each class has its own static
 * classTag, which scenegraph_api_init must fill before objects are built, because the constructors
 * hand that tag to qmClass.
 */
#pragma once
// The scene graph's scriptable classes: the graph as a whole, and handles on
// its nodes (plain nodes, vehicles, models, meshes, cameras). A handle holds
// only a node id; it neither owns nor keeps its node alive, and several
// handles may carry one id. Every method runs on the main thread under the
// API lock. Node objects handed out as results are new, autoreleased objects
// owned by the object model; the caller retains one to keep it.
#include <cstdint>

#include "framework/core/api/context.h"
#include "framework/core/api/registry.h"

// A forward declaration is enough because this header only uses the type as a pointer result; code
// that calls into the node needs the full definition.
class ISceneNode;

class qmScenegraph : public qmClass {
 public:
  // Zero until scenegraph_api_init stores the id from registerClass. For this class the value is
  // also the flag that registration has already run, so nothing else should assign it.
  static unsigned classTag;
  // Reads classTag to know which class the methods go to, so it must run after the tag is
  // assigned.
  static void InitializeClass();
  qmScenegraph() : qmClass(classTag) {}

  bool setRenderBoundingBoxes(qmAPIContext* ctx, unsigned enable);
  bool getRootNode(qmAPIContext* ctx);
  bool getCurrentCamera(qmAPIContext* ctx);
  // No result is declared for this call; the object it found is fetched afterwards through
  // getLastPicked.
  bool pick(qmAPIContext* ctx, double x, double y, unsigned callback, unsigned user);
  bool getLastPicked(qmAPIContext* ctx);
  bool getTextureFontWidth(qmAPIContext* ctx, const char* font, const char* text);
  bool getTextureFontHeight(qmAPIContext* ctx, const char* font, const char* text);
  bool setGlobalAmbient(qmAPIContext* ctx, double red, double green, double blue);
  bool setGlobalDiffuse(qmAPIContext* ctx, double red, double green, double blue);
  bool setGlobalSpecular(qmAPIContext* ctx, double red, double green, double blue);
  bool concatHPR(qmAPIContext* ctx, qmClass* imu_lla, qmClass* imu_hpr, qmClass* arm_xyz, qmClass* arm_hpr,
                 qmClass* eye_xyz, qmClass* eye_hpr, qmClass* out_lla, qmClass* out_hpr);
};

// Derived handles declare only what they add. In C++ they inherit m_id and NodeOr from here, while
// scripts see these methods on them because registration passes this class to registerBaseMethods.
class qmScenegraphNode : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  // The default argument is evaluated at each call, so a plain handle built after registration
  // gets the current tag. Derived classes pass their own tag instead, and explicit stops a bare
  // number from converting into a handle.
  explicit qmScenegraphNode(unsigned cls = classTag) : qmClass(cls) {}

  int32_t m_id = -1;  // no node until a method hands the handle out

  bool enable(qmAPIContext* ctx);
  bool disable(qmAPIContext* ctx);
  bool constrain(qmAPIContext* ctx, unsigned on);
  bool setCullMode(qmAPIContext* ctx, const char* mode);
  bool setNodeTests(qmAPIContext* ctx, unsigned cam, unsigned size, unsigned earth, unsigned nearplane);
  bool scaleNearPlane(qmAPIContext* ctx, double scale);
  bool isValid(qmAPIContext* ctx);
  bool isVisible(qmAPIContext* ctx);
  bool isEnabled(qmAPIContext* ctx);
  bool getNodeID(qmAPIContext* ctx);
  bool dumpNode(qmAPIContext* ctx, unsigned matrix);
  bool getWorldInfo(qmAPIContext* ctx);
  bool setWorldInfo(qmAPIContext* ctx, qmClass* info);
  bool getWorldPosition(qmAPIContext* ctx);
  bool getWorldOrientation(qmAPIContext* ctx);
  bool setWorldPosition(qmAPIContext* ctx, double longitude, double latitude, double altitude);
  bool setWorldOrientation(qmAPIContext* ctx, double heading, double pitch, double roll);
  bool getBoundingBoxSize(qmAPIContext* ctx);
  bool resetTransform(qmAPIContext* ctx);
  bool translate(qmAPIContext* ctx, double x, double y, double z);
  bool translateCurve(qmAPIContext* ctx, double x, double y, double z);
  bool translateUnits(qmAPIContext* ctx, double x, double y, double z);
  bool translateLocal(qmAPIContext* ctx, double x, double y, double z);
  bool translateLocalUnits(qmAPIContext* ctx, double x, double y, double z);
  bool translateLocalCurve(qmAPIContext* ctx, double x, double y, double z);
  bool rotateHPR(qmAPIContext* ctx, double heading, double pitch, double roll);
  bool scale(qmAPIContext* ctx, double x, double y, double z);
  bool scaleToWorld(qmAPIContext* ctx, const char* unit);
  bool nodeLookAt(qmAPIContext* ctx, double longitude, double latitude, double altitude);
  bool createNode(qmAPIContext* ctx, unsigned relative);
  bool createVehicle(qmAPIContext* ctx, unsigned relative);
  bool createObject3d(qmAPIContext* ctx, const char* file, unsigned relative);
  bool createMesh(qmAPIContext* ctx, unsigned relative);
  bool createCamera(qmAPIContext* ctx, unsigned relative);
  bool getNode(qmAPIContext* ctx);
  bool removeNode(qmAPIContext* ctx);
  bool abandonParentNode(qmAPIContext* ctx);
  bool adoptChildNode(qmAPIContext* ctx, qmClass* node);

 protected:
  // The node this handle names, or null after setting `message` as the error
  // (ids past the table and empty slots included).
  ISceneNode* NodeOr(qmAPIContext* ctx, const char* message);
};

// Each setter supplies one quantity with its own time, so a full pose for one moment takes six
// calls; predictState then needs only the time wanted.
class qmVehicle : public qmScenegraphNode {
 public:
  // Hides the base class's classTag. Without a separate variable, storing the vehicle's id would
  // overwrite the plain node's id.
  static unsigned classTag;
  static void InitializeClass();
  // The unqualified name finds this class's tag, not the base's. Leaving the argument out would
  // fall back to the base default and label the object as a plain node.
  qmVehicle() : qmScenegraphNode(classTag) {}

  bool setLongitudeState(qmAPIContext* ctx, double value, double time);
  bool setLatitudeState(qmAPIContext* ctx, double value, double time);
  bool setAltitudeState(qmAPIContext* ctx, double value, double time);
  bool setHeadingState(qmAPIContext* ctx, double value, double time);
  bool setPitchState(qmAPIContext* ctx, double value, double time);
  bool setRollState(qmAPIContext* ctx, double value, double time);
  bool predictState(qmAPIContext* ctx, double time);
  bool resetStates(qmAPIContext* ctx);
};

class qmObject3d : public qmScenegraphNode {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmObject3d() : qmScenegraphNode(classTag) {}

  bool setTexture(qmAPIContext* ctx, const char* file);
  bool setTextureAsFont(qmAPIContext* ctx, const char* font, const char* text, qmClass* color, qmClass* shadow);
  bool setTextureWrapMode(qmAPIContext* ctx, const char* mode);
  bool resetUVs(qmAPIContext* ctx);
  bool translateUVs(qmAPIContext* ctx, double x, double y);
  bool rotateUVs(qmAPIContext* ctx, double x, double y, double z);
  bool scaleUVs(qmAPIContext* ctx, double x, double y);
  bool setDiffuse(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setAmbient(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setEmission(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setSpecular(qmAPIContext* ctx, double r, double g, double b, double a, double shininess);
  bool setOpacity(qmAPIContext* ctx, double opacity);
};

class qmMesh : public qmScenegraphNode {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmMesh() : qmScenegraphNode(classTag) {}

  bool setColor(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setType(qmAPIContext* ctx, const char* type);
  bool setPointSize(qmAPIContext* ctx, double size);
  bool setLineWidth(qmAPIContext* ctx, double width);
  bool addVertex(qmAPIContext* ctx, double x, double y, double z);
  bool addVertexMeters(qmAPIContext* ctx, double x, double y, double z);
  bool addVertexPolar(qmAPIContext* ctx, double longitude, double latitude, double altitude);
  bool clear(qmAPIContext* ctx);
  bool setAsFrustum(qmAPIContext* ctx, double fov, double aspect, double near_plane, double far_plane);
  // An elevation of -1 asks for ground level, and those heights can arrive after the call returns;
  // isWaiting tells whether they are still outstanding.
  bool convertFromShape(qmAPIContext* ctx, qmClass* shape, unsigned index, double elevation);
  bool convertToShape(qmAPIContext* ctx, qmClass* shape);
  bool isWaiting(qmAPIContext* ctx);
};

class qmCamera : public qmScenegraphNode {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmCamera() : qmScenegraphNode(classTag) {}

  bool use(qmAPIContext* ctx);
  bool useForVisibility(qmAPIContext* ctx);
  bool isActive(qmAPIContext* ctx);
  bool setManualAspect(qmAPIContext* ctx, unsigned manual);
  // Takes effect only in manual mode, so it goes together with setManualAspect.
  bool setAspectRatio(qmAPIContext* ctx, double aspect);
  bool setOffset(qmAPIContext* ctx, double x, double y);
  bool setFieldOfView(qmAPIContext* ctx, double fov);
  bool getManualAspect(qmAPIContext* ctx);
  bool getAspectRatio(qmAPIContext* ctx);
  bool getFieldOfView(qmAPIContext* ctx);
  bool getOffsetX(qmAPIContext* ctx);
  bool getOffsetY(qmAPIContext* ctx);
  bool getNearPlane(qmAPIContext* ctx);
};

// Registers the six classes once, in the order scripts see them; called from
// the component's start.
void scenegraph_api_init();
