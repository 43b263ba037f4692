// The steps of a scanbeam that do not depend on the output: bundling, ending
// edges, swapping crossing edges and moving up to the next beam.
#include "framework/core/gpc/gpc.sweep.h"

namespace gpc_detail {

// Merges edges that coincide at the bottom of the beam and continue above it. e0 is the last such
// edge seen. Parities are combined by XOR and moved to the rightmost edge, the head, while the
// tails are cleared and so count for nothing. Two equal subject edges followed by a clip edge
// leave a head with subject 1 ^ 1 = 0 and clip 1.
void BundleEdges(Edge* aet, double yb, double epsilon) {
  Edge* e0 = aet;
  aet->bundle[kAbove][aet->type] = (aet->top.y != yb);
  aet->bundle[kAbove][!aet->type] = 0;
  aet->bstate[kAbove] = kUnbundled;
  for (Edge* ne = aet->next; ne; ne = ne->next) {
    const int t = ne->type, o = !ne->type;
    ne->bundle[kAbove][t] = (ne->top.y != yb);
    ne->bundle[kAbove][o] = 0;
    ne->bstate[kAbove] = kUnbundled;
    if (ne->bundle[kAbove][t]) {
      if (std::fabs(e0->xb - ne->xb) <= epsilon && std::fabs(e0->dx - ne->dx) <= epsilon && e0->top.y != yb) {
        ne->bundle[kAbove][t] ^= e0->bundle[kAbove][t];
        ne->bundle[kAbove][o] = e0->bundle[kAbove][o];
        ne->bstate[kAbove] = kBundleHead;
        e0->bundle[kAbove][kClip] = 0;
        e0->bundle[kAbove][kSubj] = 0;
        e0->bstate[kAbove] = kBundleTail;
      }
      e0 = ne;
    }
  }
}

void EndEdges(Edge** aet, double yb, double yt) {
  for (Edge* edge = *aet; edge; edge = edge->next) {
    // An edge that ended at yb leaves the list but keeps its own next pointer, so the loop can go
    // on from it.
    if (edge->top.y == yb) {
      Edge* prev_edge = edge->prev;
      Edge* next_edge = edge->next;
      if (prev_edge) prev_edge->next = next_edge; else *aet = next_edge;
      if (next_edge) next_edge->prev = prev_edge;
      // When a bundle's head ends, the tail before it takes over the contour, and becomes a head
      // itself if yet another tail precedes it.
      if (edge->bstate[kBelow] == kBundleHead && prev_edge && prev_edge->bstate[kBelow] == kBundleTail) {
        prev_edge->outp[kBelow] = edge->outp[kBelow];
        prev_edge->bstate[kBelow] = kUnbundled;
        if (prev_edge->prev && prev_edge->prev->bstate[kBelow] == kBundleTail) prev_edge->bstate[kBelow] = kBundleHead;
      }
    } else if (edge->top.y == yt) {
      // Uses the stored x rather than the formula below, so rounding cannot move the end point.
      edge->xt = edge->top.x;
    } else {
      edge->xt = edge->bot.x + edge->dx * (yt - edge->bot.y);
    }
  }
}

// Swaps the two bundles (heads with their tails). Degenerate input can order
// crossings so that b no longer follows a; then the table is left as it is
// rather than broken.
void SwapAtCrossing(Edge** aet, Edge* a, Edge* b) {
  // Confirms that b comes after a before any link is changed.
  Edge* follow = a->next;
  while (follow && follow != b) follow = follow->next;
  if (!follow) return;
  Edge* prev_edge = a->prev;
  Edge* next_edge = b->next;
  if (next_edge) next_edge->prev = a;
  if (a->bstate[kAbove] == kBundleHead) {
    while (prev_edge && prev_edge->bstate[kAbove] == kBundleTail) prev_edge = prev_edge->prev;
  }
  // With t the tail of a, the run t a c b becomes c b t a.
  if (!prev_edge) {
    (*aet)->prev = b;
    b->next = *aet;
    *aet = a->next;
  } else {
    prev_edge->next->prev = b;
    b->next = prev_edge->next;
    prev_edge->next = a->next;
  }
  // Needs the old a->next, so it must come before the last assignment.
  a->next->prev = prev_edge;
  b->next->prev = b;
  a->next = next_edge;
}

void PrepareNextBeam(Edge** aet, double yt) {
  Edge* next_edge = nullptr;
  for (Edge* edge = *aet; edge; edge = next_edge) {
    next_edge = edge->next;
    Edge* succ = edge->succ;
    // The successor takes the edge's place in the list and inherits its upper state as its lower
    // one. An edge that ends at yt without a successor stays until EndEdges removes it in the next
    // beam.
    if (edge->top.y == yt && succ) {
      succ->outp[kBelow] = edge->outp[kAbove];
      succ->bstate[kBelow] = edge->bstate[kAbove];
      succ->bundle[kBelow][kClip] = edge->bundle[kAbove][kClip];
      succ->bundle[kBelow][kSubj] = edge->bundle[kAbove][kSubj];
      Edge* prev_edge = edge->prev;
      if (prev_edge) prev_edge->next = succ; else *aet = succ;
      if (next_edge) next_edge->prev = succ;
      succ->prev = prev_edge;
      succ->next = next_edge;
    } else {
      edge->outp[kBelow] = edge->outp[kAbove];
      edge->bstate[kBelow] = edge->bstate[kAbove];
      edge->bundle[kBelow][kClip] = edge->bundle[kAbove][kClip];
      edge->bundle[kBelow][kSubj] = edge->bundle[kAbove][kSubj];
      edge->xb = edge->xt;
    }
    // Cleared so that a contour of this beam is not taken for one of the next.
    edge->outp[kAbove] = nullptr;
  }
}

}  // namespace gpc_detail
