// The exported entries of globe.view.capi.h.
#include <cmath>

#include "framework/core/api/api.lock.h"
#include "framework/core/global.h"
#include "framework/core/system/frame.wake.h"
#include "framework/core/system/timer.h"
#include "interfaces/resource.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/client/globe.view.capi.h"
#include "quillmoor/client/planet/planet.h"
#include "quillmoor/client/quillmoor.h"
#include "quillmoor/scenegraph/scenegraph.h"

// Without a client the answer is 0, the same as for a settled globe.
extern "C" int qmGlobeFrameWanted(void) {
  AutoApiLock lock;
  Quillmoor* client = global::active_quillmoor;
  return client && client->FrameWanted() ? 1 : 0;
}

// The cast passes the enum's own numbers out, so kSettled, kTiles and kChange must stay 0, 1 and 2
// as the C header promises.
extern "C" int qmGlobeFrameNeed(void) {
  AutoApiLock lock;
  Quillmoor* client = global::active_quillmoor;
  return client ? static_cast<int>(client->FrameNeed()) : 0;
}

// Takes no API lock: a thread sleeping here with the lock held would keep the other entries
// waiting.
extern "C" int qmGlobeAwaitChange(double seconds) { return core::WaitFrameWake(seconds) ? 1 : 0; }

extern "C" void qmGlobeFrameCounts(unsigned* frames, unsigned* requests) {
  AutoApiLock lock;
  Quillmoor* client = global::active_quillmoor;
  // Either pointer may be null when the caller wants just one count.
  if (frames) *frames = client ? client->m_frame_watch.m_frames : 0;
  if (requests) *requests = client ? client->m_frame_watch.m_requests : 0;
}

extern "C" double qmGlobeGroundElevation(double longitude, double latitude) {
  Planet* planet = global::active_planet;
  if (!planet || !std::isfinite(longitude) || !std::isfinite(latitude)) return 0.0;
  const double k = M_PI / 180.0;
  // GetElevation takes radians and measures from the globe's centre in earth radii, so 1.001
  // leaves 0.001 radii above sea level, then scaled to metres.
  return (planet->GetElevation(Vector2<double>(longitude * k, latitude * k)) - 1.0) * earth::kMetersPerUnit;
}
