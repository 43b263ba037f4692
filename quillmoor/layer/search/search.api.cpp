/*
 * Lets scripts set up a feature search and read its hits. "create" makes the record, the setters
 * turn degrees and metres into the radians it works in, a layer search fills it through search(),
 * and getResults copies each hit into an object that converts back when asked. Before "create" the
 * setters do nothing yet report success, and getResults gives an empty array. Limit and unique
 * mode belong before the search, since a changed limit empties the list.
 */
#include "quillmoor/layer/search/search.api.h"

#include <cmath>

#include "framework/core/api/builtins.h"
#include "framework/core/api/registry.h"
#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"
#include "framework/generic/math/range.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/search/data.search.h"

using VectorLayer::DataSearch;

unsigned qmFeatureSearch::classTag = 0;
unsigned qmSearchResult::classTag = 0;

namespace {

// Metres to radians: the double nearest 1 / 6372795.
constexpr double kRadiansPerMetre = 1.0 / earth::kMetersPerUnit;

// A feature made by a script: no layer, only a rank and a label.
qmClass* Feature_alloc() { return mem::pool_new<VectorLayer::Feature>(); }
qmClass* FeatureSearch_alloc() { return mem::pool_new<qmFeatureSearch>(); }
qmClass* SearchResult_alloc() { return mem::pool_new<qmSearchResult>(); }

// Longitude goes to x and latitude to y; the other two components stay 0.
bool SetDegrees(qmAPIContext* ctx, const Vector2<double>& radians) {
  return ctx->setObjectResult(
      mem::pool_new<qmVector>(radians.x * earth::kDegreesPerRadian, radians.y * earth::kDegreesPerRadian, 0.0, 0.0),
      true);
}

}  // namespace

// ---- qmFeatureSearch ----

qmFeatureSearch::~qmFeatureSearch() { delete m_search; }

bool qmFeatureSearch::create(qmAPIContext*) {
  // The old record goes with its results' references.
  delete m_search;
  // Calling it again resets every setting. A new record has limit 0, which keeps nothing, hence
  // the 1 set next; its radius is 0 until setRadius or setRectangle is called.
  m_search = new DataSearch();
  m_search->setsize(1);
  return true;
}

// Location, flags, limit and radius stay. The radius stays as a full list narrowed it, so set it
// again before searching afresh.
bool qmFeatureSearch::clear(qmAPIContext*) {
  if (m_search) m_search->clear();
  return true;
}

// Only the lowest bit of `on` counts: 1 and 3 switch the flag on, 0 and 2 off. The other flags are
// kept.
void qmFeatureSearch::SetFlag(unsigned bit, unsigned on) {
  if (!m_search) return;
  m_search->flags = uint8_t((m_search->flags & ~bit) | ((on & 1u) ? bit : 0u));
}

bool qmFeatureSearch::setSearchVisible(qmAPIContext*, unsigned on) {
  SetFlag(DataSearch::kVisible, on);
  return true;
}

bool qmFeatureSearch::setSearchLoaded(qmAPIContext*, unsigned on) {
  SetFlag(DataSearch::kLoaded, on);
  return true;
}

bool qmFeatureSearch::setSearchRoot(qmAPIContext*, unsigned on) {
  SetFlag(DataSearch::kRoot, on);
  return true;
}

// Works on later insertions and does not thin the present results. DataSearch::insert relies on
// one result per feature, so switch it on while the list is empty.
bool qmFeatureSearch::setUnique(qmAPIContext*, unsigned on) {
  SetFlag(DataSearch::kUnique, on);
  return true;
}

bool qmFeatureSearch::setLocation(qmAPIContext*, double longitude, double latitude) {
  // A longitude of 190 becomes -170. Results already in the list keep the distances measured from
  // the old location.
  if (!m_search) return true;
  // Both wrap, the latitude too (95 becomes -85).
  m_search->location = Vector2<double>(ring<double>(-180.0, 180.0)(longitude) * earth::kRadiansPerDegree,
                                       ring<double>(-90.0, 90.0)(latitude) * earth::kRadiansPerDegree);
  return true;
}

bool qmFeatureSearch::setRadius(qmAPIContext*, double metres) {
  if (!m_search) return true;
  const double r = metres * kRadiansPerMetre;
  // Kept squared so that searches compare without a square root: 6372.795 m is 0.001 radians,
  // stored as 0.000001.
  m_search->max_distance = r * r;
  m_search->flags &= uint8_t(~DataSearch::kRectangle);
  return true;
}

bool qmFeatureSearch::setRectangle(qmAPIContext*, double width, double height) {
  if (!m_search) return true;
  m_search->half_width = width * 0.5 * kRadiansPerMetre;
  m_search->half_height = height * 0.5 * kRadiansPerMetre;
  // The radius becomes half the diagonal, the smallest circle round the rectangle: 6 by 8 metres
  // gives halves of 3 and 4 and a radius of 5.
  m_search->max_distance = m_search->half_width * m_search->half_width + m_search->half_height * m_search->half_height;
  m_search->flags |= DataSearch::kRectangle;
  return true;
}

