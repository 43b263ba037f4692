/* The program's "app" mode: the globe started as the application starts it.
 * Main thread; call before anything has started the core. */
#ifndef QUILLMOOR_SHELL_APP_H
#define QUILLMOOR_SHELL_APP_H

#ifdef __cplusplus
extern "C" {
#endif

/* argv holds the mode's own options. Exit status: 0, 1 for a failed start,
 * 2 for bad options. */
int qmRunApplication(int argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif
