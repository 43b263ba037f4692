#include "quillmoor/client/labeler/null.seams.h"

namespace {

class NullPointLabeler : public IPointLabeler {
 public:
  void SetCamera(const base::Camera&) override {}
  void Render(double) override {}
};

class NullHingedLabeler : public IHingedLabeler {
 public:
  void SetCamera(const base::Camera&) override {}
  void Render(double) override {}
};

}  // namespace

IPointLabeler* IPointLabeler::Create() { return new NullPointLabeler(); }
IHingedLabeler* IHingedLabeler::Create() { return new NullHingedLabeler(); }

namespace client {
ILayerMgr* CreateLayerMgr() { return new NullLayerMgr(); }
}  // namespace client
