/*
 * Combines one flag, which stays set until FiltersShown, with the count of label decodes in
 * flight.
 */
#include "quillmoor/layer/filters/filter.changes.h"

#include "quillmoor/layer/filters/image.loader.h"

namespace VectorLayer {

namespace {
bool g_changed = false;
}

void NoteFilterChange() { g_changed = true; }

bool FiltersWantFrame() { return g_changed || LabelImagesInFlight() > 0; }

void FiltersShown() { g_changed = false; }

}  // namespace VectorLayer
