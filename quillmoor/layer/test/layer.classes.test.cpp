// The layer classes as the shell reaches them: by class and method name
// through the exported C interface. Registration, the messages, units,
// columns, features, filter lists, switching and the in-memory layers'
// vertex editing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmapi.h"
#include "framework/core/global.h"
#include "framework/core/util/uuid.h"
#include "quillmoor/base/base.h"
#include "quillmoor/base/scripting/vertex.array.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.capi.h"
#include "quillmoor/layer/layer.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/scripting/layer.api.h"
#include "quillmoor/layer/test/label.fixtures.h"
#include "quillmoor/layer/vector.layer.h"
#include "quillmoor/localserver/test/api.caller.h"

using namespace VectorLayer;

namespace {

// One text stands for three states: no layer created, no manager to create it with, and a layer
// that is not ready. A test that expects it must therefore set up the state it means.
const char kNoLayer[] = "Layer has not been initialized.";
const double kInf = std::numeric_limits<double>::infinity();

// The base methods in registration order with their type codes.
const std::pair<const char*, const char*> kBase[] = {
    {"setUUID", "@"},           {"getUUID", ""},           {"setURL", "*"},
    {"getURL", ""},             {"setGID", "u"},           {"getGID", ""},
    {"setTesselationFactor", "f"}, {"getTesselationFactor", ""}, {"getType", ""},
    {"getRegion", ""},          {"invalidate", ""},        {"getColumnCount", ""},
    {"isColumnGlobal", "u"},    {"getColumnType", "u"},    {"getColumnKey", "u"},
    {"getColumnValue", "u"},    {"getColumnExtra", "u"},   {"getColumnIndex", "*"},
    {"addFeature", "@"},        {"getFeature", "@"},       {"addFeatureRef", "@"},
    {"changeVertex", "uuff"},   {"insertVertex", "uuff"},  {"insertVertices", "uu@"},
    {"removeVertex", "uu"},     {"removeVertices", "uuu"}, {"getVertex", "uu"},
    {"getVertices", "u"},       {"getVertexCount", "u"},   {"clearVertices", "u"},
    {"simplifyGeometry", "uf"}, {"setFilterTile", "uu@"},  {"setFilterFeature", "u@"},
    {"setFilterLabel", "u@"},   {"setFilterAnimator", "u@"}, {"getFilterTile", "uu"},
    {"getFilterFeature", "u"},  {"getFilterLabel", "u"},   {"getFilterAnimator", "u"},
    {"clearFilterTile", "u"},   {"clearFilterFeature", "u"}, {"clearFilterLabel", "u"},
    {"clearFilterAnimator", "u"},
};

// What each layer class adds after the 43 shared methods. The order is checked because ids follow
// it: the point layer has findNearest before findNearestVisible, the line layer the reverse. The
// point layer must stay first, since a test below reads it as kKinds[0].
const struct Kind {
  const char* name;
  std::vector<std::pair<const char*, const char*>> own;
} kKinds[] = {
    {"qmPointLayer",
     {{"create", ""}, {"setLabelLimit", "uu"}, {"setEnabled", "u"}, {"findNearest", "@"}, {"findNearestVisible", "@"}}},
    {"qmLineLayer", {{"create", ""}, {"setEnabled", "u"}, {"findNearestVisible", "@"}, {"findNearest", "@"}}},
    {"qmAreaLayer",
     {{"create", ""}, {"setEnabled", "u"}, {"findInsideVisible", "@"}, {"findInside", "@"}, {"findAllVisible", "@"}}},
};

// Drives the classes through the C interface with handles, and looks behind them with LayerOf
// where a result has to be checked inside. There is no TearDown, so tests search the manager's
// lists for their own layer and do not rely on the lists' sizes.
class LayerClasses : public ::testing::Test {
 public:
  // Runs before each test, so the initialisers must bear being called again in the same process.
  // The class ids are looked up after them, because the names have to be registered first.
  void SetUp() override {
    qmInit();
    qmInitCore();
    base::Initialize();
    VectorLayer::Initialize();
    // Set for every test, since "create" fails without a manager and one test clears the pointer
    // for a while.
    global::layer_mgr = &LayerMgr::Get();
    point_cls = api.ClassId("qmPointLayer");
    line_cls = api.ClassId("qmLineLayer");
    area_cls = api.ClassId("qmAreaLayer");
    // A fatal failure in SetUp keeps gtest from running the test's body, so no test goes on with
    // an unknown class.
    ASSERT_NE(point_cls, 0u);
  }

