/* The program's --model option, FILE@LON,LAT,ALT[,HEADING[,UNIT]]: read and
 * checked before the globe starts. Any thread; the caller owns the record. */
#ifndef QUILLMOOR_GLOBE_MODEL_OPTION_H
#define QUILLMOOR_GLOBE_MODEL_OPTION_H

#include <limits.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  char shown[PATH_MAX]; /* FILE as given */
  char name[PATH_MAX];  /* FILE's absolute path without ".obj": the model's name */
  double longitude, latitude, altitude, heading;
  char unit[32]; /* "meter" when not given */
} qmGlobeModel;

/* Reads `text` into `model`. Null, or why it is refused: FILE not an
 * existing ".obj" file, a number malformed, not finite or out of range
 * (longitude [-180, 180], latitude [-90, 90], altitude [-12000, 1e9] metres,
 * heading [-360, 360] degrees), a unit empty or too long. Whether the unit
 * is known is the scene graph's to say when the model is placed. The
 * problem text is static. */
const char* qmGlobeReadModel(const char* text, qmGlobeModel* model);

#ifdef __cplusplus
}
#endif

#endif
