#pragma once
// The layer classes for scripts and the shell: "qmDataLayer" with the
// methods every layer has, and "qmPointLayer", "qmLineLayer" and
// "qmAreaLayer", which create a layer of their kind in the layer manager,
// switch it on and off and search it. An object refers to a layer the
// manager owns; destroying the object leaves the layer. Scripts pass
// degrees and metres; inside they become radians and earth radii. Main
// thread, under the object-model lock. Objects handed to a script are new
// ones or stored ones; either way the call's autorelease takes its own
// reference, so a stored one outlives its list until the pool drains.
#include "framework/core/api/context.h"

namespace VectorLayer {
class Layer;
class LayerContainer;
}  // namespace VectorLayer

class qmDataLayer : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  explicit qmDataLayer(unsigned class_id = classTag) : qmClass(class_id) {}

  // Identity, data set and settings.
  bool setUUID(qmAPIContext* ctx, qmClass* uuid);
  bool getUUID(qmAPIContext* ctx);
  bool setURL(qmAPIContext* ctx, const char* url);
  bool getURL(qmAPIContext* ctx);
  bool setGID(qmAPIContext* ctx, unsigned gid);
  bool getGID(qmAPIContext* ctx);
  bool setTesselationFactor(qmAPIContext* ctx, double factor);
  bool getTesselationFactor(qmAPIContext* ctx);
  bool getType(qmAPIContext* ctx);
  bool getRegion(qmAPIContext* ctx);
  bool invalidate(qmAPIContext* ctx);
  // Columns.
  bool getColumnCount(qmAPIContext* ctx);
  bool isColumnGlobal(qmAPIContext* ctx, unsigned index);
  bool getColumnType(qmAPIContext* ctx, unsigned index);
  bool getColumnKey(qmAPIContext* ctx, unsigned index);
  bool getColumnValue(qmAPIContext* ctx, unsigned index);
  bool getColumnExtra(qmAPIContext* ctx, unsigned index);
  bool getColumnIndex(qmAPIContext* ctx, const char* key);
  // Features by id.
  bool addFeature(qmAPIContext* ctx, qmClass* uuid);
  bool getFeature(qmAPIContext* ctx, qmClass* uuid);
  bool addFeatureRef(qmAPIContext* ctx, qmClass* uuid);
  // Vertex editing on the root node ("geometry" is a span).
  bool changeVertex(qmAPIContext* ctx, unsigned geometry, unsigned vertex, double longitude, double latitude);
  bool insertVertex(qmAPIContext* ctx, unsigned geometry, unsigned position, double longitude, double latitude);
  bool insertVertices(qmAPIContext* ctx, unsigned geometry, unsigned position, qmClass* vertices);
  bool removeVertex(qmAPIContext* ctx, unsigned geometry, unsigned vertex);
  bool removeVertices(qmAPIContext* ctx, unsigned geometry, unsigned first, unsigned count);
  bool getVertex(qmAPIContext* ctx, unsigned geometry, unsigned vertex);
  bool getVertices(qmAPIContext* ctx, unsigned geometry);
  bool getVertexCount(qmAPIContext* ctx, unsigned geometry);
  bool clearVertices(qmAPIContext* ctx, unsigned geometry);
  bool simplifyGeometry(qmAPIContext* ctx, unsigned geometry, double metres);
  // Filters: the four node-filter rows and the three lists.
  bool setFilterTile(qmAPIContext* ctx, unsigned row, unsigned column, qmClass* filter);
  bool setFilterFeature(qmAPIContext* ctx, unsigned index, qmClass* filter);
  bool setFilterLabel(qmAPIContext* ctx, unsigned index, qmClass* filter);
  bool setFilterAnimator(qmAPIContext* ctx, unsigned index, qmClass* filter);
  bool getFilterTile(qmAPIContext* ctx, unsigned row, unsigned column);
  bool getFilterFeature(qmAPIContext* ctx, unsigned index);
  bool getFilterLabel(qmAPIContext* ctx, unsigned index);
  bool getFilterAnimator(qmAPIContext* ctx, unsigned index);
  bool clearFilterTile(qmAPIContext* ctx, unsigned row);
  bool clearFilterFeature(qmAPIContext* ctx, unsigned ignored);
  bool clearFilterLabel(qmAPIContext* ctx, unsigned ignored);
  bool clearFilterAnimator(qmAPIContext* ctx, unsigned ignored);

  VectorLayer::Layer* m_layer = nullptr;  // the manager's

 protected:
  // The layer, or null with "Layer has not been initialized." set; `ready`
  // also asks the layer's load step to report it ready.
  VectorLayer::Layer* Bound(qmAPIContext* ctx, bool ready = false);
  // A new layer in the container (fails without a layer manager).
  bool CreateIn(qmAPIContext* ctx, VectorLayer::LayerContainer& (*container)());
  bool Enable(qmAPIContext* ctx, VectorLayer::LayerContainer& container, unsigned on);
};

class qmPointLayer : public qmDataLayer {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmPointLayer() : qmDataLayer(classTag) {}

  bool create(qmAPIContext* ctx);
  bool setLabelLimit(qmAPIContext* ctx, unsigned group, unsigned limit);
  bool setEnabled(qmAPIContext* ctx, unsigned on);
  bool findNearest(qmAPIContext* ctx, qmClass* search);
  bool findNearestVisible(qmAPIContext* ctx, qmClass* search);
};

class qmLineLayer : public qmDataLayer {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmLineLayer() : qmDataLayer(classTag) {}

  bool create(qmAPIContext* ctx);
  bool setEnabled(qmAPIContext* ctx, unsigned on);
  bool findNearestVisible(qmAPIContext* ctx, qmClass* search);
  bool findNearest(qmAPIContext* ctx, qmClass* search);
};

class qmAreaLayer : public qmDataLayer {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmAreaLayer() : qmDataLayer(classTag) {}

  bool create(qmAPIContext* ctx);
  bool setEnabled(qmAPIContext* ctx, unsigned on);
  bool findInsideVisible(qmAPIContext* ctx, qmClass* search);
  bool findInside(qmAPIContext* ctx, qmClass* search);
  bool findAllVisible(qmAPIContext* ctx, qmClass* search);
};

// Registers "qmDataLayer", then "qmPointLayer", "qmLineLayer" and
// "qmAreaLayer", each with the base methods first (component start-up, main
// thread).
void layer_api_init();