  // A new object of the class, kept past the pool's flushes.
  qmHandle Make(unsigned cls) {
    const qmHandle h = api.Make(cls);
    // This adds the test's own reference. The fixture does not give it back, so a count of 1 after
    // a flush means that nothing else holds the object.
    qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RETAIN, "@", h);
    return h;
  }
  // A layer object with a created layer, bound to `url` (none: unbound).
  qmHandle Layer(unsigned cls, const char* url = nullptr) {
    const qmHandle h = Make(cls);
    // ASSERT works only in functions that return void, so a failure here is recorded and the
    // handle is still returned.
    EXPECT_TRUE(api.Call(h, cls, "create", ""));
    // With "*" the layer is ready at once and needs no server. Tests that only touch settings or
    // filters leave the layer unbound.
    if (url) {
      EXPECT_TRUE(api.Call(h, cls, "setURL", "*", url));
    }
    return h;
  }
  // The cast is not checked: the handle must belong to a layer object on which "create" has
  // succeeded. The pointer is borrowed and carries no reference.
  VectorLayer::Layer* LayerOf(qmHandle h) { return static_cast<qmDataLayer*>(APIManager::objectForHandle(h))->m_layer; }
  qmHandle Uuid(uint8_t first) {
    const qmHandle h = Make(api.ClassId("qmUUID"));
    // Only the first byte is written, straight into the object; the others stay as the class made
    // them. Tests tell their ids apart by this byte.
    static_cast<core::qmUUID*>(APIManager::objectForHandle(h))->id.bytes[0] = first;
    return h;
  }
  // Calls with zero arguments of every type the codes name.
  bool CallWithZeros(qmHandle h, unsigned cls, const char* name, const std::string& codes) {
    // Handles are passed as an unsigned 0, meaning no object, so "u" and "@" share a branch, while
    // "f" needs a double. Zeros are enough because the callers expect the call to fail before its
    // arguments matter.
    if (codes == "") return api.Call(h, cls, name, "");
    if (codes == "u" || codes == "@") return api.Call(h, cls, name, codes.c_str(), 0u);
    if (codes == "*") return api.Call(h, cls, name, "*", "");
    if (codes == "f") return api.Call(h, cls, name, "f", 0.0);
    if (codes == "uu" || codes == "u@") return api.Call(h, cls, name, codes.c_str(), 0u, 0u);
    if (codes == "uuu" || codes == "uu@") return api.Call(h, cls, name, codes.c_str(), 0u, 0u, 0u);
    if (codes == "uf") return api.Call(h, cls, name, "uf", 0u, 0.0);
    if (codes == "uuff") return api.Call(h, cls, name, "uuff", 0u, 0u, 0.0, 0.0);
    // A signature new to the tables needs a branch of its own. Without one the test fails here, as
    // the plain false returned below would look like the failure the callers wait for.
    ADD_FAILURE() << "no zeros for " << codes;
    return false;
  }
  // Reads the object returned by the last call, so it must come before any other call. The
  // elements count from 1; for a region they are min x, min y, max x and max y.
  std::vector<double> Vec() {
    const qmHandle v = api.Object();
    return {qmGetf(api.ctx(), v, 1), qmGetf(api.ctx(), v, 2), qmGetf(api.ctx(), v, 3), qmGetf(api.ctx(), v, 4)};
  }
  // Lets go of what the pool holds, so that a count read afterwards shows the lasting owners
  // alone.
  void Flush() { qmSend(api.ctx(), api.ctx(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, ""); }

  apitest::Caller api;
  unsigned point_cls = 0, line_cls = 0, area_cls = 0;
};

// The seven classes in their order between the globe data model's and the
// server's, the base methods with the same ids in all four layer classes,
// every signature without a result code or names and with an empty help.
TEST_F(LayerClasses, RegisteredInOrderWithTheirSignatures) {
  const char* order[] = {"qmVertexArray",   "qmDataLayer",     "qmPointLayer", "qmLineLayer", "qmAreaLayer",
                         "qmSearchResult", "qmFeatureSearch", "qmFeature"};
  // Only a rising order is asked for here, so other classes may stand between two neighbours; the
  // distances checked below close the gaps that matter.
  for (size_t i = 1; i < sizeof order / sizeof *order; ++i) {
    EXPECT_LT(api.ClassId(order[i - 1]), api.ClassId(order[i])) << order[i - 1] << " before " << order[i];
  }
  // Four rising ids that span a distance of 3 must be consecutive, so no class can slip in between
  // the base and the three kinds.
  EXPECT_EQ(api.ClassId("qmDataLayer") + 3, api.ClassId("qmAreaLayer"));
  EXPECT_EQ(api.ClassId("qmAreaLayer") + 1, api.ClassId("qmSearchResult"));
  // The distance of 2 leaves room for qmFeatureSearch alone between the two.
  EXPECT_EQ(api.ClassId("qmSearchResult") + 2, api.ClassId("qmFeature"));

  // Method ids start at 1 in each class, and table row i belongs to id first_id + i. A method
  // moved or put in between therefore fails from that row on.
  auto expect_table = [&](unsigned cls, const std::vector<std::pair<const char*, const char*>>& table,
                          unsigned first_id, const char* what) {
    for (size_t i = 0; i < table.size(); ++i) {
      const unsigned id = first_id + unsigned(i);
      EXPECT_EQ(api.MethodName(cls, id), table[i].first) << what << " method " << id;
      // The argument codes follow a colon, so a method without arguments has the signature ":" and
      // changeVertex has ":uuff".
      EXPECT_EQ(api.Signature(cls, id), std::string(":") + table[i].second) << what << " " << table[i].first;
      EXPECT_EQ(api.Help(cls, id), "") << what << " " << table[i].first;
    }
  };
  const std::vector<std::pair<const char*, const char*>> base(std::begin(kBase), std::end(kBase));
  const unsigned data_cls = api.ClassId("qmDataLayer");
  // The count is checked as well because expect_table looks only at the rows it is given and would
  // not notice an extra method at the end.
  EXPECT_EQ(api.MethodCount(data_cls), 43u);
  expect_table(data_cls, base, 1, "qmDataLayer");
  for (const Kind& kind : kKinds) {
    const unsigned cls = api.ClassId(kind.name);
    EXPECT_EQ(api.MethodCount(cls), 43u + kind.own.size()) << kind.name;
    expect_table(cls, base, 1, kind.name);
    // The own methods follow the 43 shared ones, hence id 44 for "create" in all three kinds.
    expect_table(cls, kind.own, 44, kind.name);
  }
  const unsigned result_cls = api.ClassId("qmSearchResult"), search_cls = api.ClassId("qmFeatureSearch");
  expect_table(result_cls,
               {{"getVertexIndex", ""}, {"getNearestPoint", ""}, {"getSearchPoint", ""}, {"getDistance", ""},
                {"getFeature", ""}, {"getLayer", ""}},
               1, "qmSearchResult");
  EXPECT_EQ(api.MethodCount(result_cls), 6u);
  expect_table(search_cls,
               {{"create", ""}, {"clear", ""}, {"setSearchVisible", "u"}, {"setSearchLoaded", "u"},
                {"setSearchRoot", "u"}, {"setLocation", "ff"}, {"setRadius", "f"}, {"setRectangle", "ff"},
                {"setLimit", "u"}, {"setUnique", "u"}, {"getResults", ""}},
               1, "qmFeatureSearch");
  EXPECT_EQ(api.MethodCount(search_cls), 11u);
}

// Before "create" every method but "create" fails; with no layer manager
// yet "create" fails too; after it "getURL" answers "" and the Ready
// methods fail until the layer is ready.
TEST_F(LayerClasses, WithoutALayerEveryMethodFails) {
  const qmHandle fresh = Make(point_cls);
  for (const auto& [name, codes] : kBase) {
    EXPECT_FALSE(CallWithZeros(fresh, point_cls, name, codes)) << name;
    // The check for a layer comes before any check of the arguments: getFeature with no object
    // gives this text here, but "Parameter must be of type qmUUID" once there is a layer.
    EXPECT_EQ(api.Error(), kNoLayer) << name;
  }
  for (const auto& [name, codes] : kKinds[0].own) {
    // With the manager set, "create" would succeed and give the object the layer that the
    // remaining calls must do without.
    if (std::string(name) == "create") continue;
    EXPECT_FALSE(CallWithZeros(fresh, point_cls, name, codes)) << name;
    EXPECT_EQ(api.Error(), kNoLayer) << name;
  }

  global::layer_mgr = nullptr;
  EXPECT_FALSE(api.Call(fresh, point_cls, "create", ""));
  EXPECT_EQ(api.Error(), kNoLayer);
  // Put back before the next ASSERT, which could leave the function early. The failed "create" has
  // not spoilt the object, as the same one succeeds below.
  global::layer_mgr = &LayerMgr::Get();

  ASSERT_TRUE(api.Call(fresh, point_cls, "create", ""));
  ASSERT_TRUE(api.Call(fresh, point_cls, "getURL", ""));
  EXPECT_EQ(api.String(), "");
  // Bound to a data set no server answers for: never ready.
  ASSERT_TRUE(api.Call(fresh, point_cls, "setURL", "*", "nowhere"));
  const char* ready[] = {"addFeatureRef", "changeVertex", "insertVertex", "insertVertices", "removeVertex",
                         "removeVertices", "getVertex", "getVertices", "getVertexCount", "clearVertices",
                         "simplifyGeometry"};
  for (const char* name : ready) {
    // The codes are taken from kBase, so a signature is written down only once. A name missing
    // there would leave them empty, and the method would be called without arguments.
    std::string codes;
    for (const auto& m : kBase) {
      if (std::string(m.first) == name) codes = m.second;
    }
    EXPECT_FALSE(CallWithZeros(fresh, point_cls, name, codes)) << name;
    EXPECT_EQ(api.Error(), kNoLayer) << name;
  }
  // Binding the same layer again is enough to make it ready; it needs no second "create".
  ASSERT_TRUE(api.Call(fresh, point_cls, "setURL", "*", "*"));
  EXPECT_TRUE(api.Call(fresh, point_cls, "getVertexCount", "u", 0u));
  // Asking for a span that does not exist is no error: the call succeeds and answers -1, which the
  // cast brings back from the unsigned result.
  EXPECT_EQ(int(api.Integer()), -1);  // no span 0 yet
}

// Every message of the classes, once, with the call that gives it.
TEST_F(LayerClasses, Messages) {
  // The layer has to be ready, or methods such as addFeatureRef would answer with the
  // missing-layer text before they looked at their argument.
  const qmHandle layer = Layer(point_cls, "*");
  // A live object of the wrong class, to set beside the cases that pass no object at all.
  const qmHandle number = api.Number(1);
  const struct Case {
    const char* method;
    // A plain function pointer cannot capture anything, so the fixture and both handles come in as
    // parameters.
    bool (*call)(LayerClasses&, qmHandle layer, qmHandle number);
    // Compared in full, prefix included. The method named in the text is not always the one
    // called: isColumnGlobal reports "getColumnType", and getColumnValue and getColumnExtra both
    // report "getColumnData".
    const char* error;
  } cases[] = {
      {"setUUID", [](LayerClasses& t, qmHandle l, qmHandle n) { return t.api.Call(l, t.point_cls, "setUUID", "@", n); },
       "Parameter must be of type qmUUID"},
      {"getFeature of no object",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getFeature", "@", 0u); },
       "Parameter must be of type qmUUID"},
      {"addFeatureRef", [](LayerClasses& t, qmHandle l, qmHandle n) { return t.api.Call(l, t.point_cls, "addFeatureRef", "@", n); },
       "Parameter must be of type qmUUID"},
      {"getColumnType", [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getColumnType", "u", 0u); },
       "getColumnType: Bad column index."},
      {"isColumnGlobal", [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "isColumnGlobal", "u", 9u); },
       "getColumnType: Bad column index."},
      {"getColumnKey", [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getColumnKey", "u", 0u); },
       "getColumnLabel: Bad column index."},
      {"getColumnValue", [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getColumnValue", "u", 0u); },
       "getColumnData: Bad column index."},
      {"getColumnExtra", [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getColumnExtra", "u", 0u); },
       "getColumnData: Bad column index."},
      {"insertVertices", [](LayerClasses& t, qmHandle l, qmHandle n) { return t.api.Call(l, t.point_cls, "insertVertices", "uu@", 0u, 0u, n); },
       "Wrong parameters."},
      {"insertVertices of no object",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "insertVertices", "uu@", 0u, 0u, 0u); },
       "Wrong parameters."},
      {"setFilterLabel of the wrong family",
       [](LayerClasses& t, qmHandle l, qmHandle n) { return t.api.Call(l, t.point_cls, "setFilterLabel", "u@", 0u, n); },
       "Filter is null."},
      {"setFilterAnimator of no object",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "setFilterAnimator", "u@", 0u, 0u); },
       "Filter is null."},
      {"getFilterLabel past the end",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getFilterLabel", "u", 0u); },
       "Index out of range."},
      {"clearFilterTile row 4",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "clearFilterTile", "u", 4u); },
       "Index out of range."},
      {"getFeature not held",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "getFeature", "@", t.Uuid(9)); },
       "Feature not found."},
      {"findNearest with a result object",
       [](LayerClasses& t, qmHandle l, qmHandle) {
         return t.api.Call(l, t.point_cls, "findNearest", "@", t.Make(t.api.ClassId("qmSearchResult")));
       },
       "Bad parameter: needs DataLayerSearchResult object!"},
      {"findNearest of no object",
       [](LayerClasses& t, qmHandle l, qmHandle) { return t.api.Call(l, t.point_cls, "findNearest", "@", 0u); },
       "Bad parameter: needs DataLayerSearchResult object!"},
  };
  // All cases share one layer, so none may leave anything behind: the later ones count on empty
  // filter lists and on a feature that is not held.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call(*this, layer, number)) << c.method;
    EXPECT_EQ(api.Error(), c.error) << c.method;
  }
}

