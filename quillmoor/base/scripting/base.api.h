#pragma once
// The globe data model's scripting classes: qmBase (geodesy in degrees and
// metres), qmAutoElevation (a ground-elevation probe that follows the terrain
// as finer tiles arrive) and qmNMEA (NMEA logs into tracks).
#include <functional>

#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/generic/math/aabr.h"

namespace base {
class ENode;
}

class qmBase : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmBase() : qmClass(classTag) {}

  // The straight-line (chord) distance in metres.
  bool computeDistance(qmAPIContext* ctx, double lon1, double lat1, double alt1, double lon2, double lat2,
                       double alt2);
  // An approximate heading on the longitude/latitude plane, degrees in
  // [0, 360) from north toward east; 0 for one point given twice.
  bool computeHeading(qmAPIContext* ctx, double lon1, double lat1, double lon2, double lat2);
  bool computeHeadingPitchDistance(qmAPIContext* ctx, qmClass* position, qmClass* orientation, qmClass* target);
  bool computeArcPoint(qmAPIContext* ctx, double lon1, double lat1, double lon2, double lat2, double max_angle);
  bool computeRotatedPoint(qmAPIContext* ctx, qmClass* a, qmClass* b, qmClass* c);
  bool simplifyMeters(qmAPIContext* ctx, qmClass* vertex_array, double max_error);
};

class qmAutoElevation : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmAutoElevation() : qmClass(classTag) {}
  ~qmAutoElevation() override;

  bool getPosition(qmAPIContext* ctx);
  // Takes a retained reference (the old one is released).
  void setCallback(qmCallback* callback);
  // A tile of `depth` over `region` (radians) has its elevation: the probe
  // takes its ground from it (through `elevation(lon, lat)`, earth radii)
  // when the tile is deeper than the last one and contains the point. True
  // when it did.
  bool Update(int depth, const AABR<double>& region, const std::function<double(double, double)>& elevation);
  // The same for a terrain node whose elevation tile has completed.
  bool Update(const base::ENode* node);

  double longitude = 0.0;  // radians
  double latitude = 0.0;
  double radius = 1.0;     // earth radii
  int level = -1;          // depth of the tile the radius came from

 private:
  qmCallback* m_callback = nullptr;
};

class qmNMEA : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmNMEA() : qmClass(classTag) {}

  // A qmVertexArray of the log's good GPGGA fixes (radians).
  bool parse(qmAPIContext* ctx, const char* path);
};

// Registers qmBase, qmAutoElevation and qmNMEA, in that order.
void base_api_init();
