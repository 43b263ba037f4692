// A newer batch of requests cancels the older requests that have not begun
// their transfer, but a transfer already under way runs to its end and
// delivers its tile. One request slot: the transfer holds it, so the second
// request waits for a slot when the batch arrives.
#include <gtest/gtest.h>

#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

using namespace servertest;
using server::TilePhase;
using server::TileResult;

namespace {

class Batches : public NginxTileTest {
 protected:
  // True when the active request of `node` is in `phase`.
  bool InPhase(base::Node* node, TilePhase phase) {
    for (ILocalServerRequest* r : s->m_active) {
      auto* t = dynamic_cast<server::ILocalTileRequest*>(r);
      if (t && t->m_node == node) return t->phase() == phase;
    }
    return false;
  }
};

TEST_F(Batches, NewerBatchCancelsWaitingRequestsButNotATransferUnderWay) {
  // 64 KB at 64 KB/s: the first tile's transfer lasts about a second.
  Begin("location /quillmoor/ { limit_rate 64k; }",
        {{"load_priority", "none"}, {"post_priority", "none"}, {"net_priority", "none"}, {"network_ports", "1"}});
  ServeLevel(3, 200, 3);
  bodies[0] = TileBody(7, JpegEif(std::string(64 * 1024, 'T')));
  Serve(rels[0], bodies[0]);

  s->LoadImagery(nodes[0], 0, false, Processor(0), false);
  ASSERT_TRUE(PumpUntil(s, [&] { return InPhase(nodes[0], TilePhase::Transferring); }));
  s->LoadImagery(nodes[1], 0, false, Processor(1), false);
  ASSERT_TRUE(PumpUntil(s, [&] { return InPhase(nodes[1], TilePhase::Waiting); }));
  ASSERT_TRUE(InPhase(nodes[0], TilePhase::Transferring))
      << "the transfer under way did not survive the second request (a newer batch)";

  s->LoadImagery(nodes[2], 0, false, Processor(2), false);  // the newer batch
  ASSERT_TRUE(PumpUntilComplete(s, 3, 20));
  EXPECT_EQ(SeenOf(0).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(0).bytes, bodies[0]);
  EXPECT_EQ(SeenOf(1).result, unsigned(TileResult::Cancelled));
  EXPECT_EQ(SeenOf(1).post, 0);
  EXPECT_EQ(SeenOf(2).result, unsigned(TileResult::Loaded));
  EXPECT_EQ(SeenOf(2).bytes, bodies[2]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SeenOf(i).complete, 1) << i;
  const std::string log = nginx->AccessLog();
  EXPECT_EQ(log.find(rels[1]), std::string::npos) << log;
  EXPECT_EQ(CheckCache(), 2u);
  EXPECT_EQ(tree.root.m_refcount, 0u);
}

}  // namespace