// Settings in their units: single precision, degrees of the region (an
// unloaded layer's empty one), the type names.
TEST_F(LayerClasses, SettingsInTheirUnits) {
  const qmHandle layer = Layer(line_cls);
  ASSERT_TRUE(api.Call(layer, line_cls, "setTesselationFactor", "f", 0.1));
  ASSERT_TRUE(api.Call(layer, line_cls, "getTesselationFactor", ""));
  // 0.1 comes back as the nearest single-precision number, widened to double. The exact comparison
  // is intended, as a factor kept in double would return 0.1 itself.
  EXPECT_EQ(api.Float(), 0.10000000149011612);
  ASSERT_TRUE(api.Call(layer, line_cls, "setGID", "u", 7u));
  ASSERT_TRUE(api.Call(layer, line_cls, "getGID", ""));
  EXPECT_EQ(api.Integer(), 7u);
  ASSERT_TRUE(api.Call(layer, line_cls, "getRegion", ""));
  // An empty region has its min at plus infinity and its max at minus infinity, and the conversion
  // to degrees leaves infinities as they are.
  EXPECT_EQ(Vec(), (std::vector<double>{kInf, kInf, -kInf, -kInf}));
  // The region is kept in radians and answered in degrees: -pi/4 becomes -45 and pi/3 becomes 60,
  // within rounding.
  LayerOf(layer)->file_info.region = AABR<double>(-M_PI, -M_PI / 4, M_PI / 2, M_PI / 3);
  ASSERT_TRUE(api.Call(layer, line_cls, "getRegion", ""));
  const std::vector<double> r = Vec();
  EXPECT_NEAR(r[0], -180, 1e-12);
  EXPECT_NEAR(r[1], -45, 1e-12);
  EXPECT_NEAR(r[2], 90, 1e-12);
  EXPECT_NEAR(r[3], 60, 1e-12);

  // Only 0 and 3 have names of their own; the other values tried, even 7, answer "lines".
  const std::pair<uint32_t, const char*> types[] = {{0, "points"}, {1, "lines"}, {2, "lines"}, {3, "polygons"}, {7, "lines"}};
  for (auto [type, name] : types) {
    LayerOf(layer)->file_info.geometry_type = type;
    ASSERT_TRUE(api.Call(layer, line_cls, "getType", ""));
    EXPECT_EQ(api.String(), name) << type;
  }

  const qmHandle id = Uuid(42);
  ASSERT_TRUE(api.Call(layer, line_cls, "setUUID", "@", id));
  EXPECT_EQ(LayerOf(layer)->uuid.bytes[0], 42);
  ASSERT_TRUE(api.Call(layer, line_cls, "getUUID", ""));
  // getUUID answers with an object, so the ids inside are compared, not the handles.
  EXPECT_EQ(static_cast<core::qmUUID*>(APIManager::objectForHandle(api.Object()))->id, LayerOf(layer)->uuid);
}

