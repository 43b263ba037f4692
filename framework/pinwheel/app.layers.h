/* The application's layers set up by class and method name, as the shell
 * sets them up when the coverage map arrives: the seven filters (kept for
 * the process) and, of "borders" (a line layer), "ppl" and
 * "layer_550.points" (point layers), those `list` names, each created,
 * bound, configured and switched on. Null names all three; "" or "none"
 * none. 1, or 0 when a class or call failed (named on stderr). Main thread,
 * without the API lock, after qmByNameUse. */
#ifndef QUILLMOOR_APP_LAYERS_H
#define QUILLMOOR_APP_LAYERS_H

#ifdef __cplusplus
extern "C" {
#endif

int qmGlobeSetUpLayers(const char* list);

#ifdef __cplusplus
}
#endif

#endif
