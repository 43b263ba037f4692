#pragma once
// The layers' search classes for scripts: "qmFeatureSearch" wraps a search
// record that the layer classes' search methods and the view's label queries
// fill; "qmSearchResult" is a copy of one hit with a feature reference of its
// own. Main thread, under the object-model lock.
#include "framework/core/api/context.h"
#include "framework/generic/math/vector.h"

class IFeature;

namespace VectorLayer {
class DataSearch;
class Layer;
}  // namespace VectorLayer

class qmFeatureSearch : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmFeatureSearch() : qmClass(classTag) {}
  // Frees the record and with it its results' feature references.
  ~qmFeatureSearch() override;

  // Null until the script calls "create".
  VectorLayer::DataSearch* search() const { return m_search; }

  bool create(qmAPIContext* ctx);
  bool clear(qmAPIContext* ctx);
  bool setSearchVisible(qmAPIContext* ctx, unsigned on);
  bool setSearchLoaded(qmAPIContext* ctx, unsigned on);
  bool setSearchRoot(qmAPIContext* ctx, unsigned on);
  bool setLocation(qmAPIContext* ctx, double longitude, double latitude);
  bool setRadius(qmAPIContext* ctx, double metres);
  bool setRectangle(qmAPIContext* ctx, double width, double height);
  bool setLimit(qmAPIContext* ctx, unsigned limit);
  bool setUnique(qmAPIContext* ctx, unsigned on);
  bool getResults(qmAPIContext* ctx);

 private:
  void SetFlag(unsigned bit, unsigned on);
  VectorLayer::DataSearch* m_search = nullptr;  // owned
};

class qmSearchResult : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmSearchResult() : qmClass(classTag) {}
  ~qmSearchResult() override;

  bool getVertexIndex(qmAPIContext* ctx);
  bool getNearestPoint(qmAPIContext* ctx);
  bool getSearchPoint(qmAPIContext* ctx);
  bool getDistance(qmAPIContext* ctx);
  bool getFeature(qmAPIContext* ctx);
  bool getLayer(qmAPIContext* ctx);

  unsigned vertex = 0;
  Vector2<double> point{0, 0};         // radians
  Vector2<double> search_point{0, 0};  // radians
  double distance = 0;                 // squared, radians²
  IFeature* feature = nullptr;         // one reference held
  VectorLayer::Layer* layer = nullptr;  // the feature's, when it has one
};

// Registers "qmSearchResult", "qmFeatureSearch", then "qmFeature" (called by
// the component's start-up, main thread).
void search_api_init();
