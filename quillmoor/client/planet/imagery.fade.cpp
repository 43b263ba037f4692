/*
 * Decides which one or two imagery tiles a node draws in a frame and how strongly the second
 * covers the first. GetTextures feeds CrossFade the node's nearest source and current fade record,
 * and CrossFade writes the record to carry forward. A record with equal ends is at rest; different
 * ends mean a fade is running.
 */
#include "quillmoor/client/planet/imagery.fade.h"

#include <cmath>
#include <cstring>

#include "framework/core/global.h"
#include "framework/core/string/parser.h"
#include "interfaces/resource.h"
#include "quillmoor/client/planet/active.resources.h"

namespace {

// The share is kept as the float's bits in m_word; memcpy moves them without breaking the aliasing
// rules.
float Progress(const base::ENode::FadeRecord& r) {
  float p;
  std::memcpy(&p, &r.m_word, sizeof p);
  return p;
}

void SetProgress(base::ENode::FadeRecord& r, float p) { std::memcpy(&r.m_word, &p, sizeof p); }

}  // namespace

double FadeTime() {
  static const double seconds =
      core::Parser::ToNumber(global::rscmgr ? global::rscmgr->GetGlobal("fade_time", "0.3") : "0.3", 0.3);
  return seconds;
}

FadeStep CrossFade(uint32_t stack, double duration, double fade_time, base::ENode* cur,
                   const base::ENode::FadeRecord& state, base::ENode::FadeRecord& next,
                   const std::function<bool(const base::ENode*)>& has_texture) {
  FadeStep step;
  if (!cur) return step;
  step.sources[0] = cur;
  if (!(fade_time > 0.0)) return step;

  // state and next must be separate records, since state is still read after next has been changed
  // or zeroed.
  next = state;
  float progress = Progress(state);
  // A changed stack or an end whose tile has left the pool restarts the fade, so no lost tile is
  // drawn.
  const bool going_on = state.m_id == stack && state.m_from && has_texture(state.m_from) &&
                        (!state.m_to || has_texture(state.m_to));
  if (!going_on) {
    // Start anew from what the node has now.
    next.m_id = stack;
    next.m_from = next.m_to = cur;
    progress = 0.0f;
  } else if (cur != state.m_from) {
    if (state.m_from == state.m_to) {
      // Progress is still 0 here, so the new tile first shows a frame later.
      next.m_to = cur;  // a finer tile arrived: fade towards it
    } else {
      // Until this reaches 1 the old target stays, even if cur has moved on to another tile.
      progress += float(duration / fade_time);
      if (progress >= 1.0f) {
        if (cur == state.m_to) {
          // Done: the finer tile alone.
          next.Zero();
          step.sources[0] = state.m_to;
          return step;
        }
        // A still finer tile arrived meanwhile: fade on from the last one.
        progress -= std::floor(progress);
        // The overshoot carries into the next fade: 0.9 + 0.3 leaves 0.2, a weight of 0.104.
        next.m_from = state.m_to;
        next.m_to = cur;
      }
    }
  }
  SetProgress(next, progress);
  step.sources[0] = next.m_from;
  step.sources[1] = progress == 0.0f ? nullptr : next.m_to;
  step.weight = progress * progress * (3.0f - 2.0f * progress);
  return step;
}

float GetTextures(uint32_t stack, double duration, base::ENode* node, base::ENode* sources[2]) {
  const FadeStep step =
      CrossFade(stack, duration, FadeTime(), node->m_nearest[0], node->m_fade, node->m_pending_fade,
                [](const base::ENode* n) { return get_active_tx(n, 0) != nullptr; });
  sources[0] = step.sources[0];
  sources[1] = step.sources[1];
  return step.weight;
}
