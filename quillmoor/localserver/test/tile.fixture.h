#pragma once
// What the tile request tests share: tile bodies as a server sends them, a
// node tree to pin, a processor that records what it received, and an
// inline server (every step on the test's thread) pumped until a condition.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/postprocessor.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.h"

namespace base {
class ImageMap;
}

namespace servertest {

// The 6-byte tile header (version little-endian at 2-5) and then `payload`.
std::string TileBody(uint32_t version, const std::string& payload);
// A 28-byte EIF header of `format` followed by `rest`.
std::string Eif(unsigned format, const std::string& rest);
// A jpeg EIF payload (its stream is not decoded on arrival).
std::string JpegEif(const std::string& stream = "jpeg stream");
// A raw EIF payload of w x h RGB bytes; `missing` bytes of pixels left out.
std::string RawEif(unsigned w, unsigned h, unsigned missing = 0);
// A terrain EIF payload whose kind word is `kind` (1 is terrain).
std::string TerrainEif(uint32_t kind = 1);
// A layer file: "QMVL", version, then a few bytes.
std::string LayerFile(uint32_t version = 17);

// What one processor saw. Ids index a process-wide table.
struct Seen {
  int post = 0, complete = 0, destroyed = 0;
  unsigned result = 0;
  std::string bytes;  // header + payload given to PostProcess
  uint32_t version = 0;
};
Seen& SeenOf(int id);
void ResetSeen();

class RecordingProcessor : public IPostProcessor {
 public:
  explicit RecordingProcessor(int id) : m_id(id) {}
  ~RecordingProcessor() override;
  void PostProcess(const TileHeader& header, const void* data, unsigned size) override;
  void Complete(unsigned result) override;
  int m_id;
};
IPostProcessor* Processor(int id);

class TestNode : public base::Node {
 public:
  base::Node* create() override;
};
// A tree grown down to the node with `id`.
class NodeTree {
 public:
  NodeTree();
  ~NodeTree();
  base::Node* Reach(uint64_t id);
  // Every node of `level`, the tree grown fully down to it.
  std::vector<base::Node*> Level(unsigned level);
  TestNode root;
};

// Stack 0 is "m1,m2", stack 1 "m1", stack 2 "m2", stack 3 "m12".
qm::string StackNames(unsigned stack);
// Interns those four stacks in a fresh coverage map.
void NameStacks(base::ImageMap& map);

// Globals, then an inline server whose start has finished; the cache index
// forgotten first.
server::LocalServer* StartTileServer(const std::map<std::string, std::string>& config);
// StartTileServer, then the four stacks named.
server::LocalServer* MakeTileServer(const std::map<std::string, std::string>& config);
void DestroyTileServer(server::LocalServer* s);
// Pumps the main step until `done` holds or `seconds` pass.
bool PumpUntil(server::LocalServer* s, const std::function<bool()>& done, double seconds = 10);
// Pumps until processors 0 .. count-1 each have their Complete.
bool PumpUntilComplete(server::LocalServer* s, int count, double seconds = 10);

}  // namespace servertest
