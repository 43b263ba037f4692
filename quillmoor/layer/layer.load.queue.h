#pragma once
// Where a layer's loads go: the planet's layer load slots and its first load
// list. The layer manager points these at the planet that attached it and
// clears them when the planet detaches, so a load that completes after its
// planet is gone finds no counter to give its slot back to. Main thread only.
#include "framework/generic/rawarray.h"
#include "quillmoor/base/node/enode.h"

namespace VectorLayer {

struct LoadQueue {
  unsigned* slots = nullptr;
  qm::rawarray<base::LoadData>* list = nullptr;
  base::Node* root_tile = nullptr;  // the planet's root tile

  // Takes a slot when one is free.
  bool TakeSlot() {
    if (!slots || *slots == 0) return false;
    --*slots;
    return true;
  }
  void GiveSlot() {
    if (slots) ++*slots;
  }
};

// The process's one queue.
LoadQueue& CurrentLoadQueue();

}  // namespace VectorLayer
