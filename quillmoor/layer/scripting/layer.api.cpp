/*
 * Script-facing methods that read and edit one map layer: its identity, settings, columns,
 * features, root-node vertices and filter lists. A call first goes through Bound, which yields the
 * layer or sets the error, then converts its arguments, forwards to the layer or its root node and
 * converts the answer back. Identity, column and filter calls need only a layer, while feature
 * references and vertex calls also need a successful Init and a root node. The state shared by all
 * methods is the m_layer pointer, so a subclass's create has to run first. Registration at the end
 * must come before scripts use these classes, because objects are recognised by class tag.
 */
#include "quillmoor/layer/scripting/layer.api.h"

#include <cmath>
#include <cstring>

#include "framework/core/api/builtins.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/util/uuid.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/base/scripting/vertex.array.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/scripting/filter.lists.h"
#include "quillmoor/layer/vector.layer.h"

using VectorLayer::Layer;

// Zero means the class has no tag yet. The constructor's default argument reads this variable each
// time an object is built, so an object made while it is still zero keeps class id 0.
unsigned qmDataLayer::classTag = 0;

namespace {

// One text covers three cases: no layer was created, Init did not report it ready, or it has no
// root node. A script cannot tell them apart by the message.
const char kNoLayer[] = "Layer has not been initialized.";
const char kNotUUID[] = "Parameter must be of type qmUUID";

// Scripts speak degrees and the layer keeps radians, so each coordinate passes through one of
// these two exactly once. For example 180 degrees goes in as about 3.14159 and comes back as 180.
double Degrees(double radians) { return radians * earth::kDegreesPerRadian; }
double Radians(double degrees) { return degrees * earth::kRadiansPerDegree; }

// The id a "qmUUID" argument holds; null for any other object or none.
const QMID* IdOf(qmClass* object) {
  // The test for a zero tag matters: without it, an unregistered qmUUID class would match any
  // object whose class id is also 0, and the cast below would read it as the wrong type. The match
  // is exact, so the static cast needs no further check.
  if (!object || core::qmUUID::classTag == 0 || object->classId() != core::qmUUID::classTag) return nullptr;
  // The pointer reaches into the script's object, so callers use or copy the id within the same
  // call and do not store the pointer.
  return &static_cast<core::qmUUID*>(object)->id;
}

// Column bytes are handed over by pointer and length, not as a terminated string. A missing buffer
// and a zero-length one both become an empty string, so no null pointer is passed on.
bool SetBytes(qmAPIContext* ctx, const core::static_buffer& bytes) {
  if (!bytes.data || bytes.length == 0) return ctx->setStringDataResult("", 0);
  return ctx->setStringDataResult(bytes.data, bytes.length);
}

// Vertex positions arrive as unsigned words; the node counts negative ones
// from the span's end.
int Position(unsigned word) { return static_cast<int>(word); }

// Gives the registry a plain function per class whose address it can take, with the new object
// returned as the common base type.
template <typename X>
qmClass* Alloc() {
  return mem::pool_new<X>();
}

}  // namespace

// The gate every method here passes first. A null return means the error is already set, so
// callers just return false. Init runs only when `ready` is asked for, and then on each such call,
// so calls that leave it out work on a layer that is not loaded yet.
Layer* qmDataLayer::Bound(qmAPIContext* ctx, bool ready) {
  if (!m_layer || (ready && !m_layer->Init())) {
    ctx->setError(kNoLayer);
    return nullptr;
  }
  return m_layer;
}

// ---- identity, data set and settings ----

bool qmDataLayer::setUUID(qmAPIContext* ctx, qmClass* uuid) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const QMID* id = IdOf(uuid);
  if (!id) return ctx->setError(kNotUUID);
  // The id is copied, so the script's object may change or go away later without affecting the
  // layer.
  layer->uuid = *id;
  return true;
}

bool qmDataLayer::getUUID(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  // A new object is filled with a copy of the id. Changing that object does not rename the layer;
  // that takes setUUID.
  core::qmUUID* uuid = mem::pool_new<core::qmUUID>();
  uuid->id = layer->uuid;
  return ctx->setObjectResult(uuid, true);
}

bool qmDataLayer::setURL(qmAPIContext* ctx, const char* url) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  layer->Bind(url);
  return true;
}

bool qmDataLayer::getURL(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  // Without a data set the script gets an empty string and the call still succeeds.
  return ctx->setStringResult(layer->has_url ? layer->url.c_str() : "");
}

bool qmDataLayer::setGID(qmAPIContext* ctx, unsigned gid) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  // Label limits are kept per group id, so this also decides which limit, set through
  // qmPointLayer's setLabelLimit, the layer shares with others.
  layer->group_id = gid;
  return true;
}

