/* The program's scene: the camera, markers, picks and models, reached by
 * class and method name through the program's context ("qmScenegraph",
 * "qmScenegraphNode", "qmCamera", "qmMesh", "qmObject3d"), as the shell's
 * camera proxy and scripts reach them. Main thread, between qmGlobeStart and
 * qmGlobeStop; the scene graph owns every node made here. Failures are named
 * on stderr. */
#ifndef QUILLMOOR_GLOBE_SCENE_H
#define QUILLMOOR_GLOBE_SCENE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Places the program's scene camera at longitude, latitude (degrees),
 * altitude (metres above sea level), heading and pitch (degrees, -90
 * straight down). The first call makes the camera under the root
 * ("createCamera" 0) and makes it the current one ("use"). 1, or 0 when a
 * call failed. The values are checked by the caller (qmGlobeViewProblem). */
int qmGlobePlaceCamera(double longitude, double latitude, double altitude, double heading, double pitch);

/* A marker standing on the ground at longitude, latitude (degrees) whose
 * ground lies `ground` metres above sea level: an orange upside-down square
 * pyramid, its tip on the ground, `size` metres high and wide. The marker's
 * node id, or -1 for a value out of range or not finite, or a refused call
 * (nothing added then). */
int qmGlobeAddMarker(double longitude, double latitude, double ground, double size);

/* Arms a pick at (x, y), GL window coordinates (origin bottom left), through
 * "qmScenegraph" "pick"; the next rendered frame answers it. 1, or 0 when
 * the call was refused. */
int qmGlobePick(int x, int y);
/* The node id the last answered pick found, -1 for none; -2 while a pick
 * waits or none was asked for. */
int qmGlobeLastPicked(void);

/* Loads the model `name` (its OBJ file is name + ".obj"; the cache
 * name + ".model" is used or written beside it) under the root with
 * "createObject3d", stands it at longitude, latitude (degrees), altitude
 * (metres), turns it to `heading` (degrees) and scales it so that one model
 * unit is one `unit` ("scaleToWorld": "meter", "kilometer", "feet" ...). The
 * model's node id, or -1 with the refused method and its reason on stderr
 * (the model's file name in the message is `shown`). */
int qmGlobePlaceModel(const char* name, const char* shown, double longitude, double latitude, double altitude,
                      double heading, const char* unit);

/* Forgets the objects held for the scene; qmGlobeStop calls it. */
void qmGlobeSceneForget(void);

#ifdef __cplusplus
}
#endif

#endif
