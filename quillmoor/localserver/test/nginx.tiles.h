#pragma once
// A tile server fed by a real nginx on loopback: nginx resolves every key to
// itself ("/resolve") and serves tiles at their protocol paths; the tests add
// locations, start the server with their settings and compare what lands in
// the cache with what nginx serves.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/nginx.peer.h"
#include "quillmoor/localserver/test/tile.fixture.h"

namespace servertest {

// Makes every folder above `file`.
void MakeFolders(const std::string& file);

class NginxTileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts nginx with `nginx_config` added, then the tile server with
  // `config` (name resolution to nginx, the cache in the test's folder
  // unless `config` names one, imagery as jpeg).
  void Begin(const std::string& nginx_config, std::map<std::string, std::string> config);
  // Puts `body` at `relative` below nginx's "quillmoor/" folder.
  void Serve(const std::string& relative, const std::string& body);
  // Serves a jpeg tile of stack "m1,m2" for each node of `level` (at most
  // `limit`), `bytes` long plus its index: nodes, rels and bodies line up.
  void ServeLevel(unsigned level, size_t bytes, size_t limit = 100000);
  // The first `count` served tiles (and their ancestors) also in a pack,
  // with other bytes than nginx serves: packed[i] is the EIF payload of node
  // i's tile there (version 0).
  void PackFirst(size_t count);
  // Every cached tile is byte-identical to its origin; returns how many.
  size_t CheckCache();
  std::string CacheFolder() const { return dir.path() + "/cache"; }

  filetest::TempDir dir;
  NodeTree tree;
  std::unique_ptr<test::NginxPeer> nginx;
  std::string self;  // "http://127.0.0.1:<port>"
  std::vector<base::Node*> nodes;
  std::vector<std::string> rels, bodies, packed;
  server::LocalServer* s = nullptr;
};

}  // namespace servertest
