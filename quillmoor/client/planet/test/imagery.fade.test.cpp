// The cross-fade of imagery slot 0 over a sequence of frames: a finer tile
// fades in with the smoothstep weight and ends alone; a still finer one
// mid-fade continues from the last; a new stack or a lost texture restarts;
// "fade_time" 0 switches at once.
#include "quillmoor/client/planet/imagery.fade.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/core/global.h"
#include "interfaces/resource.h"

namespace {

using base::ENode;

// Frames of one node: the state the planet's branch update carries over.
struct Frames {
  FadeStep Next(ENode* cur, double dt, uint32_t stack = 7) {
    ENode::FadeRecord next;
    FadeStep step = CrossFade(stack, dt, fade_time, cur, state, next,
                              [this](const ENode* n) { return evicted.count(n) == 0; });
    state = next;
    return step;
  }
  double fade_time = 0.5;
  ENode::FadeRecord state;
  std::set<const ENode*> evicted;
};

void Expect(const FadeStep& s, ENode* first, ENode* second, float weight, const char* what) {
  EXPECT_EQ(s.sources[0], first) << what;
  EXPECT_EQ(s.sources[1], second) << what;
  EXPECT_FLOAT_EQ(s.weight, weight) << what;
}

TEST(ImageryFade, AFinerTileFadesInBySmoothstepAndEndsAlone) {
  ENode coarse, fine;
  Frames f;
  Expect(f.Next(&coarse, 0.125), &coarse, nullptr, 0, "first frame: the coarse tile");
  Expect(f.Next(&fine, 0.125), &coarse, nullptr, 0, "the finer tile arrives: the fade starts");
  Expect(f.Next(&fine, 0.125), &coarse, &fine, 0.15625f, "p = 0.25");
  Expect(f.Next(&fine, 0.125), &coarse, &fine, 0.5f, "p = 0.5");
  Expect(f.Next(&fine, 0.125), &coarse, &fine, 0.84375f, "p = 0.75");
  Expect(f.Next(&fine, 0.125), &fine, nullptr, 0, "after fade_time: the finer tile alone");
  Expect(f.Next(&fine, 0.125), &fine, nullptr, 0, "and it stays so");
  Expect(f.Next(&fine, 0.125), &fine, nullptr, 0, "and it stays so");
}

TEST(ImageryFade, AStillFinerTileMidFadeContinuesFromTheLastOne) {
  ENode a, b, c;
  Frames f;
  f.Next(&a, 0.125);
  f.Next(&b, 0.125);
  f.Next(&b, 0.125);
  f.Next(&b, 0.125);
  Expect(f.Next(&b, 0.125), &a, &b, 0.84375f, "p = 0.75 towards b");
  Expect(f.Next(&c, 0.125), &b, nullptr, 0, "c arrives as the fade to b ends: from b, not yet c");
  Expect(f.Next(&c, 0.125), &b, &c, 0.15625f, "on towards c");
  // The step's whole part is dropped: a long frame carries the rest over.
  Frames g;
  g.Next(&a, 0.1);
  g.Next(&b, 0.1);
  g.Next(&b, 0.25);  // p = 0.5
  Expect(g.Next(&c, 0.375), &b, &c, 0.15625f, "p = 1.25 with c waiting: from b at 0.25");
}

TEST(ImageryFade, ANewStackOrALostTextureStartsAnew) {
  ENode a, b;
  Frames f;
  f.Next(&a, 0.125);
  f.Next(&b, 0.125);
  Expect(f.Next(&b, 0.125), &a, &b, 0.15625f, "fading");
  Expect(f.Next(&b, 0.125, 8), &b, nullptr, 0, "another stack: anew from what the node has");
  Frames g;
  g.Next(&a, 0.125);
  g.Next(&b, 0.125);
  g.Next(&b, 0.125);
  g.evicted.insert(&a);
  Expect(g.Next(&b, 0.125), &b, nullptr, 0, "the coarse tile left the pool: anew");
  Expect(g.Next(nullptr, 0.125), nullptr, nullptr, 0, "no source at all");
}

TEST(ImageryFade, AFadeTimeOfZeroSwitchesAtOnce) {
  ENode a, b;
  for (double fade_time : {0.0, -1.0}) {
    Frames f;
    f.fade_time = fade_time;
    Expect(f.Next(&a, 0.125), &a, nullptr, 0, "first");
    Expect(f.Next(&b, 0.125), &b, nullptr, 0, "the finer tile at once");
  }
  // Read from the configuration once per process.
  global::rscmgr->AddGlobal("fade_time", "0");
  ENode node;
  node.m_nearest[0] = &b;
  ENode* sources[2] = {&a, &a};
  EXPECT_EQ(GetTextures(3, 0.1, &node, sources), 0.0f);
  EXPECT_EQ(sources[0], &b);
  EXPECT_EQ(sources[1], nullptr);
  global::rscmgr->AddGlobal("fade_time", "0.3");
  EXPECT_EQ(FadeTime(), 0.0);
}

TEST(ImageryFade, TheDefaultFadeTimeIsThreeTenths) { EXPECT_DOUBLE_EQ(FadeTime(), 0.3); }

}  // namespace