bool qmDataLayer::getGID(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  // When Bound returns null the && stops there and the method returns false with Bound's error in
  // place. The other one-line getters and filter methods rely on the same short cut.
  return layer && ctx->setIntegerResult(layer->group_id);
}

bool qmDataLayer::setTesselationFactor(qmAPIContext* ctx, double factor) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  // Stored in single precision, so a value may come back slightly changed: 0.1 reads back as about
  // 0.100000001.
  layer->tessellation_factor = static_cast<float>(factor);
  return true;
}

bool qmDataLayer::getTesselationFactor(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  return layer && ctx->setFloatingResult(layer->tessellation_factor);
}

bool qmDataLayer::getType(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const uint32_t type = layer->file_info.geometry_type;
  // The answer comes from the file information, not from the script class of the object. 0 gives
  // points and 3 polygons; 1, 2 and any other value give lines.
  return ctx->setStringResult(type == 0 ? "points" : type == 3 ? "polygons" : "lines");
}

bool qmDataLayer::getRegion(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const AABR<double>& r = layer->file_info.region;
  // The four numbers are the minimum x and y, then the maximum x and y, each turned from radians
  // to degrees. A corner at pi/2 comes back as 90.
  return ctx->setObjectResult(
      mem::pool_new<qmVector>(Degrees(r.min.x), Degrees(r.min.y), Degrees(r.max.x), Degrees(r.max.y)), true);
}

bool qmDataLayer::invalidate(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  layer->Invalidate();
  return true;
}

// ---- columns ----

bool qmDataLayer::getColumnCount(qmAPIContext* ctx) {
  Layer* layer = Bound(ctx);
  return layer && ctx->setIntegerResult(layer->GetColumnCount());
}

bool qmDataLayer::isColumnGlobal(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const VectorLayer::M_Column* column = layer->GetColumn(index);
  if (!column) return ctx->setError("getColumnType: Bad column index.");
  // Bit 0 of the column's bits is the global flag, returned as the integer 0 or 1. The type shares
  // the same word in the three bits above it.
  return ctx->setIntegerResult(column->bits & 1u);
}

bool qmDataLayer::getColumnType(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const VectorLayer::M_Column* column = layer->GetColumn(index);
  if (!column) return ctx->setError("getColumnType: Bad column index.");
  // Bits 1 to 3 hold the type, so it ranges from 0 to 7. With bits = 11 (binary 1011), the shift
  // gives 5 and the mask keeps 5, while isColumnGlobal answers 1 for the same word.
  return ctx->setIntegerResult((column->bits >> 1) & 7u);
}

bool qmDataLayer::getColumnKey(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const VectorLayer::M_Column* column = layer->GetColumn(index);
  if (!column) return ctx->setError("getColumnLabel: Bad column index.");
  return SetBytes(ctx, column->key);
}

bool qmDataLayer::getColumnValue(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const VectorLayer::M_Column* column = layer->GetColumn(index);
  if (!column) return ctx->setError("getColumnData: Bad column index.");
  return SetBytes(ctx, column->value);
}

bool qmDataLayer::getColumnExtra(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const VectorLayer::M_Column* column = layer->GetColumn(index);
  if (!column) return ctx->setError("getColumnData: Bad column index.");
  return SetBytes(ctx, column->extra);
}

bool qmDataLayer::getColumnIndex(qmAPIContext* ctx, const char* key) {
  Layer* layer = Bound(ctx);
  // The cast means a negative answer such as -1 would be passed on as 4294967295, so the result
  // should be checked against getColumnCount before it is used as an index.
  return layer && ctx->setIntegerResult(static_cast<unsigned>(layer->GetColumnIndex(key)));
}

// ---- features ----

bool qmDataLayer::addFeature(qmAPIContext* ctx, qmClass* uuid) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const QMID* id = IdOf(uuid);
  if (!id) return ctx->setError(kNotUUID);
  layer->AddFeature(*id);
  return true;
}

bool qmDataLayer::getFeature(qmAPIContext* ctx, qmClass* uuid) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  const QMID* id = IdOf(uuid);
  if (!id) return ctx->setError(kNotUUID);
  // Here an unknown id is an error, unlike in addFeatureRef, which accepts one.
  VectorLayer::Feature* feature = layer->features.get(*id);
  if (!feature) return ctx->setError("Feature not found.");
  return ctx->setObjectResult(feature, true);
}

bool qmDataLayer::addFeatureRef(qmAPIContext* ctx, qmClass* uuid) {
  Layer* layer = Bound(ctx, true);
  if (!layer) return false;
  const QMID* id = IdOf(uuid);
  if (!id) return ctx->setError(kNotUUID);
  // Init reporting success is not taken as proof of a root node, so the pointer is tested
  // separately before it is used.
  if (!layer->root) return ctx->setError(kNoLayer);
  // An id the layer does not hold adds a span with no feature.
  return ctx->setIntegerResult(layer->root->add_feature_ref(layer->features.get(*id)));
}

