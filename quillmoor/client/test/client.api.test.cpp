// The client's scriptable classes driven as the shell drives them: by class
// and method name through the exported C interface, over a started planet on
// the do-nothing device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "framework/core/api/pointer.registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/test.peer.h"
#include "quillmoor/base/base.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/client/planet/test/planet.fixture.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/client/scripting/client.api.h"
#include "quillmoor/client/scripting/script.args.h"
#include "quillmoor/client/test/vector.callback.h"
#include "quillmoor/localserver/test/api.caller.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both names alias globals that outlive a test, so SetUp() has to point them at its own caller and
// clear the report. Without that, a call count from an earlier test would spoil the check for
// exactly one call.
clienttest::VectorCall& g_report = clienttest::g_vector_call;
qmHandle& g_ctx = clienttest::g_vector_ctx;

// Holds a script-side client and planet object made anew for each test. Tests make their calls on
// these handles and then read the effect straight from the C++ planet or Quillmoor, so both sides
// of the interface are checked together.
class ClientClasses : public clienttest::PlanetFixture {
 protected:
  void SetUp() override {
    PlanetFixture::SetUp();
    qmInit();  // the caller's context may have started it
    base::Initialize();
    quillmoor_api_init();
    g_ctx = api.ctx();
    g_report = clienttest::VectorCall();
    quillmoor_cls = api.ClassId("qmQuillmoor");
    planet_cls = api.ClassId("qmPlanet");
    flir_cls = api.ClassId("qmFLIR");
    projector_cls = api.ClassId("qmProjector");
    client = api.Make(quillmoor_cls);
    // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use both handles
    // without checking them again. TearDown() still runs.
    ASSERT_NE(client, 0u);
    planet_object = GetPlanet();
    ASSERT_NE(planet_object, 0u);
  }
  void TearDown() override {
    // PlanetNumbers leaves the global pointing at this fixture's member, which dies with the
    // fixture. Clearing it here keeps it from dangling into the next test; a pointer to some other
    // client is left alone.
    if (global::active_quillmoor == &quillmoor) global::active_quillmoor = nullptr;
    PlanetFixture::TearDown();
  }
  // Asks the client object for its planet through the script interface. The call is expected to
  // succeed even when no planet is active; the null reference shows up only when the returned
  // object is used, which ErrorTexts relies on. EXPECT is used because ASSERT cannot return from a
  // function with a result.
  qmHandle GetPlanet() {
    EXPECT_TRUE(api.Call(client, quillmoor_cls, "getPlanet", "")) << api.Error();
    return api.Object();
  }
  // The components of a qmVector result.
  std::vector<double> Vec() {
    // Reads the caller's latest result, so it belongs directly after the call that produced it.
    // The component indices start at 1, and four values are returned even where a test looks at
    // only the first two.
    const qmHandle v = api.Object();
    return {qmGetf(api.ctx(), v, 1), qmGetf(api.ctx(), v, 2), qmGetf(api.ctx(), v, 3), qmGetf(api.ctx(), v, 4)};
  }
  // Scripts pass the callback as a 32-bit unsigned number, so a token stands in for the address.
  // The check that the function lies above 4 GB proves the token is needed: a pointer cut to 32
  // bits could not work by luck.
  unsigned Token() {
    EXPECT_GT(reinterpret_cast<uintptr_t>(&clienttest::RecordVectorCall), uintptr_t{0xFFFFFFFF});
    return qmPointerToken(reinterpret_cast<const void*>(&clienttest::RecordVectorCall));
  }

  apitest::Caller api;
  unsigned quillmoor_cls = 0, planet_cls = 0, flir_cls = 0, projector_cls = 0;
  qmHandle client = 0, planet_object = 0;
  // Has no widget and is not active until a test sets global::active_quillmoor to it. That gives
  // the two error levels in ErrorTexts: no client at all, and a client without a widget.
  Quillmoor quillmoor;
};

