/* The application's layers set up as the shell's proxies set them up: the
 * seven filters and the layers made by class name and configured through
 * their methods by name. */
#include "framework/pinwheel/app.layers.h"

#include <stdio.h>
#include <string.h>

#include "framework/core/api/context.methods.h"
#include "framework/pinwheel/byname.h"

/* Whether `name` is one of the comma-separated names of `list`. */
static int listed(const char* list, const char* name) {
  const size_t n = strlen(name);
  for (const char* p = list; *p;) {
    const size_t length = strcspn(p, ",");
    if (length == n && strncmp(p, name, n) == 0) return 1;
    p += length;
    if (*p == ',') ++p;
  }
  return 0;
}

/* A new object of the class, kept for the process as the shell keeps its
 * filters (it was handed out autoreleased). */
static qmObject make_kept(const char* class_name) {
  qmObject object = qmMakeObject(qmClassId(class_name));
  const qmHandle ctx = qmByNameContext();
  if (object.handle) qmSend(ctx, ctx, QM_CONTEXT_RETAIN, "@", object.handle);
  return object;
}

typedef struct {
  qmObject image, icon, animation, fader, node, text0, text1;
} Filters;

/* In the shell's creation order, with the settings it sends. */
static int make_filters(Filters* f) {
  f->image = make_kept("qmLabelFilterImageMobile");
  f->icon = make_kept("qmLabelFilterImage");
  f->animation = make_kept("qmLabelAnimatorMobile");
  f->fader = make_kept("qmLabelAnimatorFader");
  f->node = make_kept("qmNodeFilterDefault");
  f->text0 = make_kept("qmLabelFilterTextMobile");
  f->text1 = make_kept("qmLabelFilterTextMobile");
  if (qmByNameFailed()) return 0;
  int ok = qmCall(f->icon, "setFormat", "u", 2u) /* BMP */
           && qmCall(f->icon, "setRect", "uuuuuuu", 7u, 0u, 0u, (unsigned)-16, (unsigned)-16, 32u, 32u) &&
           qmCall(f->icon, "setColumn", "u", 0u) && qmCall(f->node, "setRenderingMode", "u", 2u)
           /* The shell's record (0.6, 1.0, 0.8, 1.0) goes out first, third,
            * second, fourth: light blue. */
           && qmCall(f->node, "setFgColor", "ffff", 0.6, 0.8, 1.0, 1.0) && qmCall(f->node, "setDepthOrder", "u", 0u) &&
           qmCall(f->node, "setDepthTest", "u", 1u) && qmCall(f->node, "setDepthMask", "u", 1u);
  const char* const font = "Arial:12.antialiased.bold.soft_shadow";
  unsigned mode = 0;
  for (qmObject* text = &f->text0; ok && text <= &f->text1; ++text) {
    ok = qmCall(*text, "setMode", "u", mode++) && qmCall(*text, "setFont", "*", font) &&
         qmCall(*text, "setRect", "uuuuuuu", 7u, 2u, 2u, 0u, 0u, 256u, 32u);
  }
  return ok;
}

/* A layer of the class bound to the data set, still switched off while it
 * is configured. */
static qmObject make_layer(const char* class_name, const char* data_set) {
  qmObject layer = qmMakeObject(qmClassId(class_name));
  if (!layer.handle || !qmCall(layer, "create", "") || !qmCall(layer, "setURL", "*", data_set) ||
      !qmCall(layer, "setEnabled", "u", 0u))
    layer.handle = 0;
  return layer;
}

int qmGlobeSetUpLayers(const char* list) {
  if (!list) list = "borders,ppl,layer_550.points";
  if (!*list || strcmp(list, "none") == 0) return 1;
  Filters f;
  if (!make_filters(&f)) return 0;
  /* Filter handles go with "u", as the shell sends them. */
  int ok = 1;
  if (listed(list, "borders")) {
    qmObject borders = make_layer("qmLineLayer", "borders");
    ok = borders.handle && qmCall(borders, "setTesselationFactor", "f", 0.5) &&
         qmCall(borders, "setFilterTile", "uuu", 0u, 0u, f.node.handle) && qmCall(borders, "setEnabled", "u", 1u);
  }
  if (ok && listed(list, "ppl")) {
    qmObject cities = make_layer("qmPointLayer", "ppl");
    ok = cities.handle && qmCall(cities, "setFilterLabel", "uu", 0u, f.text0.handle) &&
         qmCall(cities, "setGID", "u", 0u) && qmCall(cities, "setLabelLimit", "uu", 0u, 4u) &&
         qmCall(cities, "setFilterAnimator", "uu", 0u, f.fader.handle) && qmCall(cities, "setEnabled", "u", 1u);
  }
  if (ok && listed(list, "layer_550.points")) {
    qmObject places = make_layer("qmPointLayer", "layer_550.points");
    /* The text part follows the icon's animation. */
    ok = places.handle && qmCall(places, "setFilterLabel", "uu", 0u, f.icon.handle) &&
         qmCall(places, "setFilterLabel", "uu", 1u, f.text1.handle) && qmCall(places, "setGID", "u", 2u) &&
         qmCall(places, "setLabelLimit", "uu", 2u, 4u) &&
         qmCall(places, "setFilterAnimator", "uu", 0u, f.fader.handle) && qmCall(places, "setEnabled", "u", 1u);
  }
  return ok;
}
