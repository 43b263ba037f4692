/*
 * Turns the option's text into a model record in three steps: split the fields, check each number
 * against its range, then look the file up on disk. The first failure ends the call with a
 * message, held in a buffer that the next refusal overwrites. The record may be partly filled by
 * then, so it counts only when null comes back.
 */
#define _GNU_SOURCE
#include "framework/pinwheel/globe.model.option.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static const char kForm[] = "FILE@LON,LAT,ALT[,HEADING[,UNIT]]";

/* One whole field as a number: nothing before or after it. */
static int read_number(const char* field, double* out) {
  char* end = NULL;
  *out = strtod(field, &end);
  /* An empty field leaves end at its start and is refused. "nan" and "inf" pass here, so the
     caller tests for finite values. */
  return end != field && *end == 0;
}

const char* qmGlobeReadModel(const char* text, qmGlobeModel* model) {
  static char problem[PATH_MAX + 160];
  memset(model, 0, sizeof *model);
  strcpy(model->unit, "meter");
  /* The last "@": a file name may hold one. */
  const char* at = strrchr(text, '@');
  char fields[5][64];
  int count = 0, ok = at && at != text && (size_t)(at - text) < sizeof model->shown;
  /* The fields after the "@", split at the commas: at most five, none
   * longer than a field holds. */
  for (const char* p = ok ? at + 1 : ""; ok;) {
    /* A trailing comma yields one more, empty field, which is refused later. */
    const size_t n = strcspn(p, ",");
    ok = count < 5 && n < sizeof fields[0];
    if (!ok) break;
    memcpy(fields[count], p, n);
    fields[count++][n] = 0;
    if (!p[n]) break;
    p += n + 1;
  }
  /* Same order as the fields and as limits below. A heading not given stays 0 from the memset and
     passes its range. */
  double* numbers[4] = {&model->longitude, &model->latitude, &model->altitude, &model->heading};
  ok = ok && count >= 3;
  for (int i = 0; ok && i < count && i < 4; ++i) ok = read_number(fields[i], numbers[i]);
  if (ok && count == 5) ok = fields[4][0] != 0 && strlen(fields[4]) < sizeof model->unit;
  if (!ok) {
    snprintf(problem, sizeof problem, "the model \"%s\" is not %s", text, kForm);
    return problem;
  }
  memcpy(model->shown, text, (size_t)(at - text));
  model->shown[at - text] = 0;
  if (count == 5) strcpy(model->unit, fields[4]);

  static const struct {
    const char* name;
    double low, high;
  } limits[4] = {{"longitude", -180, 180}, {"latitude", -90, 90}, {"altitude", -12000, 1e9}, {"heading", -360, 360}};
  for (int i = 0; i < 4; ++i) {
    const double v = *numbers[i];
    /* Must come before the range test: a NaN compares false with both limits and would pass it. */
    if (!isfinite(v)) {
      snprintf(problem, sizeof problem, "the %s of the model \"%s\" is not a finite number", limits[i].name, text);
      return problem;
    }
    if (v < limits[i].low || v > limits[i].high) {
      snprintf(problem, sizeof problem, "the %s %g of the model \"%s\" is outside [%g, %g]", limits[i].name, v, text,
               limits[i].low, limits[i].high);
      return problem;
    }
  }

  const size_t n = strlen(model->shown);
  struct stat st;
  char path[PATH_MAX];
  if (n < 5 || strcmp(model->shown + n - 4, ".obj") != 0) {
    snprintf(problem, sizeof problem, "the model file %s is not an .obj file", model->shown);
    return problem;
  }
  /* Cleared because stat succeeds on a folder and sets no errno; the message then says "not a
     file". */
  errno = 0;
  if (stat(model->shown, &st) != 0 || !S_ISREG(st.st_mode) || !realpath(model->shown, path)) {
    snprintf(problem, sizeof problem, "the model file %s cannot be read: %s", model->shown,
             errno ? strerror(errno) : "not a file");
    return problem;
  }
  snprintf(model->name, sizeof model->name, "%.*s", (int)(strlen(path) - 4), path);
  return NULL;
}
