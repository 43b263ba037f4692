#pragma once
// A node of the tile quadtree over longitude and latitude. Ids: the root is
// 0, child c of node n is 4n + 1 + c. A node splits in two (stacked or side
// by side) or in four, by its aspect on the sphere; every tile source
// computes the same id, region and path from these rules, bit for bit.
// The tree belongs to the main thread.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/range.h"
#include "framework/generic/math/vector.h"

class ILayerTexture;

namespace base {

class Camera;
class NodeData;

// The first id of levels 0 to 15; index with the level & 15.
extern const uint64_t g_offset_table[16];

// The children ordered from the farthest to the nearest as seen from the
// eye (longitude, latitude); the first child-count entries are used.
const unsigned* SortNode(const Vector2<double>& eye, const Vector2<double>& centre, unsigned mode);

class Node {
 public:
  // Split modes.
  enum { kNotSplit = 0, kStacked = 1, kSideBySide = 2, kQuadrants = 3 };

  Node();
  virtual ~Node();

  // A new node of this node's own class.
  virtual Node* create();
  // Called at the end of setup_node.
  virtual void setup() {}
  // Returns the node to its empty state.
  virtual void release_self(bool flag);
  // Called whenever the node is touched.
  virtual void update_timestamp() {}
  virtual void release_child(unsigned index, bool flag);

  // Addressing.
  static unsigned compute_depth(uint64_t id);
  // The branch digits from id up to ancestor_id (the digit nearest the leaf
  // first); false when the ancestor is not on the id's path.
  static bool compute_index_path(qm::vector<uint8_t>& digits, uint64_t id, uint64_t ancestor_id);
  // An id has at most 32 levels: 4^32 > 2^64.
  static constexpr unsigned kMaxDigits = 32;
  // The branch digits of id up to the root, the one nearest the leaf first,
  // into a caller's array (no allocation); returns their count. Any thread.
  static unsigned collect_digits(uint64_t id, uint8_t (&digits)[kMaxDigits]);
  // The node with that id below start, start taken as the root; null when a
  // node on the way is missing.
  static Node* find_node(Node* start, uint64_t id);
  // "level/hex" with the hex grouped by three from the right, e.g. 12/000/ABC.
  static qm::string compute_path(uint64_t id, unsigned level);
  // "imagery/<format>/<stack>/<path>" or "terrain/terrain/<stack>/<path>".
  static qm::string compute_path(const char* stack, unsigned format, uint64_t id, unsigned level);
  static AABR<double> compute_region(uint64_t id, bool widen);
  // The split rule: mode 2 at level 0, else by the region's aspect.
  static unsigned compute_split_mode(const AABR<double>& region, unsigned level);

  // Building.
  unsigned create_children();
  void setup_root();
  void setup_child(Node* parent, unsigned sub_region_index, unsigned child_index);
  void setup_node();
  void reset();

  unsigned get_child_count() const;
  bool is_child_traversed(unsigned i) const { return i < 4 && ((m_traversed >> i) & 1); }
  // The child whose part of the region holds the point (radians); a point
  // on a centre line goes east or north.
  unsigned get_child_index(const Vector2<double>& point) const;
  // This node's index in its parent.
  unsigned get_index_in_parent() const;

  void add_refcount(int delta);
  // Refused for a pinned node and for the root.
  bool release(bool flag);
  void release_children(bool flag);

  Matrix44<double> get_inverse_frame() const;
  // (longitude span x cos(mid latitude), latitude span), radians.
  Vector2<double> compute_average_size() const;
  double compute_meters_per_pixel(unsigned pixels) const;
  double compute_projected_meters_per_pixel() const { return compute_meters_per_pixel(m_projected_size); }

  // Geometry.
  void recompute_projected_size(const Vector3<double>& eye, double pixels_per_radian);
  bool is_visible(const Camera& camera) const;
  void recompute_bounding_volumes();

  uint8_t m_level;
  uint32_t m_split_mode : 2;
  uint32_t m_sub_region : 3;
  uint32_t m_traversed : 4;  // bit i: child i traversed this frame
  uint32_t m_seen : 1;       // set by reset; the planet's occlusion verdict
  uint32_t m_layer_level : 1;
  uint32_t m_drawn : 1;
  uint32_t m_leaf : 1;
  uint32_t m_full : 1;
  uint32_t m_planet_bits : 10;
  uint32_t m_leaf_index;
  uint32_t m_refcount;  // a node with a count is never released
  uint64_t m_id;
  uint64_t m_timestamp;       // the node manager's frame when last touched
  uint32_t m_projected_size;  // pixels
  uint32_t m_label_stamp;
  uint32_t m_label_threshold;
  Matrix44<double> m_frame;  // local frame, scaled by m_scale
  double m_scale;
  AABB<double> m_bounds;  // in the local frame
  Vector3<double> m_centre;
  double m_radius;
  Range<double> m_elevation;  // radii in earth units, 1.0 sea level
  AABR<double> m_region;
  double m_angular_radius;
  // Beyond the horizon of this point the node cannot be seen; (0, 0, 0)
  // when the node is too big or too high to have such a point.
  Vector3<double> m_horizon;
  NodeData* m_data;
  // The draped layer texture the planet gave this tile when it was last
  // drawn (owned by the layer manager's pool); null when never drawn.
  ILayerTexture* m_layer_texture;
  Node* m_parent;
  Node* m_children[4];

 private:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  void detach_data();
};

}  // namespace base