// ---- vertex editing ----
// A refused edit changes nothing and is not an error: the node answers -1,
// which scripts do not see.

bool qmDataLayer::changeVertex(qmAPIContext* ctx, unsigned geometry, unsigned vertex, double longitude,
                               double latitude) {
  Layer* layer = Bound(ctx, true);
  // Two failures share this line. If Bound gave null its error is already set and false is enough;
  // if only the root is missing, the error has to be set here. The vertex methods below repeat
  // this test.
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  // A vertex word of 4294967295 becomes -1 and so counts from the span's end. Longitude is x and
  // latitude is y, in radians, the order getVertex uses when it reads them back.
  layer->root->change_vertex(geometry, Position(vertex), Vector2<double>(Radians(longitude), Radians(latitude)));
  return true;
}

bool qmDataLayer::insertVertex(qmAPIContext* ctx, unsigned geometry, unsigned position, double longitude,
                               double latitude) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  layer->root->insert_vertex(geometry, Position(position), Vector2<double>(Radians(longitude), Radians(latitude)));
  return true;
}

bool qmDataLayer::insertVertices(qmAPIContext* ctx, unsigned geometry, unsigned position, qmClass* vertices) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  // The exact tag is required before the static cast below, and a zero tag is refused for the same
  // reason as in IdOf.
  if (!vertices || qmVertexArray::classTag == 0 || vertices->classId() != qmVertexArray::classTag) {
    return ctx->setError("Wrong parameters.");
  }
  // Already in radians, as the node keeps them.
  const qm::vector<Vector2<double>>& points = static_cast<qmVertexArray*>(vertices)->points;
  // The node receives a pointer into the script's array together with the number of points. The
  // array object stays with the script.
  layer->root->insert_vertices(geometry, Position(position), points.data(), points.size());
  return true;
}

bool qmDataLayer::removeVertex(qmAPIContext* ctx, unsigned geometry, unsigned vertex) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  layer->root->remove_vertex(geometry, Position(vertex));
  return true;
}

bool qmDataLayer::removeVertices(qmAPIContext* ctx, unsigned geometry, unsigned first, unsigned count) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  // Only the start is reinterpreted as signed and may count from the end; the count stays
  // unsigned.
  layer->root->remove_vertices(geometry, Position(first), count);
  return true;
}

bool qmDataLayer::getVertex(qmAPIContext* ctx, unsigned geometry, unsigned vertex) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  const Vector2<double> p = layer->root->get_vertex(geometry, Position(vertex));
  // Only the first two components carry data, longitude and latitude in degrees; the other two are
  // fixed at zero.
  return ctx->setObjectResult(mem::pool_new<qmVector>(Degrees(p.x), Degrees(p.y), 0.0, 0.0), true);
}

bool qmDataLayer::getVertices(qmAPIContext* ctx, unsigned geometry) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  qmVertexArray* array = static_cast<qmVertexArray*>(qmAPIinstantiateClass(qmVertexArray::classTag));
  if (!array || qmVertexArray::classTag == 0) return ctx->setError("qmVertexArray is not registered");
  // The points are written into the array in radians, without the conversion getVertex makes. That
  // lets a script pass the array straight to insertVertices, which expects radians too.
  layer->root->get_vertices(array->points, geometry);
  return ctx->setObjectResult(array, true);
}

bool qmDataLayer::getVertexCount(qmAPIContext* ctx, unsigned geometry) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  return ctx->setIntegerResult(static_cast<unsigned>(layer->root->get_vertex_count(geometry)));
}

bool qmDataLayer::clearVertices(qmAPIContext* ctx, unsigned geometry) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  layer->root->clear_vertices(geometry);
  return true;
}

bool qmDataLayer::simplifyGeometry(qmAPIContext* ctx, unsigned geometry, double metres) {
  Layer* layer = Bound(ctx, true);
  if (!layer || !layer->root) return layer ? ctx->setError(kNoLayer) : false;
  // The tolerance is given in metres and the node works in units of the earth's radius. With a
  // unit of roughly 6.4 million metres, 100 metres becomes about 0.000016.
  layer->root->simplify(geometry, metres / earth::kMetersPerUnit);
  return true;
}

// ---- filters ----

bool qmDataLayer::setFilterLabel(qmAPIContext* ctx, unsigned index, qmClass* filter) {
  Layer* layer = Bound(ctx);
  // The element type of the list picks the filter family, so the same call refuses an animator
  // that is not also a label filter. With two filters stored, indexes 0 and 1 replace, 2 appends
  // and 3 is an error.
  return layer && filterlist::Set(ctx, layer->label_filters, index, filter);
}

