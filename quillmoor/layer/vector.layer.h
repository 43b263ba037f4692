#pragma once
// A vector layer: its data set, load state and parsed header (columns and
// buffers), the label filters and animators that make and move the label
// parts, the feature map, and the pool of label slots every layer's features
// share. Main thread only: tile decoding works on copies and its results are
// taken in on the main thread.
#include <cstdint>

#include "framework/core/util/uuid.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/matrix44.h"
#include "interfaces/layer/feature.filters.h"
#include "interfaces/layer/label.filters.h"
#include "interfaces/layer/label.style.h"
#include "interfaces/layer/node.style.h"
#include "quillmoor/base/node/object.manager.h"
#include "quillmoor/layer/feature/feature.mgr.h"
#include "quillmoor/layer/format/layer.header.h"

namespace base {
class Node;
}
struct TileHeader;

namespace VectorLayer {

class LayerNode;
struct DecodedTile;

class Layer {
 public:
  // Flag bits: 2 dynamic (in memory), 3 reload under way (the old data stays
  // usable), 4-6 the load state; 0, 1 and 7 are kept as they are.
  enum Flags : uint8_t { kDynamic = 1u << 2, kReload = 1u << 3 };
  enum State : unsigned { kIdle = 0, kHeaderRequested = 1, kHeaderLoaded = 2, kRootRequested = 3, kReady = 4 };

  // The label slots of all features: 32, made by Initialize, freed by
  // Shutdown.
  static constexpr unsigned kLabelSlots = 32;
  static base::object_managerLM<AXLabel>* feature_label_manager;

  Layer();
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  static constexpr unsigned kRows = 4;

  // Each takes a reference on the object.
  void AddNodeFilter(unsigned row, INodeFilter* filter);
  void AddFeatureFilter(IFeatureFilter* filter);
  void AddLabelFilter(ILabelFilter* filter);
  void AddLabelAnimator(ILabelAnimator* animator);
  // The feature with that id, made when absent (the map holds a reference).
  Feature* AddFeature(const QMID& id);
  // Lets go of the data set, the parsed header (its version stays), the
  // node, feature and label filters, the animators and the features (features still referred to
  // elsewhere live on without a layer); state idle. Loads in flight are
  // disowned: their results are dropped.
  void Release();
  // The planet goes: the node tree is destroyed while the tiles still
  // exist and loads in flight are disowned; what was asked for or loaded
  // from the tree is asked for again under the next planet (the header
  // stays).
  void DropTree();
  // Release, then keeps a copy of the data-set name (none for null).
  void Bind(const char* url);
  // The per-use step of the load state machine; true when the layer can
  // be drawn (ready, or reloading with a tree).
  bool Init();
  // A ready layer goes idle with the reload flag set.
  void Invalidate();
  // Asks the tile server for the header when a load slot is free.
  void LoadHeader();
  // Asks for the root (no parent) or a child's tile when a load slot is
  // free: the load goes on the planet's load list.
  void LoadNode(LayerNode* parent, unsigned child, bool refresh);
  // A node load's answer (result as for the header). The parent is found
  // again on the parent tile's data list: it may have gone meanwhile.
  void CompleteNode(base::Node* tile, unsigned child, uint32_t header_version, unsigned result,
                    const TileHeader& header, DecodedTile& decoded);
  // The header load's answer (server result codes: 2 cancelled, 3 loaded,
  // 4 failed, 5 unchanged). True when the layer took it.
  bool SetupHeader(const void* data, size_t size, uint32_t version, unsigned result);

  unsigned GetState() const { return (flags >> 4) & 7u; }
  void SetState(unsigned state) { flags = uint8_t((flags & ~0x70u) | ((state & 7u) << 4)); }

  // Columns (the header's, then any added).
  unsigned GetColumnCount() const { return unsigned(file_info.columns.size()); }
  const M_Column* GetColumn(unsigned index) const;
  int GetColumnIndex(const char* key) const;
  // A global column of type 4 (double) or 0 (bytes); -1 and nothing added
  // for a null or empty key.
  int AddColumnNum(const char* key, const char* extra, double value);
  int AddColumnBin(const char* key, const char* extra, const core::static_buffer& value);

  // Whether `layer` still exists and is in the life (binding) that had
  // `generation` when a load was issued.
  static bool IsCurrent(const Layer* layer, uint64_t generation);
  uint64_t generation() const { return m_generation; }

  uint8_t flags = 0;
  QMID uuid{};
  uint32_t group_id = 0;
  uint32_t reserved = 0;
  uint32_t label_budget = 0;
  float tessellation_factor = 0;
  // The geometry type of the list that made the layer (0 points, 2 lines,
  // 3 areas); a binding leaves it. An in-memory layer's header type stays
  // 0 whatever it holds: this says what its geometries are.
  uint32_t drawn_type = 0;
  // The geometry type its nodes hold: the header's, or for an in-memory
  // layer what its list draws.
  uint32_t held_type() const {
    return (flags & kDynamic) && file_info.geometry_type == 0 ? drawn_type : file_info.geometry_type;
  }
  bool has_url = false;
  qm::string url;
  LayerFileInfo file_info;
  LayerNode* root = nullptr;  // owned

  // Every element holds a reference.
  qm::vector<INodeFilter*> node_filters[kRows];
  qm::vector<IFeatureFilter*> feature_filters;
  qm::vector<ILabelFilter*> label_filters;
  qm::vector<ILabelAnimator*> label_animators;
  FeatureMgr features;
  // One style per row, edited in place by the row's node filters.
  NodeStyle node_styles[kRows];
  // The view-projections of the drawing passes, made as each pass begins.
  Matrix44<double> pass_matrices[kRows];

 private:
  // The in-memory layer ("*"): ready at once with an empty root.
  void SetupDynamic();
  int AddColumn(const char* key, const char* extra, uint32_t bits, const void* value, uint32_t length);
  void NewGeneration();
  uint64_t m_generation = 0;
};

}  // namespace VectorLayer