// Features by id: made once, found again, attached to the root as spans
// (an unknown id gives a span with no feature); the references balance.
TEST_F(LayerClasses, FeaturesById) {
  const qmHandle layer = Layer(point_cls, "*");
  const qmHandle id = Uuid(5);
  ASSERT_TRUE(api.Call(layer, point_cls, "addFeature", "@", id));
  // Adding an id that is already held succeeds and changes nothing, so the map still has one
  // entry.
  ASSERT_TRUE(api.Call(layer, point_cls, "addFeature", "@", id));
  EXPECT_EQ(LayerOf(layer)->features.size(), 1u);
  Feature* feature = LayerOf(layer)->features.get(static_cast<core::qmUUID*>(APIManager::objectForHandle(id))->id);
  ASSERT_NE(feature, nullptr);
  ASSERT_TRUE(api.Call(layer, point_cls, "getFeature", "@", id));
  // The object handed out is the layer's own feature and not a copy, so changes made through it
  // reach the layer.
  EXPECT_EQ(APIManager::objectForHandle(api.Object()), feature);
  ASSERT_TRUE(api.Call(layer, point_cls, "addFeatureRef", "@", id));
  // The answer is the index of the new span in the root, 0 for the first and 1 for the next.
  EXPECT_EQ(api.Integer(), 0u);
  ASSERT_TRUE(api.Call(layer, point_cls, "addFeatureRef", "@", Uuid(6)));
  EXPECT_EQ(api.Integer(), 1u);
  const LayerNode* root = LayerOf(layer)->root;
  ASSERT_EQ(root->m_spans.size(), 2u);
  EXPECT_EQ(root->m_spans[0].feature, feature);
  EXPECT_EQ(root->m_spans[1].feature, nullptr);
  EXPECT_EQ(feature->retainCount(), 3);  // map, span, the pool's
  Flush();
  // The map and the span each keep a reference, so the feature outlives the pool's.
  EXPECT_EQ(feature->retainCount(), 2);
}

