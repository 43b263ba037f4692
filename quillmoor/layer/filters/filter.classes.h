#pragma once
// Registers the eleven scriptable filter and animator classes, in the order
// that fixes their class ids (node filters, feature filters, label filters,
// label animators). Main thread, once, after the client's classes.
namespace VectorLayer {

// True the first time; later calls register nothing and answer false.
bool RegisterFilterClasses();

}  // namespace VectorLayer
