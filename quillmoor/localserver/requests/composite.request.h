#pragma once
// One imagery tile of a stack built from tiles of its parts: a stored tile of
// the whole rest of the stack, or one tile per entry (from the packs, the
// disk cache, a terminal ancestor or the network). Every source draws the
// part of the node it adds below the sources above it into a 256 x 256 RGB
// raster, which goes to the requester as a raw tile and, when allowed, to
// the disk cache as a dxt1, jpeg or raw tile.
#include <cstdint>

#include "framework/core/gpc/gpc.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/vector.h"
#include "quillmoor/localserver/requests/request.h"
#include "quillmoor/localserver/requests/tile.request.h"

namespace base {
class Node;
}

namespace server {

class LocalCompositeRequest : public ILocalServerRequest {
 public:
  // One source and the strip it draws.
  struct ChildRequest {
    explicit ChildRequest(LocalImageryRequest* r) : request(r) {}
    // Appends the polygon's triangle strip: positions in [-1, 1] of `region`,
    // texture coordinates in [0, 1] of the source's bounds.
    void BuildTriStrip(gpc_polygon& polygon, const AABR<double>& region);

    qm::vector<Vector2<double> > positions;
    qm::vector<Vector2<double> > texcoords;
    AABR<double> bounds;
    LocalImageryRequest* request;  // owned
    bool done = false;
  };
  // The candidate sources of one stack entry: the entry alone, or the entry
  // and everything below it.
  struct PotentialStack {
    uint32_t single_id;
    qm::string single_name;
    uint32_t rest_id;
    qm::string rest_name;
  };

  LocalCompositeRequest(base::Node* node, const ImageInfo& info, IPostProcessor* processor);
  ~LocalCompositeRequest() override;

  bool Start() override;
  bool Update() override;
  void PostProcess() override;
  void Finish() override;
  void Terminate() override;

  TileResult result() const { return m_result; }
  const ImageInfo& info() const { return m_info; }
  const qm::vector<ChildRequest*>& sources() const { return m_sources; }
  const qm::vector<PotentialStack>& potential() const { return m_potential; }
  bool single_source() const { return m_single; }
  bool do_not_cache() const { return m_no_cache; }
  bool terminal_ancestor() const { return m_terminal_ancestor; }

 private:
  bool Initialize();
  bool FindTerminalAncestor(LocalImageryRequest* request);
  void PassThrough();
  void Composite();
  void CoverSources(double& covered, double& uncovered_limit);
  void Draw();
  void MakeCacheCopy(const unsigned char* raster, unsigned length);
  void SaveCacheCopy();
  void ReleaseChildren(bool terminate);
  void FreeData();
  void Unpin();

  base::Node* m_node;
  ImageInfo m_info;
  qm::vector<ChildRequest*> m_sources;
  qm::vector<PotentialStack> m_potential;
  TileResult m_result = TileResult::None;
  unsigned m_phase = 0;     // 0 choosing, 1 loading, 2 post-processing
  bool m_single = false;    // the one source's tile passes unchanged
  bool m_no_cache = false;  // the result is not stored
  bool m_terminal_ancestor = false;
  bool m_source_failed = false;
};

}  // namespace server
