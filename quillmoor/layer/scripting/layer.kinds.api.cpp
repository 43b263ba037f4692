// The three layer kinds: create a layer in the manager's container of that
// kind, switch it on and off, search it.
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/search/layer.find.h"
#include "quillmoor/layer/search/search.api.h"

using VectorLayer::DataSearch;
using VectorLayer::LayerContainer;
using VectorLayer::LayerMgr;

unsigned qmPointLayer::classTag = 0;
unsigned qmLineLayer::classTag = 0;
unsigned qmAreaLayer::classTag = 0;

namespace {

LayerContainer& Points() { return LayerMgr::Get().points; }
LayerContainer& Lines() { return LayerMgr::Get().lines; }
LayerContainer& Areas() { return LayerMgr::Get().areas; }

// The record of a "qmFeatureSearch" argument. `ok` is false for any other
// object (the message names the record's old class, as scripts know it); a
// search the script has not created yet gives null and finds nothing.
DataSearch* SearchArgument(qmAPIContext* ctx, qmClass* object, bool& ok) {
  ok = object && qmFeatureSearch::classTag != 0 && object->classId() == qmFeatureSearch::classTag;
  if (!ok) {
    ctx->setError("Bad parameter: needs DataLayerSearchResult object!");
    return nullptr;
  }
  return static_cast<qmFeatureSearch*>(object)->search();
}

}  // namespace

bool qmDataLayer::CreateIn(qmAPIContext* ctx, LayerContainer& (*container)()) {
  // The manager comes with the first planet; before it there is nowhere to
  // keep a layer.
  if (!global::layer_mgr) return ctx->setError("Layer has not been initialized.");
  m_layer = container().create();
  return true;
}

bool qmDataLayer::Enable(qmAPIContext* ctx, LayerContainer& container, unsigned on) {
  VectorLayer::Layer* layer = Bound(ctx);
  if (!layer) return false;
  if (on) {
    container.enable(layer);
  } else {
    container.disable(layer);
  }
  return true;
}

// A search method: the layer, then the argument, then the search itself.
template <typename F>
static bool Search(qmDataLayer& object, qmAPIContext* ctx, qmClass* argument, F find) {
  VectorLayer::Layer* layer = object.m_layer;
  if (!layer) return ctx->setError("Layer has not been initialized.");
  bool ok = false;
  DataSearch* search = SearchArgument(ctx, argument, ok);
  if (!ok) return false;
  if (search) find(*layer, *search);
  return true;
}

// ---- qmPointLayer ----

bool qmPointLayer::create(qmAPIContext* ctx) { return CreateIn(ctx, &Points); }

// The limit belongs to the label group, shared by every layer of that group
// id, not to this layer alone.
bool qmPointLayer::setLabelLimit(qmAPIContext* ctx, unsigned group, unsigned limit) {
  if (!Bound(ctx)) return false;
  LayerMgr::Get().SetLabelLimit(group, limit);
  return true;
}

bool qmPointLayer::setEnabled(qmAPIContext* ctx, unsigned on) { return Enable(ctx, Points(), on); }

bool qmPointLayer::findNearest(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, [](auto& l, auto& s) { VectorLayer::FindNearestPoints(l, s, false); });
}

bool qmPointLayer::findNearestVisible(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, [](auto& l, auto& s) { VectorLayer::FindNearestPoints(l, s, true); });
}

void qmPointLayer::InitializeClass() {
  QM_METHOD(qmPointLayer, create, qmReturnNone, nullptr, "");
  QM_METHOD(qmPointLayer, setLabelLimit, qmReturnNone, nullptr, "");
  QM_METHOD(qmPointLayer, setEnabled, qmReturnNone, nullptr, "");
  QM_METHOD(qmPointLayer, findNearest, qmReturnNone, nullptr, "");
  QM_METHOD(qmPointLayer, findNearestVisible, qmReturnNone, nullptr, "");
}

// ---- qmLineLayer ----

bool qmLineLayer::create(qmAPIContext* ctx) { return CreateIn(ctx, &Lines); }

bool qmLineLayer::setEnabled(qmAPIContext* ctx, unsigned on) { return Enable(ctx, Lines(), on); }

bool qmLineLayer::findNearestVisible(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, VectorLayer::FindNearestLinesVisible);
}

bool qmLineLayer::findNearest(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, VectorLayer::FindNearestLines);
}

void qmLineLayer::InitializeClass() {
  QM_METHOD(qmLineLayer, create, qmReturnNone, nullptr, "");
  QM_METHOD(qmLineLayer, setEnabled, qmReturnNone, nullptr, "");
  QM_METHOD(qmLineLayer, findNearestVisible, qmReturnNone, nullptr, "");
  QM_METHOD(qmLineLayer, findNearest, qmReturnNone, nullptr, "");
}

// ---- qmAreaLayer ----

bool qmAreaLayer::create(qmAPIContext* ctx) { return CreateIn(ctx, &Areas); }

// A disabled area layer must leave no drape behind: every pooled texture
// forgets its tile and is painted again.
bool qmAreaLayer::setEnabled(qmAPIContext* ctx, unsigned on) {
  if (!Enable(ctx, Areas(), on)) return false;
  if (!on) LayerMgr::Get().ResetLayerTextures();
  return true;
}

bool qmAreaLayer::findInsideVisible(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, VectorLayer::FindInsideVisible);
}

bool qmAreaLayer::findInside(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, VectorLayer::FindInside);
}

bool qmAreaLayer::findAllVisible(qmAPIContext* ctx, qmClass* search) {
  return Search(*this, ctx, search, VectorLayer::FindAllVisible);
}

void qmAreaLayer::InitializeClass() {
  QM_METHOD(qmAreaLayer, create, qmReturnNone, nullptr, "");
  QM_METHOD(qmAreaLayer, setEnabled, qmReturnNone, nullptr, "");
  QM_METHOD(qmAreaLayer, findInsideVisible, qmReturnNone, nullptr, "");
  QM_METHOD(qmAreaLayer, findInside, qmReturnNone, nullptr, "");
  QM_METHOD(qmAreaLayer, findAllVisible, qmReturnNone, nullptr, "");
}
