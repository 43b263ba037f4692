#pragma once
// The globe client's scriptable classes: qmFLIR (a pan/tilt tracker),
// qmQuillmoor (the client object), qmPlanet (the planet), qmView (the view
// controller; its methods come with the compass) and qmProjector (the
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

class qmView : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass() {}
  qmView() : qmClass(classTag) {}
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