bool qmDataLayer::setFilterAnimator(qmAPIContext* ctx, unsigned index, qmClass* filter) {
  Layer* layer = Bound(ctx);
  return layer && filterlist::Set(ctx, layer->label_animators, index, filter);
}

bool qmDataLayer::getFilterLabel(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  // The filter remains in the list; the script gets the stored object itself and not a copy.
  return layer && filterlist::Get(ctx, layer->label_filters, index);
}

bool qmDataLayer::getFilterAnimator(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  return layer && filterlist::Get(ctx, layer->label_animators, index);
}

bool qmDataLayer::clearFilterLabel(qmAPIContext* ctx, unsigned) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  // The index argument is ignored and the whole list is emptied. Clear swaps the list out before
  // it releases anything, so code run by a release sees an empty list and not one with dead
  // pointers.
  filterlist::Clear(layer->label_filters);
  return true;
}

bool qmDataLayer::clearFilterAnimator(qmAPIContext* ctx, unsigned) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  filterlist::Clear(layer->label_animators);
  return true;
}

bool qmDataLayer::setFilterTile(qmAPIContext* ctx, unsigned row, unsigned column, qmClass* filter) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  // The row has to be checked before it is used, because Set only checks the column and
  // node_filters would already have been indexed out of bounds.
  if (row >= Layer::kRows) return ctx->setError("Index out of range.");
  // Each row is a list of its own with its own length, so the first filter of an empty row goes to
  // column 0 whatever the other rows hold.
  return filterlist::Set(ctx, layer->node_filters[row], column, filter);
}

bool qmDataLayer::setFilterFeature(qmAPIContext* ctx, unsigned index, qmClass* filter) {
  Layer* layer = Bound(ctx);
  return layer && filterlist::Set(ctx, layer->feature_filters, index, filter);
}

bool qmDataLayer::getFilterTile(qmAPIContext* ctx, unsigned row, unsigned column) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  if (row >= Layer::kRows) return ctx->setError("Index out of range.");
  return filterlist::Get(ctx, layer->node_filters[row], column);
}

bool qmDataLayer::getFilterFeature(qmAPIContext* ctx, unsigned index) {
  Layer* layer = Bound(ctx);
  return layer && filterlist::Get(ctx, layer->feature_filters, index);
}

bool qmDataLayer::clearFilterTile(qmAPIContext* ctx, unsigned row) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  if (row >= Layer::kRows) return ctx->setError("Index out of range.");
  // Only this row is emptied, unlike the other clear methods, whose argument has no effect.
  filterlist::Clear(layer->node_filters[row]);
  return true;
}

bool qmDataLayer::clearFilterFeature(qmAPIContext* ctx, unsigned) {
  Layer* layer = Bound(ctx);
  if (!layer) return false;
  filterlist::Clear(layer->feature_filters);
  return true;
}

// ---- registration ----

void qmDataLayer::InitializeClass() {
  // A method added to the class needs its own row here to be registered. The layer kinds list only
  // their additional methods in their own InitializeClass.
  QM_METHOD(qmDataLayer, setUUID, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getUUID, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setURL, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getURL, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setGID, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getGID, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setTesselationFactor, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getTesselationFactor, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getType, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getRegion, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, invalidate, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getColumnCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, isColumnGlobal, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getColumnType, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getColumnKey, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getColumnValue, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getColumnExtra, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getColumnIndex, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, addFeature, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getFeature, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, addFeatureRef, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, changeVertex, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, insertVertex, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, insertVertices, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, removeVertex, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, removeVertices, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getVertex, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getVertices, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getVertexCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, clearVertices, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, simplifyGeometry, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setFilterTile, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setFilterFeature, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setFilterLabel, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, setFilterAnimator, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getFilterTile, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getFilterFeature, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getFilterLabel, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, getFilterAnimator, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, clearFilterTile, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, clearFilterFeature, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, clearFilterLabel, qmReturnNone, nullptr, "");
  QM_METHOD(qmDataLayer, clearFilterAnimator, qmReturnNone, nullptr, "");
}

void layer_api_init() {
  // The base class goes first because the three registrations after it name it as their parent.
  qmRegisterClass<qmDataLayer>("qmDataLayer", &Alloc<qmDataLayer>);
  qmRegisterClass<qmPointLayer, qmDataLayer>("qmPointLayer", &Alloc<qmPointLayer>);
  qmRegisterClass<qmLineLayer, qmDataLayer>("qmLineLayer", &Alloc<qmLineLayer>);
  qmRegisterClass<qmAreaLayer, qmDataLayer>("qmAreaLayer", &Alloc<qmAreaLayer>);
}