// Builds the bad calls as closures, then runs them in one loop. The closures capture by reference
// and change globals only while they run, each restoring what it changed, so the cases do not
// depend on their order.
TEST_F(ClientClasses, ErrorTexts) {
  // A planet object fetched before the planet existed.
  Planet* real = global::active_planet;
  // The object takes its planet reference when it is fetched. Restoring the global afterwards does
  // not repair it: the first case still expects a null reference with the real planet active
  // again.
  global::active_planet = nullptr;
  const qmHandle early = GetPlanet();
  global::active_planet = real;
  // One kept across a new planet.
  const qmHandle kept = GetPlanet();
  // Serves only as a different active planet. The object in `kept` was fetched for the real one,
  // and must be refused while this one is active, with the same text as a null reference.
  Planet other;
  const qmHandle number = api.Number(3);
  // A genuine qmVector, borrowed from a region result, so that in the computeTarget cases the
  // number object is the only wrong argument. It also shows that node id 0 is accepted.
  const qmHandle vec = [&] {
    EXPECT_TRUE(api.Call(planet_object, planet_cls, "getNodeRegion", "f", 0.0));
    return api.Object();
  }();
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* error;
  };
  const Case cases[] = {
      {"a planet fetched too early", [&] { return api.Call(early, planet_cls, "setFog", "u", 1u); },
       "Internal planet reference is null"},
      {"a planet kept across a new one",
       [&] {
         global::active_planet = &other;
         const bool ok = api.Call(kept, planet_cls, "setFog", "u", 1u);
         global::active_planet = real;
         return ok;
       },
       "Internal planet reference is null"},
      {"a projector without a planet",
       [&] {
         // The global must be null before Make() runs, so that the projector is both created and
         // enabled without a planet.
         global::active_planet = nullptr;
         const bool ok = api.Call(api.Make(projector_cls), projector_cls, "enable", "");
         global::active_planet = real;
         return ok;
       },
       "Internal planet reference is null"},
      {"the sun without a client", [&] { return api.Call(planet_object, planet_cls, "setSunPosition", "ff", 1.0, 2.0); },
       "Internal quillmoor reference is null"},
      {"the accurate elevation without a planet",
       [&] { return api.Call(early, planet_cls, "getGroundElevationAccurateAsync", "ffuu", 1.0, 2.0, 0u, 0u); },
       "Internal quillmoor reference is null"},
      {"computeTarget2 without a client",
       [&] { return api.Call(planet_object, planet_cls, "computeTarget2", "ffuf", 1.0, 2.0, 10u, 0.0); },
       "active Quillmoor reference is null"},
      {"computeTarget2 without a widget",
       [&] {
         // With a client active, the call gets past the first check and reaches the one for the
         // widget, which has its own text.
         global::active_quillmoor = &quillmoor;
         const bool ok = api.Call(planet_object, planet_cls, "computeTarget2", "ffuf", 1.0, 2.0, 10u, 0.0);
         global::active_quillmoor = nullptr;
         return ok;
       },
       "active Quillmoor widget reference is null"},
      {"computeIntersectionOrTangentCoord without a widget",
       [&] {
         global::active_quillmoor = &quillmoor;
         const bool ok = api.Call(planet_object, planet_cls, "computeIntersectionOrTangentCoord", "ff", 1.0, 2.0);
         global::active_quillmoor = nullptr;
         return ok;
       },
       "active Quillmoor widget reference is null"},
      {"an elevation probe without a planet",
       [&] { return api.Call(early, planet_cls, "createAutoElevationObject", "ffuu", 1.0, 2.0, 0u, 0u); },
       "Planet is not initialized\n"},
      {"a number as the position",
       [&] { return api.Call(planet_object, planet_cls, "computeTarget", "@@uf", number, vec, 10u, 0.0); },
       "Need 3 qmVector arguments"},
      {"a number as the orientation",
       [&] { return api.Call(planet_object, planet_cls, "computeTarget", "@@uf", vec, number, 10u, 0.0); },
       "Need 3 qmVector arguments"},
      {"debug mode 4", [&] { return api.Call(planet_object, planet_cls, "setDebugRenderMode", "uu", 4u, 1u); },
       "Unknown debug render mode!"},
      {"both units unknown",
       [&] { return api.Call(client, quillmoor_cls, "convertUnits", "f**", 1.0, "parsec", "league"); },
       "Unknown unit type for 'from' parameter of convertUnits()!"},
      {"the second unit unknown",
       [&] { return api.Call(client, quillmoor_cls, "convertUnits", "f**", 1.0, "kilo", "league"); },
       "Unknown unit type for 'to' parameter of convertUnits()!"},
      // Numbers that cannot be used: refused, naming the argument.
      {"a NaN node id", [&] { return api.Call(planet_object, planet_cls, "highlightNode", "f", kNaN); },
       "highlightNode: argument 'id'"},
      {"a node id beyond 64 bits", [&] { return api.Call(planet_object, planet_cls, "highlightNode", "f", 1e20); },
       "highlightNode: argument 'id'"},
      {"a negative region id", [&] { return api.Call(planet_object, planet_cls, "getNodeRegion", "f", -1.0); },
       "getNodeRegion: argument 'id'"},
      {"an infinite region id", [&] { return api.Call(planet_object, planet_cls, "getNodeRegion", "f", kInf); },
       "getNodeRegion: argument 'id'"},
      {"a pixel beyond an int",
       [&] { return api.Call(planet_object, planet_cls, "computeIntersectionOrTangentCoord", "ff", 1e10, 0.0); },
       "computeIntersectionOrTangentCoord: argument 'x'"},
      {"a NaN pixel",
       [&] { return api.Call(planet_object, planet_cls, "computeIntersectionOrTangentCoord", "ff", 0.0, kNaN); },
       "computeIntersectionOrTangentCoord: argument 'y'"},
      {"a NaN sun", [&] { return api.Call(planet_object, planet_cls, "setSunPosition", "ff", kNaN, 0.0); },
       "setSunPosition: argument 'longitude'"},
      {"an infinite sun latitude",
       [&] { return api.Call(planet_object, planet_cls, "setSunPosition", "ff", 0.0, -kInf); },
       "setSunPosition: argument 'latitude'"},
      {"an infinite multiplier",
       [&] { return api.Call(planet_object, planet_cls, "setSubdivisionMultiplier", "f", kInf); },
       "setSubdivisionMultiplier: argument 'multiplier'"},
      {"a NaN pan",
       [&] { return api.Call(api.Make(flir_cls), flir_cls, "setState", "fff", kNaN, 1.0, 1.0); },
       "setState: argument 'pan'"},
  };
  // Taken before the loop so that the refused calls can be shown to leave the planet as it was,
  // the infinite multiplier and the unknown debug mode among them.
  const double threshold = planet->m_subdivision_threshold;
  const uint32_t flags = planet->m_flags;
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    // Compares only as many characters as the expected text has, so a message may go on after the
    // argument's name. A message shorter than expected still fails.
    EXPECT_EQ(api.Error().substr(0, std::strlen(c.error)), c.error) << c.what;
  }
  EXPECT_EQ(planet->m_subdivision_threshold, threshold) << "refused values change nothing";
  EXPECT_EQ(planet->m_flags, flags);
  EXPECT_FALSE(planet->m_projector.m_flags & 1);
}

