/*
 * Feeds a tile server from a local nginx and checks what it caches. ServeLevel writes tile files
 * below nginx's folder and keeps their paths and bodies by index; PackFirst builds on the nodes it
 * chose, and CheckCache holds cached files against those bodies. Begin starts nginx before it
 * makes the server, which resolves names there.
 */
#include "quillmoor/localserver/test/nginx.tiles.h"

#include <sys/stat.h>

#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/base/pack/pack.writer.h"

namespace servertest {

// For /a/b/c.eif this makes /a, then /a/b, and leaves out the file's own name. Where a folder
// exists mkdir fails, which is ignored.
void MakeFolders(const std::string& file) {
  for (size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) mkdir(file.substr(0, i).c_str(), 0755);
}

void NginxTileTest::SetUp() {
  ResetSeen();
  filetest::CaptureLog();
  nginx = std::make_unique<test::NginxPeer>();
  self = "http://127.0.0.1:" + std::to_string(nginx->port());
  mkdir(CacheFolder().c_str(), 0755);
}

void NginxTileTest::TearDown() {
  if (s) DestroyTileServer(s);
}

void NginxTileTest::Begin(const std::string& nginx_config, std::map<std::string, std::string> config) {
  nginx->AddServerConfig("location = /resolve { return 200 \"" + self + "\\r\\n\"; }\n" + nginx_config);
  ASSERT_TRUE(nginx->Start());
  config["name_resolve_server"] = self + "/resolve?";
  // Unlike the assignments around it, emplace keeps a local_cache the test has set.
  config.emplace("local_cache", CacheFolder());
  config["imagery_format"] = "jpeg";
  s = MakeTileServer(config);
}

void NginxTileTest::Serve(const std::string& relative, const std::string& body) {
  std::string p = nginx->www() + "/quillmoor/" + relative;
  MakeFolders(p);
  filetest::WriteFile(p, body);
}

void NginxTileTest::ServeLevel(unsigned level, size_t bytes, size_t limit) {
  nodes = tree.Level(level);
  if (nodes.size() > limit) nodes.resize(limit);
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string rel = base::Node::compute_path("m1,m2", base::Eif::kJpeg, nodes[i]->m_id, level) + ".eif";
    std::string body = TileBody(uint32_t(i), JpegEif(std::string(bytes, char('a' + i % 26)) + std::to_string(i)));
    Serve(rel, body);
    rels.push_back(rel);
    bodies.push_back(body);
  }
}

void NginxTileTest::PackFirst(size_t count) {
  pack::PackWriter w;
  unsigned f = w.AddFile("m1,m2", pack::kPackImagery, core::Date::FromFileTime(1500000000));
  for (size_t i = 0; i < count; ++i) {
    // Climbs to the root by (id - 1) >> 2, as in 6, 1, 0. The break at 0 must come before the
    // step, since 0 - 1 would wrap around.
    for (uint64_t id = nodes[i]->m_id;; id = (id - 1) >> 2) {
      std::string payload = JpegEif("packed " + std::to_string(id));
      TileHeader h;
      w.AddChunk(f, id, h, payload.data(), uint32_t(payload.size()));
      if (id == nodes[i]->m_id) packed.push_back(payload);
      if (id == 0) break;
    }
  }
  const std::string path = dir / "tiles.qmp";
  ASSERT_TRUE(w.Write(path));
  ASSERT_NE(pack::g_pack_mgr.LoadPack(path, false), nullptr);
}

size_t NginxTileTest::CheckCache() {
  size_t n = 0;
  for (size_t i = 0; i < rels.size(); ++i) {
    std::string p = CacheFolder() + "/" + rels[i];
    // A tile that was not cached is no failure here; the caller judges the count.
    if (!filetest::Exists(p)) continue;
    ++n;
    EXPECT_EQ(filetest::ReadFile(p), bodies[i]) << rels[i];
  }
  return n;
}

}  // namespace servertest