bool qmFeatureSearch::setLimit(qmAPIContext*, unsigned limit) {
  if (!m_search) return true;
  // Cut down before setsize: 100000 becomes 65536. A limit of 0 is allowed and keeps no result.
  if (limit > DataSearch::kMaxLimit) {
    debug::LogWarning("layer", "qmFeatureSearch.setLimit: %u is more than %u results; keeping %u\n", limit,
                      DataSearch::kMaxLimit, DataSearch::kMaxLimit);
    limit = DataSearch::kMaxLimit;
  }
  m_search->setsize(limit);
  return true;
}

// Copies the hits nearest first and leaves the record as it was, so a second call builds new
// objects for the same hits.
bool qmFeatureSearch::getResults(qmAPIContext* ctx) {
  qmArray* array = mem::pool_new<qmArray>();
  if (m_search) {
    for (const VectorLayer::SearchResult& r : m_search->results) {
      qmSearchResult* item = static_cast<qmSearchResult*>(qmAPIinstantiateClass(qmSearchResult::classTag));
      // The array then holds just the hits copied so far.
      if (!item) break;
      item->vertex = r.vertex;
      item->point = r.point;
      // This is the location at the time of this call, so moving it after the search would no
      // longer match the distances.
      item->search_point = m_search->location;
      item->distance = r.distance;
      item->feature = r.feature;
      if (r.feature) {
        // The item's own reference, given back by its destructor, lets the feature outlive the
        // record's list. The layer pointer is stored without one.
        r.feature->inc_ref();
        item->layer = r.feature->GetLayer();
      }
      item->retain();  // the array's
      array->items.push_back(item);
    }
  }
  return ctx->setObjectResult(array, true);
}

// A new script method needs its line here besides the declaration; SetFlag and search() are for
// C++ callers.
void qmFeatureSearch::InitializeClass() {
  QM_METHOD(qmFeatureSearch, create, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, clear, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setSearchVisible, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setSearchLoaded, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setSearchRoot, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setLocation, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setRadius, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setRectangle, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setLimit, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, setUnique, qmReturnNone, nullptr, "");
  QM_METHOD(qmFeatureSearch, getResults, qmReturnNone, nullptr, "");
}

// ---- qmSearchResult ----

qmSearchResult::~qmSearchResult() {
  if (feature) feature->dec_ref();
}

// Counts within the node's vertices, not from the feature's start. For a line it is the segment's
// end vertex, for a polygon 0.
bool qmSearchResult::getVertexIndex(qmAPIContext* ctx) { return ctx->setIntegerResult(vertex); }

// For a polygon hit this equals the search location.
bool qmSearchResult::getNearestPoint(qmAPIContext* ctx) { return SetDegrees(ctx, point); }

bool qmSearchResult::getSearchPoint(qmAPIContext* ctx) { return SetDegrees(ctx, search_point); }

bool qmSearchResult::getDistance(qmAPIContext* ctx) {
  // The root comes first because the stored value is squared: 0.000001 gives 0.001 radians, or
  // 6372.795 m.
  return ctx->setFloatingResult(std::sqrt(distance) * earth::kMetersPerUnit);
}

bool qmSearchResult::getFeature(qmAPIContext* ctx) {
  // The autorelease takes a reference of its own: the result's stays.
  if (!feature) return true;
  return ctx->setObjectResult(feature, true);
}

bool qmSearchResult::getLayer(qmAPIContext* ctx) {
  qmDataLayer* object = static_cast<qmDataLayer*>(qmAPIinstantiateClass(qmDataLayer::classTag));
  if (!object) return ctx->setError("qmDataLayer is not registered");
  // Null when the hit has no feature or the feature no layer; the script still receives an object.
  object->m_layer = layer;
  return ctx->setObjectResult(object, true);
}

void qmSearchResult::InitializeClass() {
  QM_METHOD(qmSearchResult, getVertexIndex, qmReturnNone, nullptr, "");
  QM_METHOD(qmSearchResult, getNearestPoint, qmReturnNone, nullptr, "");
  QM_METHOD(qmSearchResult, getSearchPoint, qmReturnNone, nullptr, "");
  QM_METHOD(qmSearchResult, getDistance, qmReturnNone, nullptr, "");
  QM_METHOD(qmSearchResult, getFeature, qmReturnNone, nullptr, "");
  QM_METHOD(qmSearchResult, getLayer, qmReturnNone, nullptr, "");
}

// Must run before a script asks for results, because getResults creates its items through the
// class tag.
void search_api_init() {
  qmRegisterClass<qmSearchResult>("qmSearchResult", &SearchResult_alloc);
  qmRegisterClass<qmFeatureSearch>("qmFeatureSearch", &FeatureSearch_alloc);
  qmRegisterClass<VectorLayer::Feature>("qmFeature", &Feature_alloc);
}
