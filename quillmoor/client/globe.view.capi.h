/* The program's hold on the globe's frames: whether
 * the client wants another frame (the driver of the framework's
 * non-continuous run mode asks before each one, and sleeps while none is
 * wanted). Any thread; each entry holds the API lock for its call, except
 * qmGlobeAwaitChange, which must be called without it. */
#ifndef QUILLMOOR_GLOBE_VIEW_CAPI_H
#define QUILLMOOR_GLOBE_VIEW_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 while another frame would show something new: stacks not yet current,
 * the camera or sun moved, loads in flight or just completed, a cross-fade
 * running, a pick queued. 0 for a settled globe. */
QM_API int qmGlobeFrameWanted(void);

/* Why the next frame is wanted: 0 not at all (the globe is settled); 1 only
 * for what the tile server is fetching (the coverage map for the stacks,
 * tiles in flight or just arrived), so the frame is worth drawing as soon as
 * the next one arrives; 2 for anything else (the camera or sun moved, a
 * cross-fade running, a pick queued), which changes from tick to tick. */
QM_API int qmGlobeFrameNeed(void);

/* Sleeps until something from outside the frame makes a frame worth drawing
 * (the scene changed, a tile or the coverage map the tile
 * server finished), or
 * `seconds` pass. 1 when woken by such a change; a change made before the
 * call ends it at once. For the thread that drives frames, holding no API
 * lock. */
QM_API int qmGlobeAwaitChange(double seconds);

/* The frames the planet was rendered in and the tile load slots their
 * requests took, since the client started. */
QM_API void qmGlobeFrameCounts(unsigned* frames, unsigned* requests);

/* The ground's height in metres above sea level at longitude, latitude
 * (degrees) as the loaded terrain has it; 0 without a planet. */
QM_API double qmGlobeGroundElevation(double longitude, double latitude);

#ifdef __cplusplus
}
#endif

#endif
