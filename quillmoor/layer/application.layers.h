#pragma once
// The application's layer set-up (see qmSetUpApplicationLayers in
// layer.capi.h), for callers already holding the API lock. Main thread.
namespace VectorLayer {

// `list`: comma-separated data-set names; null all three, "" or "none"
// none. False when a filter class is not registered.
bool SetUpApplicationLayers(const char* list);

}  // namespace VectorLayer