TEST_F(ClientClasses, ConvertUnitsAgainstProj) {
  const std::string proj = test::RequirePeer("proj");
  ASSERT_FALSE(proj.empty());
  // Metres per unit as PROJ lists them, for our eight names.
  FILE* pipe = popen((proj + " -lu").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, double> factors;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string id;
    double f;
    // A line that does not start with a word and a number is skipped, so headings or blank lines
    // do no harm.
    if (in >> id >> f) factors[id] = f;
  }
  pclose(pipe);
  // The name scripts use comes first, PROJ's identifier for the same unit second.
  const std::pair<const char*, const char*> units[] = {{"meter", "m"}, {"feet", "ft"},   {"inch", "in"},
                                                       {"centimeter", "cm"}, {"millimeter", "mm"}, {"mile", "mi"},
                                                       {"kilometer", "km"}, {"yard", "yd"}};
  for (const auto& from : units) {
    for (const auto& to : units) {
      ASSERT_TRUE(api.Call(client, quillmoor_cls, "convertUnits", "f**", 3.5, from.first, to.first)) << api.Error();
      // Goes through metres: 3.5 feet to inches is 3.5 * 0.3048 / 0.0254 = 42. A unit PROJ did not
      // list makes at() throw, which fails the test instead of dividing by zero.
      const double expected = 3.5 * factors.at(from.second) / factors.at(to.second);
      // The tolerance is relative because the results range from millimetres in a mile to miles in
      // a millimetre.
      EXPECT_NEAR(api.Float(), expected, 1e-12 * expected) << from.first << " -> " << to.first;
    }
  }
}

