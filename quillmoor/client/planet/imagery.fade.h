#pragma once
// The cross-fade of imagery slot 0: when a finer tile replaces the one a
// node drew, both are drawn for "fade_time" seconds (default 0.3, read once
// per process; 0 or less switches at once) with the finer one's weight
// rising as 3p^2 - 2p^3 of the elapsed share p. The state rides in the
// node's fade records: read from the current one, written to the pending
// one, which the next frame's branch update takes over. Main thread.
#include <cstdint>
#include <functional>

#include "quillmoor/base/node/enode.h"

struct FadeStep {
  base::ENode* sources[2] = {nullptr, nullptr};  // drawn as texture 0 and texture 1
  float weight = 0.0f;                           // of sources[1] over sources[0]
};

// One frame of the fade for a node whose nearest source of slot 0 is `cur`,
// `duration` seconds after the last frame, under stack `stack`. `state` is
// the node's current fade record, `next` receives the one to keep;
// `has_texture` says whether a source's tile is still in the texture pool.
FadeStep CrossFade(uint32_t stack, double duration, double fade_time, base::ENode* cur,
                   const base::ENode::FadeRecord& state, base::ENode::FadeRecord& next,
                   const std::function<bool(const base::ENode*)>& has_texture);

// The planet's form: the node's own records, "fade_time" and the pools.
// Returns the weight; sources[0] and sources[1] receive the two sources.
float GetTextures(uint32_t stack, double duration, base::ENode* node, base::ENode* sources[2]);

// "fade_time" as the process read it first.
double FadeTime();