// The label lists: set appends at the end, replaces below it (releasing the
// old filter) and fails past it; get answers the stored filter; clear
// empties the list whatever its index; the counts are back at the baseline.
TEST_F(LayerClasses, FilterLists) {
  const qmHandle layer = Layer(point_cls);
  // Each holds one reference on itself: the test's.
  layertest::TextLabelFilter f, g;
  layertest::FadeAnimator a;
  // These objects live on the stack, so the lists must have let go of them before the test ends;
  // the counts of 1 checked last show that they have.
  const qmHandle fh = f.getHandle(), gh = g.getHandle(), ah = a.getHandle();
  ASSERT_TRUE(api.Call(layer, point_cls, "setFilterLabel", "u@", 0u, fh));
  // The list has one entry, so index 1 would append but 2 would leave a gap and is refused.
  EXPECT_FALSE(api.Call(layer, point_cls, "setFilterLabel", "u@", 2u, gh));
  EXPECT_EQ(api.Error(), "Index out of range.");
  ASSERT_TRUE(api.Call(layer, point_cls, "setFilterLabel", "u@", 1u, gh));
  EXPECT_EQ(LayerOf(layer)->label_filters, (qm::vector<ILabelFilter*>{&f, &g}));
  ASSERT_TRUE(api.Call(layer, point_cls, "setFilterLabel", "u@", 0u, gh));  // replaces f
  EXPECT_EQ(f.retainCount(), 1);
  // One reference is its own and one belongs to each of the two places: the same filter may stand
  // in a list twice and is then retained twice.
  EXPECT_EQ(g.retainCount(), 3);
  // An animator is not a label filter, nor the other way round.
  EXPECT_FALSE(api.Call(layer, point_cls, "setFilterLabel", "u@", 0u, ah));
  EXPECT_EQ(api.Error(), "Filter is null.");
  EXPECT_FALSE(api.Call(layer, point_cls, "setFilterAnimator", "u@", 0u, fh));
  EXPECT_EQ(api.Error(), "Filter is null.");
  ASSERT_TRUE(api.Call(layer, point_cls, "setFilterAnimator", "u@", 0u, ah));

  // A stored filter handed out lives at least until the pool drains, even
  // when the list lets go of it first.
  ASSERT_TRUE(api.Call(layer, point_cls, "getFilterAnimator", "u", 0u));
  EXPECT_EQ(api.Object(), ah);
  ASSERT_TRUE(api.Call(layer, point_cls, "getFilterLabel", "u", 1u));
  EXPECT_EQ(api.Object(), gh);
  EXPECT_FALSE(api.Call(layer, point_cls, "getFilterAnimator", "u", 1u));
  EXPECT_EQ(api.Error(), "Index out of range.");
  ASSERT_TRUE(api.Call(layer, point_cls, "clearFilterLabel", "u", 5u));
  ASSERT_TRUE(api.Call(layer, point_cls, "clearFilterAnimator", "u", 0u));
  EXPECT_TRUE(LayerOf(layer)->label_filters.empty());
  EXPECT_TRUE(LayerOf(layer)->label_animators.empty());
  // Its own reference and the one from getFilterLabel remain; clearing gave back those of both
  // places.
  EXPECT_EQ(g.retainCount(), 2);
  EXPECT_EQ(a.retainCount(), 2);
  Flush();
  // The list's type is spelled out because pointers to different classes give no common type to
  // deduce from.
  for (qmClass* held : std::initializer_list<qmClass*>{&f, &g, &a}) EXPECT_EQ(held->retainCount(), 1);
}