TEST_F(ClientClasses, PlanetNumbers) {
  // setSunPosition writes to the active client and fails without one. TearDown() resets the
  // pointer.
  global::active_quillmoor = &quillmoor;
  // Longitude wraps by 360, so 190 becomes -170. Latitude wraps by 180, so 95 becomes -85; it is
  // neither clamped to 90 nor mirrored over the pole to 85.
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "setSunPosition", "ff", 190.0, 95.0));
  EXPECT_EQ(quillmoor.m_sun_position.x, -170.0);
  EXPECT_EQ(quillmoor.m_sun_position.y, -85.0);
  for (uint64_t id : {uint64_t{1}, uint64_t{7}, uint64_t{0x1234}, uint64_t{987654321}}) {
    // Ids travel as doubles, which hold whole numbers exactly up to 2^53, so these arrive
    // unchanged.
    ASSERT_TRUE(api.Call(planet_object, planet_cls, "getNodeRegion", "f", double(id)));
    const std::vector<double> v = Vec();
    const AABR<double> r = base::Node::compute_region(id, false);
    // Degrees per radian: regions are computed in radians and handed to scripts in degrees. The
    // comparison below is exact, so the script side has to multiply by this same value.
    const double k = 57.29577951308232;
    EXPECT_EQ(v, (std::vector<double>{r.min.x * k, r.min.y * k, r.max.x * k, r.max.y * k})) << id;
  }
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "getGroundElevation", "ff", 10.0, 20.0));
  EXPECT_EQ(api.Float(), 0.0) << "no terrain";
  // A node given a mountain 2,500 m high everywhere (terrain arrives parent
  // first): its ground answers it.
  GiveTerrain(Reach(1), 0.0);
  // The ancestors get ground at 0 m, so an answer of 2,500 can only come from node 7 itself.
  GiveTerrain(Reach(2), 0.0);
  base::ENode* node = Reach(7);
  GiveTerrain(node, 2500.0);
  const Vector2<double> c = node->m_region.Center();
  const double k = 57.29577951308232;
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "getGroundElevation", "ff", c.x * k, c.y * k));
  EXPECT_NEAR(api.Float(), 2500.0, 1.0);
  // Debug modes in the flag word's order: fog, wireframe, boxes, highlight.
  for (unsigned mode = 0; mode < 4; ++mode) {
    // Mode n owns bit n, so mode 2 is the value 4. Each mode is switched on and off again before
    // the next; mode 4 is refused in ErrorTexts.
    ASSERT_TRUE(api.Call(planet_object, planet_cls, "setDebugRenderMode", "uu", mode, 1u));
    EXPECT_TRUE(planet->m_flags & (1u << mode)) << mode;
    ASSERT_TRUE(api.Call(planet_object, planet_cls, "setDebugRenderMode", "uu", mode, 0u));
    EXPECT_FALSE(planet->m_flags & (1u << mode)) << mode;
  }
  // Both planet colours and the cloud colour are kept for the renderer.
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "setPlanetColor", "ffffffff", 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8));
  // Planet colours are stored as floats, hence the f suffixes: 0.1f and 0.1 are different values.
  // The cloud colour below stays in doubles.
  EXPECT_EQ(planet->m_planet_colors[0], Vector4<float>(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(planet->m_planet_colors[1], Vector4<float>(0.5f, 0.6f, 0.7f, 0.8f));
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "setCloudColor", "ffff", 0.9, 0.8, 0.7, 0.6));
  EXPECT_EQ(planet->m_drawing.m_atmo.m_cloud_color, Vector4<double>(0.9, 0.8, 0.7, 0.6));
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "setSubdivisionMultiplier", "f", 0.75));
  // The stored threshold is 512 times the multiplier: 0.75 * 512 = 384.
  EXPECT_EQ(planet->m_subdivision_threshold, 384.0);
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "highlightNode", "f", 5.0));
  EXPECT_TRUE(planet->m_flags & Planet::kHighlight);
  EXPECT_EQ(planet->m_highlight_id, 5u);
  // A negative id is the way to switch the highlight off, clearing both the flag and the id.
  // getNodeRegion, by contrast, refuses -1.
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "highlightNode", "f", -1.0));
  EXPECT_FALSE(planet->m_flags & Planet::kHighlight);
  EXPECT_EQ(planet->m_highlight_id, 0u);
}

