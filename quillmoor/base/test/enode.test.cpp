// Drawn nodes: load requests within the budget, completion of loads into the
// slots, branch state carried down the tree, and the elevation lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/scripting/base.api.h"
#include "quillmoor/base/test/enode.fixture.h"

namespace {

using base::ElevationMinimalStack;
using base::ENode;
using base::ImageryMinimalStack;
using enodetest::ENodeTree;

// An alias is enough for a suite of its own: gtest takes the suite name from the word given to
// TEST_F, while the fixture class stays ENodeTree.
typedef ENodeTree ENodeRequests;

TEST_F(ENodeRequests, LoadsStartWithinTheBudget) {
  qm::rawarray<base::LoadData> lists[3];
  ENode* n = Reach(5);
  n->SetStacks();

  // With nothing to spend no load starts, and the slots stay open for the next call.
  unsigned budget = 0;
  n->RequestImageryAndTerrain(lists, budget);
  EXPECT_EQ(lists[0].size(), 0u);

  budget = 1;  // elevation first, imagery waits
  n->RequestImageryAndTerrain(lists, budget);
  EXPECT_EQ(budget, 0u);
  ASSERT_EQ(lists[0].size(), 1u);
  const base::LoadData& d = lists[0][0];
  EXPECT_EQ(d.m_node, n);
  // Stack 2 is the elevation slot and stack 1 the first imagery slot; the post-processors are made
  // with the same numbers.
  EXPECT_EQ(d.m_stack, 2u);
  EXPECT_EQ(d.m_kind, base::LoadData::kElevation);
  EXPECT_EQ(d.m_layer, nullptr);
  EXPECT_EQ(d.m_processor, nullptr);
  EXPECT_EQ(d.m_version + d.m_flag, 0u);
  EXPECT_EQ(n->elevation()->m_state, ElevationMinimalStack::kLoading);
  EXPECT_EQ(n->imagery(0)->m_state, ImageryMinimalStack::kUnknown);

  budget = 4;  // elevation is pending now: only the imagery
  n->RequestImageryAndTerrain(lists, budget);
  // One load starts, so only one unit is spent: 4 becomes 3. The elevation slot is already loading
  // and costs nothing.
  EXPECT_EQ(budget, 3u);
  ASSERT_EQ(lists[0].size(), 2u);
  EXPECT_EQ(lists[0][1].m_kind, base::LoadData::kImagery);
  EXPECT_EQ(lists[0][1].m_stack, 1u);
  EXPECT_EQ(n->imagery(0)->m_state, ImageryMinimalStack::kLoading);

  // A child inherits the pending bits: nothing while the parent loads.
  n->BranchSetNodeElevation();
  n->create_children();
  ENode* child = static_cast<ENode*>(n->m_children[0]);
  child->SetStacks();
  // The copy must follow BranchSetNodeElevation, which puts the running elevation load into the
  // parent's flags; copied earlier, the child would not see it.
  child->BranchCopyFromParent();
  // The imagery bit is cleared on both nodes, since the child already holds its own copy. What
  // remains is the elevation bit, so it alone can hold the child back.
  n->m_branch_flags &= ~ENode::kPendingImagery0;
  child->m_branch_flags &= ~ENode::kPendingImagery0;
  budget = 4;
  child->RequestImageryAndTerrain(lists, budget);
  // Still in its starting state although the budget would have paid for it; the one new list entry
  // is the child's imagery.
  EXPECT_EQ(child->elevation()->m_state, ElevationMinimalStack::kTemporary);
  EXPECT_EQ(lists[0].size(), 3u);
  EXPECT_EQ(lists[0][2].m_kind, base::LoadData::kImagery);
}

// One completion per row: the slot's state after it, and the load slot
// that comes back in every row.
struct CompletionCase {
  // Also becomes the test's name suffix, so it has to be unique and made of letters, digits or
  // underscores.
  const char* what;
  bool elevation;
  // The code given to Complete; in the rows below 3 is loaded, 4 failed, 2 cancelled and 5
  // unchanged.
  unsigned result;
  bool terminal;
  // Held as a plain number because elevation and imagery slots each have their own state enum.
  unsigned state;  // expected
};

// Named rows keep the test listing free of raw bytes and addresses.
void PrintTo(const CompletionCase& c, std::ostream* out) { *out << c.what; }

// Each row gets a freshly built tree and node manager, so no slot state leaks from one result to
// the next.
class ENodeCompletion : public ENodeTree, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(ENodeCompletion, TakesTheResultIntoTheSlot) {
  const CompletionCase& c = GetParam();
  ENode* parent = Reach(1);
  // The parent needs its stacks first: a loaded elevation tile is counted in the parent's bubble,
  // which is read further down.
  parent->SetStacks();
  ENode* n = Reach(5);
  n->SetStacks();
  qm::rawarray<base::LoadData> lists[3];
  // Two units start both loads, so the slot under test is loading when the result arrives. That is
  // why an unchanged result is expected to leave it loading.
  unsigned budget = 2;
  n->RequestImageryAndTerrain(lists, budget);

