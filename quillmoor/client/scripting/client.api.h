#pragma once
// The globe client's scriptable classes: qmFLIR (a pan/tilt tracker),
// qmQuillmoor (the client object), qmPlanet (the planet), qmView (screen and
// globe conversions, camera placements, the point labeler's hit tests and
// the compass's heading) and qmProjector (the
// planet's projector overlay). Methods take degrees and metres and report
// through the call context. Main thread, under the API lock; the objects
// belong to the object model (retain/release).
#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "quillmoor/base/tracking/flir.h"

class Planet;

class qmFLIR : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmFLIR() : qmClass(classTag) {}

  bool init(qmAPIContext* ctx);
  bool setState(qmAPIContext* ctx, double pan, double tilt, double time);
  bool getState(qmAPIContext* ctx, double time);

  base::FLIR m_flir;
};

class qmQuillmoor : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmQuillmoor() : qmClass(classTag) {}

  bool getPlanet(qmAPIContext* ctx);
  bool convertUnits(qmAPIContext* ctx, double value, const char* from, const char* to);
};

class qmPlanet : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmPlanet() : qmClass(classTag) {}

  bool highlightNode(qmAPIContext* ctx, double id);
  bool setSubdivisionMultiplier(qmAPIContext* ctx, double multiplier);
  bool setPlanetColor(qmAPIContext* ctx, double r1, double g1, double b1, double a1, double r2, double g2, double b2,
                      double a2);
  bool setCloudColor(qmAPIContext* ctx, double r, double g, double b, double a);
  bool setSunPosition(qmAPIContext* ctx, double longitude, double latitude);
  bool setFog(qmAPIContext* ctx, unsigned on);
  bool setRenderMode(qmAPIContext* ctx, double mode);
  bool setPolygonRenderMode(qmAPIContext* ctx, double mode);
  bool setDebugRenderMode(qmAPIContext* ctx, unsigned mode, unsigned on);
  bool getGroundElevation(qmAPIContext* ctx, double longitude, double latitude);
  bool getGroundElevationAccurateAsync(qmAPIContext* ctx, double longitude, double latitude, unsigned callback,
                                       unsigned user);
  bool computeTargetPrecise(qmAPIContext* ctx, double x, double y);
  bool computeTarget(qmAPIContext* ctx, qmClass* position, qmClass* orientation, unsigned steps, double precision);
  bool computeTarget2(qmAPIContext* ctx, double x, double y, unsigned steps, double precision);
  bool computeIntersectionOrTangentCoord(qmAPIContext* ctx, double x, double y);
  bool getNodeRegion(qmAPIContext* ctx, double id);
  bool setActiveStackFadingFactor(qmAPIContext* ctx, double factor);
  bool createAutoElevationObject(qmAPIContext* ctx, double longitude, double latitude, unsigned callback,
                                 unsigned user);

  // The planet at the time of getPlanet; used only while it is still the
  // active one.
  Planet* m_planet = nullptr;

 private:
  // The planet while it is still the active one, else null with the error set.
  Planet* Live(qmAPIContext* ctx, const char* message = "Internal planet reference is null");
};

// Holds nothing: every method acts on the process-wide client object, the
// active planet's point labeler or the compass controller, or only computes.
// A call while the one it needs is missing fails with a message.
class qmView : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmView() : qmClass(classTag) {}

  bool setLabelerPointer(qmAPIContext* ctx, unsigned x, unsigned y);
  bool getLabel(qmAPIContext* ctx, qmClass* search, unsigned x, unsigned y);
  bool findNearestPoint(qmAPIContext* ctx, qmClass* search);
  bool worldToScreen(qmAPIContext* ctx, double longitude, double latitude, double altitude);
  bool worldToScreen2(qmAPIContext* ctx, double longitude, double latitude, double altitude);
  bool screenToWorldAsync(qmAPIContext* ctx, unsigned x, unsigned y, unsigned callback, unsigned user);
  bool screenToSphere(qmAPIContext* ctx, unsigned x, unsigned y, double altitude);
  bool computeNewCameraPosition(qmAPIContext* ctx, double a1, double a2, double a3, double a4, double a5, double a6,
                                double a7, double a8, double a9, double a10, double a11, double a12, double a13,
                                double a14, double a15);
  bool getCoordAndHeadingBetweenTwoPoints(qmAPIContext* ctx, double longitude1, double latitude1, double longitude2,
                                          double latitude2);
  bool computePitch(qmAPIContext* ctx, double longitude1, double latitude1, double altitude1, double longitude2,
                    double latitude2, double altitude2);
  bool computeMomentum(qmAPIContext* ctx, double longitude1, double latitude1, double c1, double longitude2,
                       double latitude2, double c2);
  bool rotatedCamera(qmAPIContext* ctx, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                     double a8, double a9);
  bool processCompassEvent(qmAPIContext* ctx, const char* name, unsigned a, unsigned b, unsigned c);
  bool getCompassNewHeading(qmAPIContext* ctx);
  bool setDesiredHeading(qmAPIContext* ctx, double heading);
  bool getDesiredHeading(qmAPIContext* ctx);
  bool acquireHeadingChangeAnimationTarget(qmAPIContext* ctx);
};

class qmProjector : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmProjector() : qmClass(classTag) {}

  bool enable(qmAPIContext* ctx);
  bool disable(qmAPIContext* ctx);
  bool setOverlay(qmAPIContext* ctx, unsigned on);
  bool setOverlayRegion(qmAPIContext* ctx, unsigned x0, unsigned y0, unsigned x1, unsigned y1);
  bool setSource(qmAPIContext* ctx, const char* name);
  bool setBlendingFactor(qmAPIContext* ctx, double factor);
};

// Registers qmFLIR, qmQuillmoor, qmPlanet, qmView and qmProjector, in that
// order (the client's start-up runs it last).
void quillmoor_api_init();