TEST_F(ClientClasses, FlirRoundsPanAndTilt) {
  const qmHandle flir = api.Make(flir_cls);
  ASSERT_TRUE(api.Call(flir, flir_cls, "init", ""));
  // 10.5 tells the rounding rules apart: halves go up to 11, where truncation or rounding to even
  // would give 10. 20.4 goes down to 20.
  ASSERT_TRUE(api.Call(flir, flir_cls, "setState", "fff", 10.5, 20.4, 3.0));
  ASSERT_TRUE(api.Call(flir, flir_cls, "getState", "f", 3.0));
  const std::vector<double> v = Vec();
  EXPECT_EQ(v[0], 11.0);
  EXPECT_EQ(v[1], 20.0);
}

TEST_F(ClientClasses, TheAccurateElevationCallsBackOnceBeforeItReturns) {
  const unsigned token = Token();
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "getGroundElevationAccurateAsync", "ffuu", 190.0, 100.0, token,
                       42u))
      << api.Error();
  // Read straight after the call with no update in between, so the callback must have run inside
  // it. The user value comes back unchanged.
  EXPECT_EQ(g_report.calls, 1);
  EXPECT_EQ(g_report.user, 42u);
  // The wrapped point with its elevation (no terrain: 0).
  EXPECT_EQ(g_report.x, -170.0);
  // Latitude wraps as for the sun: 100 - 180 = -80.
  EXPECT_EQ(g_report.y, -80.0);
  EXPECT_EQ(g_report.z, 0.0);
  EXPECT_EQ(core::PointerRegistry::Resolve(token), nullptr) << "the token ends with the call";
}

TEST_F(ClientClasses, AnElevationProbeKeepsItsToken) {
  const unsigned token = Token();
  ASSERT_TRUE(api.Call(planet_object, planet_cls, "createAutoElevationObject", "ffuu", 10.0, 20.0, token, 7u))
      << api.Error();
  EXPECT_NE(api.Object(), 0u);
  // Unlike the one-shot request above, creating a probe must not use up the token: it still
  // resolves to the callback after the call returns.
  EXPECT_EQ(core::PointerRegistry::Resolve(token), reinterpret_cast<void*>(&clienttest::RecordVectorCall));
}

}  // namespace

namespace {

// A script's ray walk is cut at 10,000 steps and a precision that is not a
// positive number counts as 0: 4,294,967,295 steps would hold the main
// thread for about an hour.
TEST(ScriptArgs, RayWalkLimits) {
  // 10,000 itself passes and 10,001 is the first value to be cut. Zero steps stay zero.
  const struct {
    unsigned steps, expected;
  } steps[] = {{0, 0}, {150, 150}, {10000, 10000}, {10001, 10000}, {4294967295u, 10000}};
  for (const auto& c : steps) EXPECT_EQ(script::Steps(c.steps), c.expected) << c.steps;
  const struct {
    // Infinity counts as 0 too, although it is greater than zero, so a plain test for a positive
    // value would not be enough.
    double precision, expected;
  } precisions[] = {{1.5, 1.5}, {0, 0}, {-2, 0}, {kNaN, 0}, {kInf, 0}, {-kInf, 0}};
  for (const auto& c : precisions) EXPECT_EQ(script::Precision(c.precision), c.expected) << c.precision;
}

}  // namespace
