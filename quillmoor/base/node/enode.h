#pragma once
// The drawn tree node: a Node with one elevation slot and three imagery
// slots, the branch state the planet carries from parent to child each
// frame, the tile loads it asks for, and the mesh of its terrain. Main
// thread, except PostProcessor::PostProcess.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/rawarray.h"
#include "framework/image/image.h"
#include "interfaces/postprocessor.h"
#include "interfaces/tile.header.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/misc/geodesy.h"
#include "quillmoor/base/node/minimal.stack.h"
#include "quillmoor/base/node/node.h"

class qmAutoElevation;

namespace base {

class NodeMgr;

// One pending load: elevation, imagery or a vector-layer node (the last four
// words are the layer's, zero for the other two kinds).
struct LoadData {
  enum Kind : uint32_t { kElevation = 0, kImagery = 1, kLayer = 2 };
  Node* m_node;
  uint32_t m_stack;
  Kind m_kind;
  const char* m_layer;
  IPostProcessor* m_processor;
  uint32_t m_version;
  uint32_t m_flag;
};

// Bilinear samples of a square float grid of side n; exact grid lines read
// no neighbour beyond them.
struct RegionSampler {
  RegionSampler(const float* grid, unsigned n) : m_grid(grid), m_n(n) {}
  float Sample(double x, double y) const;
  const float* m_grid;
  unsigned m_n;
};

class ENode : public Node {
 public:
  // Branch flag bits.
  enum : uint32_t {
    kPendingImagery0 = 1u << 0,  // + slot
    kPendingElevation = 1u << 3,
    kBubbleImagery0 = 1u << 4,  // + slot; elevation is slot 3
    kBubbleElevation = 1u << 7,
    kOwnBits = 7u << 9,  // the node's own, kept by BranchReset
  };
  static const unsigned kElevationSlot = 3;

  struct FadeRecord {
    uint32_t m_id = ~0u;
    ENode* m_from = nullptr;
    ENode* m_to = nullptr;
    uint32_t m_word = 0;
    void Clear() { *this = FadeRecord(); }
    void Zero() { m_id = 0, m_from = m_to = nullptr, m_word = 0; }
  };

  // Receives one tile for one slot of a node from the tile server.
  class PostProcessor : public IPostProcessor {
   public:
    PostProcessor(ENode* node, uint32_t stack, bool elevation);
    void PostProcess(const TileHeader& header, const void* data, unsigned size) override;
    void Complete(unsigned result) override;

    image::Image m_image;
    Eif::Header m_eif;
    Range<double> m_range;  // metres
    uint32_t m_stack;
    ENode* m_node;
    uint8_t m_elevation;
    uint8_t m_compressed;
    TileHeader m_header;

   private:
    bool CompleteElevation(ElevationMinimalStack* stack);
    void CompleteImagery(ImageryMinimalStack* stack);
  };

  ENode();
  ~ENode() override;

  // Node.
  Node* create() override;
  void setup() override;
  void release_self(bool flag) override;
  void update_timestamp() override;
  void release_child(unsigned index, bool flag) override;

  void Update();
  void BranchReset();
  void BranchCopyFromParent();
  void BranchUpdate(double fade);
  void BranchSetNodeElevation();
  void BranchSetNodeImagery(unsigned slot);
  void BranchBubble();
  void SetStacks();
  ElevationMinimalStack* GetElevationMinimalStack(uint32_t id) const;
  ImageryMinimalStack* GetImageryMinimalStack(uint32_t id) const;
  // Appends the loads this node needs to lists[0..2] while budget lasts.
  void RequestImageryAndTerrain(qm::rawarray<LoadData>* lists, unsigned& budget);
  void release_imagery(bool flag);
  void release_elevation(bool flag);
  void release_imagery_and_elevation_recursive(bool flag);

  // Elevation lookup; points are (longitude, latitude) in radians.
  static ENode* GetDeepestNode(ENode* start, const Vector2<double>& point);
  double GetElevation(const Vector2<double>& point) const;
  double GetElevation(const float* grid, const Vector2<double>& point) const;

  // The terrain mesh.
  static void Initialize();
  static AABR<double> GetExpandedGridRegion(const AABR<double>& region);
  void RecomputeBoundingBox();
  void TransformVertices();

  ElevationMinimalStack* elevation() const { return m_elevation_slot.m_data; }
  ImageryMinimalStack* imagery(unsigned slot) const { return m_imagery_slot[slot].m_data; }
  ENode* parent() const { return static_cast<ENode*>(m_parent); }

  uint32_t m_branch_flags;
  ENode* m_nearest[4];  // imagery slots 0-2, elevation
  FadeRecord m_fade;
  FadeRecord m_pending_fade;
  qm::vector<ElevationStackTranslation> m_elevation_list;
  qm::vector<ElevationStackTranslation> m_elevation_list2;
  ElevationStackTranslation m_elevation_slot;
  qm::vector<ImageryStackTranslation> m_imagery_list;
  qm::vector<ImageryStackTranslation> m_imagery_list2;
  ImageryStackTranslation m_imagery_slot[3];
  uint32_t m_planet_word0;
  uint32_t m_planet_word1;

  static NodeMgr* m_nodemgr;
  // The planet's count of free load slots; every completed load gives one
  // back. Set by the planet with the node manager.
  static unsigned* m_tile_load_slots;
  static unsigned load_priority;
  // The elevation probes; the list holds a reference to each.
  static qm::rawarray<qmAutoElevation*> m_elevation_objects;
  static void AppendElevationObject(qmAutoElevation* object);
  static void RemoveElevationObject(qmAutoElevation* object);

  // The mesh builder's scratch, made by Initialize.
  static float* transformed_vertices;  // n x n x 4
  static float* lerped_elevation;      // g x g
  static double* tmpx;
  static double* tmpy;

 private:
  void BubbleBranch(unsigned slot);
  void EmptySlots();
  // The g x g samples of this node's region from src's grid into
  // lerped_elevation; the smallest and largest sample.
  void SampleSource(const ENode* src, float& lo, float& hi) const;
};

// Whether the pooled texture of the stack is still its own; marks it used.
bool CheckImagery(ImageryMinimalStack* stack);

}  // namespace base

namespace earth {
double altitude_meters_to_normalized_distance_from_origin(double meters);
}
