// qmFLIR, qmQuillmoor, qmView and qmProjector, and the registration of the
// client's five classes.
#include <cmath>

#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/scripting/client.api.h"
#include "quillmoor/client/scripting/script.args.h"

unsigned qmFLIR::classTag = 0;
unsigned qmQuillmoor::classTag = 0;
unsigned qmView::classTag = 0;
unsigned qmProjector::classTag = 0;

namespace {

qmClass* qmFLIR_alloc() { return mem::pool_new<qmFLIR>(); }
qmClass* qmQuillmoor_alloc() { return mem::pool_new<qmQuillmoor>(); }
// The object is not bound to a planet here; getPlanet does that after creating one.
qmClass* qmPlanet_alloc() { return mem::pool_new<qmPlanet>(); }
qmClass* qmView_alloc() { return mem::pool_new<qmView>(); }
qmClass* qmProjector_alloc() { return mem::pool_new<qmProjector>(); }

// The first value that is not a valid unit index. Anything from here up is rejected before
// m_unit_table is read, so only 0 to 7 reach the table.
constexpr unsigned kUnknownUnit = 8;

// The active planet's projector, or null with the error set.
Projector* ActiveProjector(qmAPIContext* ctx) {
  if (!global::active_planet) {
    ctx->setError("Internal planet reference is null");
    return nullptr;
  }
  // Points into the planet itself, so it is valid only as long as that planet is. The projector
  // methods therefore fetch it anew on each call and do not store it.
  return &global::active_planet->m_projector;
}

}  // namespace

bool qmFLIR::init(qmAPIContext*) {
  m_flir.setup();
  return true;
}

bool qmFLIR::setState(qmAPIContext* ctx, double pan, double tilt, double time) {
  // All three values are checked before add_state, so a refused call records nothing.
  if (!std::isfinite(pan)) return script::Refuse(ctx, "setState", "pan", pan);
  if (!std::isfinite(tilt)) return script::Refuse(ctx, "setState", "tilt", tilt);
  if (!std::isfinite(time)) return script::Refuse(ctx, "setState", "time", time);
  // Adding 0.5 and taking the floor rounds to whole numbers with halves going up: 2.5 becomes 3
  // and -2.5 becomes -2. The time keeps its fraction.
  m_flir.add_state(std::floor(pan + 0.5), std::floor(tilt + 0.5), time);
  return true;
}

bool qmFLIR::getState(qmAPIContext* ctx, double time) {
  const Vector2<double> state = m_flir.get_state(time);
  return script::SetVector(ctx, state.x, state.y, 0, 0);
}

void qmFLIR::InitializeClass() {
  QM_METHOD(qmFLIR, init, qmReturnObject, nullptr, "");
  QM_METHOD(qmFLIR, setState, qmReturnObject, nullptr, "");
  QM_METHOD(qmFLIR, getState, qmReturnObject, nullptr, "");
}

// Each call makes a new object bound to the planet active at that moment. With no active planet it
// still succeeds, and the object's planet methods then fail in Live. After the client remakes its
// planet, a script has to call this again.
bool qmQuillmoor::getPlanet(qmAPIContext* ctx) {
  qmPlanet* planet = mem::pool_new<qmPlanet>();
  planet->m_planet = global::active_planet;
  return ctx->setObjectResult(planet, true);
}

bool qmQuillmoor::convertUnits(qmAPIContext* ctx, double value, const char* from, const char* to) {
  const unsigned a = base::Units::string_to_unit(from);
  if (a >= kUnknownUnit) return ctx->setError("Unknown unit type for 'from' parameter of convertUnits()!");
  const unsigned b = base::Units::string_to_unit(to);
  if (b >= kUnknownUnit) return ctx->setError("Unknown unit type for 'to' parameter of convertUnits()!");
  // Goes through a common base unit: multiply by the source factor, divide by the target factor.
  // With factors 1000 and 1, a value of 2 gives 2000.
  return ctx->setFloatingResult((value * base::Units::m_unit_table[a]) * (1.0 / base::Units::m_unit_table[b]));
}

void qmQuillmoor::InitializeClass() {
  QM_METHOD(qmQuillmoor, getPlanet, qmReturnObject, nullptr, "");
  QM_METHOD(qmQuillmoor, convertUnits, qmReturnNone, nullptr, "");
}

// Like the other projector methods, this returns false when there is no planet and leaves the
// error that ActiveProjector set.
bool qmProjector::enable(qmAPIContext* ctx) {
  Projector* p = ActiveProjector(ctx);
  if (p) p->SetEnabled(true);
  return p != nullptr;
}

bool qmProjector::disable(qmAPIContext* ctx) {
  Projector* p = ActiveProjector(ctx);
  if (p) p->SetEnabled(false);
  return p != nullptr;
}

bool qmProjector::setOverlay(qmAPIContext* ctx, unsigned on) {
  Projector* p = ActiveProjector(ctx);
  if (p) p->SetOverlay(on != 0);
  return p != nullptr;
}

bool qmProjector::setOverlayRegion(qmAPIContext* ctx, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  Projector* p = ActiveProjector(ctx);
  // The four words are signed pixels.
  if (p) {
    // The casts restore the sign before the widening to double: 0xFFFFFFFF becomes -1.0, where a
    // direct conversion would give 4294967295.0.
    p->SetOverlayRegion(AABR<double>(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                                     static_cast<int32_t>(y1)));
  }
  return p != nullptr;
}

bool qmProjector::setSource(qmAPIContext* ctx, const char* name) {
  Projector* p = ActiveProjector(ctx);
  if (p) p->SetSource(name);
  return p != nullptr;
}

bool qmProjector::setBlendingFactor(qmAPIContext* ctx, double factor) {
  Projector* p = ActiveProjector(ctx);
  if (p) p->SetBlendingFactor(factor);
  return p != nullptr;
}

void qmProjector::InitializeClass() {
  QM_METHOD(qmProjector, enable, qmReturnNone, nullptr, "");
  QM_METHOD(qmProjector, disable, qmReturnNone, nullptr, "");
  QM_METHOD(qmProjector, setOverlay, qmReturnNone, nullptr, "");
  QM_METHOD(qmProjector, setOverlayRegion, qmReturnNone, nullptr, "");
  QM_METHOD(qmProjector, setSource, qmReturnNone, nullptr, "");
  QM_METHOD(qmProjector, setBlendingFactor, qmReturnNone, nullptr, "");
}

// Pairs each class name with the function that allocates it. This has to run before a script
// creates one of these classes by name.
void quillmoor_api_init() {
  qmRegisterClass<qmFLIR>("qmFLIR", &qmFLIR_alloc);
  qmRegisterClass<qmQuillmoor>("qmQuillmoor", &qmQuillmoor_alloc);
  qmRegisterClass<qmPlanet>("qmPlanet", &qmPlanet_alloc);
  qmRegisterClass<qmView>("qmView", &qmView_alloc);
  qmRegisterClass<qmProjector>("qmProjector", &qmProjector_alloc);
}