// The node-filter rows and the feature list, with filters made by class
// name: a row fills alone, rows past 3 are refused, a filter of the other
// family is refused, clearing ignores its index; the objects live on (the
// pool's reference) until the pool drains.
TEST_F(LayerClasses, TileRowsAndFeatureFilters) {
  // SetUp does not register the filter classes, and the lookups by name below need them.
  qmRegisterFilterClasses();
  const qmHandle layer = Layer(line_cls);
  const qmHandle node = Make(api.ClassId("qmNodeFilterSimple"));
  const qmHandle feature1 = Make(api.ClassId("qmFeatureFilterOddEven"));
  const qmHandle feature2 = Make(api.ClassId("qmFeatureFilterOddEven"));
  ASSERT_NE(node, 0u);
  ASSERT_NE(feature1, 0u);
  Flush();  // each made object now holds only the test's reference
  VectorLayer::Layer* l = LayerOf(layer);

  ASSERT_TRUE(api.Call(layer, line_cls, "setFilterTile", "uu@", 1u, 0u, node));
  for (unsigned row = 0; row < 4; ++row) EXPECT_EQ(l->node_filters[row].size(), row == 1 ? 1u : 0u) << row;
  ASSERT_TRUE(api.Call(layer, line_cls, "getFilterTile", "uu", 1u, 0u));
  EXPECT_EQ(api.Object(), node);
  // Each case has one thing wrong: row 4 gets a proper node filter, and the filters of the wrong
  // family go to index 0, where appending is allowed. The message can then have only the one
  // cause.
  const struct {
    const char* what;
    std::function<bool()> call;
    const char* error;
  } refused[] = {
      {"set row 4", [&] { return api.Call(layer, line_cls, "setFilterTile", "uu@", 4u, 0u, node); },
       "Index out of range."},
      {"get row 7", [&] { return api.Call(layer, line_cls, "getFilterTile", "uu", 7u, 0u); }, "Index out of range."},
      {"clear row 4", [&] { return api.Call(layer, line_cls, "clearFilterTile", "u", 4u); }, "Index out of range."},
      {"get past the row", [&] { return api.Call(layer, line_cls, "getFilterTile", "uu", 1u, 1u); },
       "Index out of range."},
      {"feature filter in a row", [&] { return api.Call(layer, line_cls, "setFilterTile", "uu@", 0u, 0u, feature1); },
       "Filter is null."},
      {"node filter as feature filter", [&] { return api.Call(layer, line_cls, "setFilterFeature", "u@", 0u, node); },
       "Filter is null."},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(api.Error(), c.error) << c.what;
  }
  // The refused calls must have left nothing behind, in the rows or in the feature list.
  for (unsigned row = 0; row < 4; ++row) EXPECT_EQ(l->node_filters[row].size(), row == 1 ? 1u : 0u) << row;
  EXPECT_TRUE(l->feature_filters.empty());

  ASSERT_TRUE(api.Call(layer, line_cls, "setFilterFeature", "u@", 0u, feature1));
  ASSERT_TRUE(api.Call(layer, line_cls, "setFilterFeature", "u@", 1u, feature2));
  ASSERT_TRUE(api.Call(layer, line_cls, "getFilterFeature", "u", 1u));
  EXPECT_EQ(api.Object(), feature2);
  ASSERT_TRUE(api.Call(layer, line_cls, "clearFilterFeature", "u", 5u));
  EXPECT_TRUE(l->feature_filters.empty());
  ASSERT_TRUE(api.Call(layer, line_cls, "clearFilterTile", "u", 1u));
  EXPECT_TRUE(l->node_filters[1].empty());
  // The feature filter handed out last is still there until the pool drains.
  EXPECT_EQ(qmGetObjectClass(api.ctx(), feature2), api.ClassId("qmFeatureFilterOddEven"));
  Flush();
  for (qmHandle h : {node, feature1, feature2}) {
    // Back to the reference that Make took, so neither the lists nor the refused calls have kept
    // one.
    EXPECT_EQ(APIManager::objectForHandle(h)->retainCount(), 1) << h;
  }
}