  auto* p = mem::make<ENode::PostProcessor>(n, c.elevation ? 2u : 1u, c.elevation);
  p->m_eif.Set(c.elevation ? 4 : 1, c.terminal, false);
  // Binary 101, children 0 and 2. It should reach the slot's child flags only with a loaded
  // elevation tile.
  p->m_header.SetChildMask(5);
  p->m_range = Range<double>(-100.0, 900.0);
  if (c.elevation) {
    p->m_image.Create(base::TerrainImage);
    // Writes only the diagonal; the check below reads row 7, column 7, which is index 33 * 7 + 7 =
    // 238.
    for (unsigned r = 0; r < 33; ++r) reinterpret_cast<float*>(p->m_image.Map(r))[r] = 0.5f;
  } else {
    p->m_image.Create(base::ImageryImage);
  }
  // A start other than zero shows that Complete adds to the counter: 7 becomes 8, also for failed,
  // cancelled and unchanged loads.
  m_slots = 7;
  p->Complete(c.result);
  mem::_do_free(p);
  EXPECT_EQ(m_slots, 8u);

  if (c.elevation) {
    ElevationMinimalStack* s = n->elevation();
    EXPECT_EQ(s->m_state, c.state);
    bool loaded = c.result == 3;
    EXPECT_EQ(s->m_child_flags, loaded ? 5u : 0u);
    EXPECT_EQ(parent->elevation()->get_elevation_bubble(), loaded ? 1 : 0);
    if (loaded) {
      ASSERT_NE(s->get_elevation_buffer(), nullptr);
      EXPECT_EQ(s->get_elevation_buffer()[33 * 7 + 7], 0.5f);
      // Heights are kept as distances from the earth's centre in units of its radius, 6372795 m:
      // -100 m becomes about 0.9999843 and 900 m about 1.0001412.
      EXPECT_DOUBLE_EQ(n->m_elevation.min, 1.0 - 100.0 / 6372795.0);
      EXPECT_DOUBLE_EQ(n->m_elevation.max, 1.0 + 900.0 / 6372795.0);
    } else if (c.result != 5) {
      // An unchanged result is left out here; its row checks the state, the child flags and the
      // parent's count instead.
      EXPECT_EQ(s->get_elevation_buffer(), nullptr);
    }
  } else {
    ImageryMinimalStack* s = n->imagery(0);
    EXPECT_EQ(s->m_state, c.state);
    bool loaded = c.result == 3;
    EXPECT_EQ(s->get_texture().is_current(), loaded);
    int loads = 0;
    // Summed over every texture the null device made, so an upload into the wrong one would be
    // counted too.
    for (test::NullTexture* t : m_gl.textures.made) loads += t->loads;
    EXPECT_EQ(loads, loaded ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Results, ENodeCompletion,
    ::testing::Values(CompletionCase{"ElevationLoaded", true, 3, false, ElevationMinimalStack::kComplete},
                      CompletionCase{"ElevationTerminal", true, 3, true, ElevationMinimalStack::kTerminal},
                      CompletionCase{"ElevationFailed", true, 4, false, ElevationMinimalStack::kFailed},
                      CompletionCase{"ElevationCancelled", true, 2, false, ElevationMinimalStack::kTemporary},
                      CompletionCase{"ElevationUnchanged", true, 5, false, ElevationMinimalStack::kLoading},
                      CompletionCase{"ImageryLoaded", false, 3, false, ImageryMinimalStack::kComplete},
                      CompletionCase{"ImageryTerminal", false, 3, true, ImageryMinimalStack::kTerminal},
                      CompletionCase{"ImageryFailed", false, 4, false, ImageryMinimalStack::kFailed},
                      CompletionCase{"ImageryCancelled", false, 2, false, ImageryMinimalStack::kUnknown},
                      CompletionCase{"ImageryUnchanged", false, 5, false, ImageryMinimalStack::kLoading}),
    [](const ::testing::TestParamInfo<CompletionCase>& i) { return std::string(i.param.what); });

typedef ENodeTree ENodeBadLoads;

TEST_F(ENodeBadLoads, UnusableTilesCountAsFailedAndKeepTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Range<double> range;
    bool valid;
  };
  // The first row has a usable range, so its refusal has to come through the valid bit; the others
  // keep the bit and carry a range that is inverted or not a number.
  const Case cases[] = {
      {"decoder refused the bytes", Range<double>(0, 100), false},
      {"empty range of a short payload", Range<double>(inf, -inf), true},
      {"inverted range", Range<double>(50, -50), true},
      {"not a number", Range<double>(std::nan(""), 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ENode* n = Reach(5);
    // The rows share one node. Dropping the slot and setting the stacks again gives each row a new
    // one, so a failed state left by the row before cannot pass for this row's result.
    n->release_elevation(false);
    n->SetStacks();
    // A recognisable range, compared exactly afterwards: a refused tile must not overwrite bounds
    // the node already has.
    n->m_elevation = Range<double>(0.999, 1.001);
    n->elevation()->set_loading();
    auto* p = mem::make<ENode::PostProcessor>(n, 2u, true);
    p->m_range = c.range;
    // A new post-processor starts out valid, so the bit has to be taken away by hand.
    if (!c.valid) p->Unmark(IPostProcessor::kValid);
    // The result code still says loaded; the tile itself has to turn it into a failure.
    p->Complete(3);
    mem::_do_free(p);
    EXPECT_EQ(n->elevation()->m_state, ElevationMinimalStack::kFailed);
    EXPECT_EQ(n->m_elevation.min, 0.999);
    EXPECT_EQ(n->m_elevation.max, 1.001);
    // An infinity or a not-a-number taken into the bounds would show up here.
    EXPECT_TRUE(std::isfinite(n->m_radius));
  }
}

TEST_F(ENodeBadLoads, ALoadForADroppedSlotOnlyGivesItsLoadSlotBack) {
  ENode* n = Reach(5);
  n->SetStacks();
  // Made before the release, like a load still under way when its slot goes away.
  auto* p = mem::make<ENode::PostProcessor>(n, 2u, true);
  n->release_imagery_and_elevation_recursive(false);  // the coverage map restarted
  p->m_range = Range<double>(0, 10);
  p->Complete(3);
  mem::_do_free(p);
  // The counter starts at 0 in the fixture, so 1 is exactly this load's slot.
  EXPECT_EQ(m_slots, 1u);
  // Completion must not bring the dropped slot back.
  EXPECT_EQ(n->elevation(), nullptr);
}

TEST_F(ENodeBadLoads, GarbageIsLoggedOnceAndLeftInvalid) {
  filetest::CaptureLog();
  ENode* n = Reach(1);
  for (bool elevation : {true, false}) {
    // Emptied on each pass, so the count of one below applies to this post-processor alone.
    filetest::Logged().clear();
    auto* p = mem::make<ENode::PostProcessor>(n, 2u, elevation);
    EXPECT_TRUE(p->Has(IPostProcessor::kValid));
    const char junk[40] = "definitely not a tile";
    p->PostProcess(TileHeader(), junk, sizeof(junk));
    EXPECT_FALSE(p->Has(IPostProcessor::kValid));
    ASSERT_EQ(filetest::Logged().size(), 1u);
    // Both passes expect the same text; an elevation tile is reported as imagery too.
    EXPECT_EQ(filetest::Logged()[0].msg, "Bad data passed to enode's imagery post-processor!\n");
    EXPECT_EQ(filetest::Logged()[0].src, "enode");
    mem::_do_free(p);
  }
}

typedef ENodeTree ENodeBranch;

TEST_F(ENodeBranch, ImageryWhoseTextureWasTakenBackIsAskedForAgain) {
  ENode* n = Reach(1);
  n->SetStacks();
  // Gives the slot a pooled texture directly, without a request or a post-processor.
  n->imagery(0)->set_complete(m_mgr->GetFreeTexture());
  n->BranchSetNodeImagery(0);
  EXPECT_EQ(n->m_nearest[0], n);
  // Four more requests are enough for the manager to reuse the node's texture, after which the
  // slot's reference to it is out of date.
  for (int i = 0; i < 4; ++i) m_mgr->GetFreeTexture();  // the pool hands it on
  // Cleared by hand, because otherwise the pointer from the first call would hide whether the
  // second call set it again.
  n->m_nearest[0] = nullptr;
  n->BranchSetNodeImagery(0);
  EXPECT_EQ(n->m_nearest[0], nullptr);
  // Back in the state from which a request starts a load.
  EXPECT_EQ(n->imagery(0)->m_state, ImageryMinimalStack::kUnknown);
}

TEST_F(ENodeBranch, TerminalElevationStopsRequestsBelow) {
  ENode* n = Reach(1);
  LoadElevation(
      n, 0, 10, [](unsigned, unsigned) { return 0.0; }, true);
  n->BranchSetNodeElevation();
  EXPECT_EQ(n->m_nearest[ENode::kElevationSlot], n);
  // No load is running: a terminal tile sets the pending bit so that descendants copying the flags
  // ask for no elevation of their own.
  EXPECT_TRUE(n->m_branch_flags & ENode::kPendingElevation);
  ENode* child = Reach(5);
  child->SetStacks();
  child->BranchCopyFromParent();
  EXPECT_EQ(child->m_nearest[ENode::kElevationSlot], n);
  qm::rawarray<base::LoadData> lists[3];
  unsigned budget = 4;
  child->RequestImageryAndTerrain(lists, budget);
  // The budget of 4 would cover both loads, so the missing elevation entry comes from the
  // inherited bit.
  EXPECT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[0][0].m_kind, base::LoadData::kImagery);  // imagery only
}

TEST_F(ENodeBranch, BubbleStopsAtTheFirstMarkedAncestor) {
  // Node 21 hangs below 5, which hangs below 1, which hangs below the root.
  ENode* deep = Reach(21);
  ENode* n5 = static_cast<ENode*>(deep->m_parent);
  ENode* n1 = static_cast<ENode*>(n5->m_parent);
  // A marked node is taken to mean that the way above it is marked as well. Here the root is
  // deliberately left unmarked, so a climb past n1 would show.
  n1->m_branch_flags |= ENode::kBubbleElevation;  // marked by another branch
  // Being its own nearest elevation source gives the deep node something to report upwards.
  deep->m_nearest[ENode::kElevationSlot] = deep;
  deep->BranchBubble();
  EXPECT_TRUE(n5->m_branch_flags & ENode::kBubbleElevation);
  EXPECT_FALSE(m_root.m_branch_flags & ENode::kBubbleElevation);
  // The mark goes on ancestors only, not on the node that reports.
  EXPECT_FALSE(deep->m_branch_flags & ENode::kBubbleElevation);
}

typedef ENodeTree ENodeElevation;

TEST_F(ENodeElevation, SamplerStaysInsideTheGrid) {
  float grid[33 * 33];
  // Each cell holds its own index, 33 * row + column, so a sampled value tells which cells were
  // read.
  for (unsigned i = 0; i < 33 * 33; ++i) grid[i] = float(i);
  base::RegionSampler s(grid, 33);
  // The last cell has no neighbour to the right or below, so blending must not reach for row or
  // column 33.
  EXPECT_EQ(s.Sample(32, 32), grid[33 * 33 - 1]);
  EXPECT_EQ(s.Sample(0, 0), 0.0f);
  // The first argument is the column and the second the row: half a column adds 0.5, half a row
  // 16.5.
  EXPECT_FLOAT_EQ(s.Sample(0.5, 0), 0.5f);
  EXPECT_FLOAT_EQ(s.Sample(0, 0.5), 16.5f);
  // The cell at row 1, column 1 holds 34; half a column and half a row more make 51.
  EXPECT_FLOAT_EQ(s.Sample(1.5, 1.5), 34.0f + 0.5f + 16.5f);
  // A hair beyond the edge reads the edge, not the next row.
  EXPECT_EQ(s.Sample(32.0000001, 32.0000001), grid[33 * 33 - 1]);
  EXPECT_EQ(s.Sample(-1e-9, 0), 0.0f);
}

TEST_F(ENodeElevation, FlatTilesAnswerTheTopOfTheirRange) {
  ENode* n = Reach(5);
  // Equal ends make the helper leave out the grid, so the lookup has only the range to go by.
  LoadElevation(n, 120, 120, [](unsigned, unsigned) { return 0.0; });
  EXPECT_EQ(n->elevation()->get_elevation_buffer(), nullptr);
  EXPECT_DOUBLE_EQ(n->GetElevation(n->m_region.Center()), 1.0 + 120 / 6372795.0);
}

TEST_F(ENodeElevation, GridCornersAndEdges) {
  ENode* n = Reach(5);
  // North-west corner 1, rising towards the east edge.
  LoadElevation(n, 0, 1000, [](unsigned r, unsigned c) { return r == 0 && c == 0 ? 1.0 : c / 32.0 * 2 - 1; });
  // Row 0 is north, so the north-west corner is the smallest longitude with the largest latitude.
  const AABR<double>& r = n->m_region;
  EXPECT_DOUBLE_EQ(n->GetElevation(Vector2<double>(r.min.x, r.max.y)), n->m_elevation.max);  // north-west
  EXPECT_DOUBLE_EQ(n->GetElevation(Vector2<double>(r.min.x, r.min.y)), n->m_elevation.min);  // south-west
  EXPECT_DOUBLE_EQ(n->GetElevation(Vector2<double>(r.max.x, r.min.y)), n->m_elevation.max);  // east edge
  // The middle column is 16, where 16 / 32 * 2 - 1 = 0, halfway up the range at 500 m.
  EXPECT_NEAR(n->GetElevation(Vector2<double>(r.Center().x, r.min.y)), 1.0 + 500 / 6372795.0, 1e-12);
}

TEST_F(ENodeElevation, DeepestNodeClimbsThenDescendsThroughLoadedTiles) {
  ENode* n1 = Reach(1);
  ENode* n5 = Reach(5);
  ENode* n21 = Reach(21);
  // The walk passes only through nodes that have an elevation stack, and the root has no tile
  // loaded to give it one.
  m_root.SetStacks();
  LoadElevation(n1, 0, 10, [](unsigned, unsigned) { return 0.0; });
  LoadElevation(
      n5, 0, 10, [](unsigned, unsigned) { return 0.0; }, true);
  LoadElevation(n21, 0, 10, [](unsigned, unsigned) { return 0.0; });
  Vector2<double> inside21 = n21->m_region.Center();
  // From a node elsewhere: up to the root, down through 1 to terminal 5.
  ENode* other = Reach(2);
  // Node 21 is loaded and holds the point, but the descent ends at terminal node 5.
  EXPECT_EQ(ENode::GetDeepestNode(other, inside21), n5);
  // A child without an elevation stack ends the walk at its parent.
  n1->release_elevation(false);
  // Nodes 5 and 21 still have their tiles; with the stack of node 1 gone, the descent from the
  // root cannot reach them.
  EXPECT_EQ(ENode::GetDeepestNode(other, inside21), &m_root);
  EXPECT_EQ(ENode::GetDeepestNode(n21, inside21), n21);  // it holds the point itself
  // The point lies outside the root's region, so the climb finds no node that holds it.
  EXPECT_EQ(ENode::GetDeepestNode(n21, Vector2<double>(10, 10)), nullptr);
}

}  // namespace

namespace {

typedef enodetest::ENodeTree ENodeRelease;

TEST_F(ENodeRelease, ChildrenAlwaysGoBackToTheNodeManager) {
  base::ENode* n = Reach(1);
  n->create_children();
  base::Node* child = n->m_children[0];
  // Taken after create_children, which draws its nodes from the manager, so the difference of one
  // is the released child alone.
  size_t free_before = m_mgr->m_free.size();
  n->release_child(0, false);  // the manager still lists the child: never freed here
  EXPECT_EQ(n->m_children[0], nullptr);
  EXPECT_EQ(m_mgr->m_free.size(), free_before + 1);
  EXPECT_EQ(m_mgr->m_free.back(), child);
}

}  // namespace

namespace {

typedef enodetest::ENodeTree ENodeProbes;

TEST_F(ENodeProbes, ElevationTilesMoveTheProbesOverThem) {
  base::ENode* n1 = Reach(1);
  base::ENode* n5 = Reach(5);
  base::ENode* n6 = Reach(6);
  qmAutoElevation* inside = mem::pool_new<qmAutoElevation>();
  qmAutoElevation* elsewhere = mem::pool_new<qmAutoElevation>();
  qmAutoElevation* lost = mem::pool_new<qmAutoElevation>();
  Vector2<double> p = n5->m_region.Center();
  inside->longitude = p.x, inside->latitude = p.y;
  Vector2<double> q = n6->m_region.Center();
  elsewhere->longitude = q.x, elsewhere->latitude = q.y;
  // Comparisons with a not-a-number are false, so this probe lies in no tile and must keep its
  // level of -1.
  lost->longitude = std::nan(""), lost->latitude = p.y;
  for (qmAutoElevation* a : {inside, elsewhere, lost}) base::ENode::AppendElevationObject(a);
  // The list holds a reference of its own, which RemoveElevationObject gives back below.
  EXPECT_EQ(inside->retainCount(), 1);

  LoadElevation(n5, 0, 600, [](unsigned, unsigned) { return 0.0; });
  // The level of the tile that set the probe: the root is 0, node 1 is 1 and node 5 is 2. A grid
  // value of 0 is the middle of 0 to 600 m, hence 300 m.
  EXPECT_EQ(inside->level, 2);
  EXPECT_NEAR(inside->radius, 1.0 + 300 / 6372795.0, 1e-12);
  EXPECT_EQ(elsewhere->level, -1);
  EXPECT_EQ(lost->level, -1);
  // A coarser tile arriving later changes nothing.
  LoadElevation(n1, 0, 6000, [](unsigned, unsigned) { return 1.0; });
  EXPECT_EQ(inside->level, 2);
  // Node 6 has no tile, so the coarser one from node 1 is the best so far; its grid value of 1
  // gives the top of the range, 6000 m.
  EXPECT_EQ(elsewhere->level, 1);
  EXPECT_NEAR(elsewhere->radius, 1.0 + 6000 / 6372795.0, 1e-12);

  base::ENode::RemoveElevationObject(elsewhere);
  EXPECT_EQ(elsewhere->retainCount(), 0);
  EXPECT_EQ(base::ENode::m_elevation_objects.size(), 2u);
  // The list is static and outlives the fixture, so the probes must be out of it before they are
  // deleted; otherwise a later test's tile would touch freed memory.
  base::ENode::RemoveElevationObject(inside);
  base::ENode::RemoveElevationObject(lost);
  EXPECT_EQ(base::ENode::m_elevation_objects.size(), 0u);
  // Unregistered here (class id 0): the last release leaves them to us.
  for (qmAutoElevation* a : {inside, elsewhere, lost}) mem::pool_delete(a);
}

}  // namespace

namespace {

typedef enodetest::ENodeTree ENodeBubble;

TEST_F(ENodeBubble, OnlyLoadedTilesLeavingTakeTheirCountAway) {
  base::ENode* n1 = Reach(1);
  // The count lives in the parent's elevation slot, which must exist before the child's load
  // completes.
  n1->SetStacks();
  base::ENode* loaded = Reach(5);
  LoadElevation(loaded, 0, 10, [](unsigned, unsigned) { return 0.0; });
  base::ENode* waiting = Reach(6);
  waiting->SetStacks();
  // Set to loading but never completed, so this tile added nothing to the parent's count.
  waiting->elevation()->set_loading();
  EXPECT_EQ(n1->elevation()->get_elevation_bubble(), 1);
  waiting->release_elevation(false);  // never counted: the count stays
  EXPECT_EQ(n1->elevation()->get_elevation_bubble(), 1);
  // This tile did complete, so its release takes the count from 1 to 0.
  loaded->release_elevation(false);
  EXPECT_EQ(n1->elevation()->get_elevation_bubble(), 0);
}

}  // namespace