// Switching: each kind in its own enabled list; switching an area layer off
// also makes every pooled drape forget its tile, so the next frame paints it
// again without the layer; points and lines leave the drapes alone.
TEST_F(LayerClasses, SetEnabledPerKind) {
  LayerMgr& manager = LayerMgr::Get();
  // Makes sure there is a drape at index 0 to watch.
  manager.PrepareTexturePool(1);
  LayerTexture* drape = manager.texture_pool()[0];
  const struct {
    unsigned cls;
    LayerContainer& container;
    bool resets;
  } kinds[] = {{point_cls, manager.points, false}, {line_cls, manager.lines, false}, {area_cls, manager.areas, true}};
  for (const auto& k : kinds) {
    const qmHandle layer = Layer(k.cls, "*");
    VectorLayer::Layer* l = LayerOf(layer);
    // The full list holds the layer once it has been created, before anything is switched on here.
    ASSERT_EQ(std::count(k.container.all().begin(), k.container.all().end(), l), 1);
    ASSERT_TRUE(api.Call(layer, k.cls, "setEnabled", "u", 1u));
    // Switching on must list the layer exactly once; a second entry would fail here too.
    EXPECT_EQ(std::count(k.container.enabled().begin(), k.container.enabled().end(), l), 1);
    drape->AppendPoly(nullptr, 0xff0000ffu);
    // The tile id is set afresh in each round, so every kind starts from 42 and a change can only
    // come from its own switching off.
    drape->Prepare(42);
    ASSERT_EQ(drape->GetLastTileId(), 42u);
    ASSERT_TRUE(api.Call(layer, k.cls, "setEnabled", "u", 0u));
    EXPECT_EQ(std::count(k.container.enabled().begin(), k.container.enabled().end(), l), 0);
    EXPECT_EQ(drape->GetLastTileId(), k.resets ? LayerTexture::kNoTile : 42u) << k.cls;
  }
}

// A label limit belongs to the group, whichever layer sets it.
TEST_F(LayerClasses, LabelLimitOfTheGroup) {
  const qmHandle a = Layer(point_cls, "*"), b = Layer(point_cls, "*");
  ASSERT_TRUE(api.Call(a, point_cls, "setLabelLimit", "uu", 2u, 4u));
  EXPECT_EQ(LayerMgr::Get().LabelLimit(2), 4u);
  // The second layer's call replaces the value set through the first: 7, not the sum 11.
  ASSERT_TRUE(api.Call(b, point_cls, "setLabelLimit", "uu", 2u, 7u));
  EXPECT_EQ(LayerMgr::Get().LabelLimit(2), 7u);
  // A group for which no limit was set answers 0.
  EXPECT_EQ(LayerMgr::Get().LabelLimit(0), 0u);
}

}  // namespace
