// The OBJ and MTL reader beside an independent one: assimp's import of the
// same real models, dumped as XML (`assimp dump FILE OUT.xml -x`) and
// summarised per material by assimp.dump.summary.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

// Gathers what the summary says of one material, its lines told apart by their first word.
// Positions and corners stay in the file's own units, so they compare directly with what
// modeltest::Position gives.
struct PeerMaterial {
  size_t triangles = 0;
  double lo[3], hi[3];
  std::map<std::string, std::vector<double>> values;
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<double, 5>> corners;  // position and texture coordinate
};

// Runs assimp on the OBJ file, then the Python script on its XML, and sorts the script's lines
// into one entry per material. The map iterates in name order, and the test relies on that to pair
// entries with the reader's meshes. The result is empty when either program is unavailable.
std::map<std::string, PeerMaterial> PeerSummary(const std::string& obj, const std::string& folder) {
  std::map<std::string, PeerMaterial> out;
  std::string assimp = test::RequirePeer("assimp"), python = test::RequirePython();
  if (assimp.empty() || python.empty()) return out;
  std::string xml = folder + "/peer.xml", summary = folder + "/peer.txt";
  // The quotes keep a path with spaces in one piece. Assimp's own output is discarded, so its exit
  // status alone tells whether the dump worked.
  std::string dump = assimp + " dump '" + obj + "' '" + xml + "' -x >/dev/null 2>&1";
  EXPECT_EQ(std::system(dump.c_str()), 0) << dump;
  std::string run = python + " '" QM_MODEL_PEER_SCRIPT "' '" + xml + "' > '" + summary + "'";
  EXPECT_EQ(std::system(run.c_str()), 0) << run;
  std::ifstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    // Renaming has to come before the map lookup, because the sort position decides which mesh the
    // entry is paired with: "DefaultMaterial" would sort before lower case names such as "body",
    // "default" after them.
    if (name == "DefaultMaterial") name = "default";
    // The first line naming a material creates its entry, whatever its kind, so the kinds may come
    // in any order.
    PeerMaterial& m = out[name];
    if (kind == "material") {
      words >> m.triangles >> m.lo[0] >> m.lo[1] >> m.lo[2] >> m.hi[0] >> m.hi[1] >> m.hi[2];
    } else if (kind == "colour") {
      std::string key;
      words >> key;
      // Takes as many numbers as the line holds; the count is checked later against what the field
      // needs.
      double v;
      while (words >> v) m.values[key].push_back(v);
    } else if (kind == "corner") {
      std::array<double, 5> c;
      for (double& x : c) words >> x;
      m.corners.push_back(c);
    } else if (kind == "position") {
      std::array<double, 3> p;
      words >> p[0] >> p[1] >> p[2];
      m.points.push_back(p);
    }
  }
  return out;
}

// Whether `p` lies within `tolerance` of one of the points of a grid of
// cells of that size.
struct PointGrid {
  // Serves as both the cell's side and the tolerance, and must be above zero because Key divides
  // by it.
  double cell;
  std::map<std::array<long, 3>, std::vector<std::array<double, 3>>> cells;
  PointGrid(const std::vector<std::array<double, 3>>& points, double c) : cell(c) {
    for (auto& p : points) cells[Key(p)].push_back(p);
  }
  // Rounds down rather than toward zero, so cells are equally wide on both sides of the origin:
  // with cell 0.1, -0.05 falls in cell -1 and 0.05 in cell 0.
  std::array<long, 3> Key(const std::array<double, 3>& p) const {
    return {std::lround(std::floor(p[0] / cell)), std::lround(std::floor(p[1] / cell)),
            std::lround(std::floor(p[2] / cell))};
  }
  // A point within one cell's width can only lie in the same cell or a neighbour, so 27 cells
  // suffice. With cell 0.1, 0.29 is in cell 2 and 0.31 in cell 3, yet they are near. The distance
  // is taken per axis, not along the diagonal.
  bool Near(const std::array<double, 3>& p) const {
    auto k = Key(p);
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dz = -1; dz <= 1; ++dz) {
          auto found = cells.find({k[0] + dx, k[1] + dy, k[2] + dz});
          if (found == cells.end()) continue;
          for (auto& q : found->second)
            if (std::fabs(q[0] - p[0]) <= cell && std::fabs(q[1] - p[1]) <= cell && std::fabs(q[2] - p[2]) <= cell)
              return true;
        }
    return false;
  }
};

// Vertices are checked one way only, ours against the peer's; geometry missing on our side has to
// show in the triangle count or the bounds instead.
TEST(ModelPeer, MeshesMatchAssimpsImportPerMaterial) {
  struct Case {
    const char* package;
    std::vector<std::string> files;
    std::string undefined = "";  // a material the library lacks: assimp gives it colours of its own
  } cases[] = {
      {"glmark2-data", {"bunny.obj"}},
      {"gltron", {"lightcycle-low.obj", "lightcycle.mtl"}},
      {"gltron", {"lightcycle-med.obj", "lightcycle.mtl"}},
      {"gltron", {"recognizer_quad.obj", "recognizer.mtl"}},
      {"assimp-testmodels", {"spider.obj", "spider.mtl"}},
      {"minetest-data", {"boats_boat.obj"}, "None"},  // its library is not shipped
      {"assimp-testmodels", {"cube_usemtl.obj", "cube_usemtl.mtl"}, "mtl3"},
      {"assimp-testmodels", {"concave_polygon.obj", "concave_polygon.mtl"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.files[0]);
    filetest::TempDir dir;
    modeltest::CopyModel(c.package, c.files, dir.path());
    ModelData model = modeltest::ReadFile(dir / c.files[0]);
    auto peer = PeerSummary(dir / c.files[0], dir.path());
    // Must stop the case on a mismatch, since the loop below steps through both lists together.
    ASSERT_EQ(model.meshes.size(), peer.size());
    // The widest extent of any one material on any axis sets the tolerance for the whole model: an
    // extent of 20 units allows 2e-4.
    double size = 0;
    for (auto& [name, m] : peer)
      for (int i = 0; i < 3; ++i) size = std::max(size, m.hi[i] - m.lo[i]);
    const double tolerance = 1e-5 * size;
    size_t k = 0;
    for (auto& [name, m] : peer) {
      SCOPED_TRACE(name);
      ModelMeshRecord& mesh = model.meshes[k++];
      EXPECT_EQ(mesh.index_count / 3, m.triangles);
      for (int i = 0; i < 3; ++i) {
        // The matrix is stored by rows: elements 3, 7 and 11 hold the box's centre and the
        // diagonal 0, 5 and 10 its half extents. Bounds of 2 and 6 give centre 4 and half extent
        // 2.
        double c = mesh.local[4 * i + 3], h = mesh.local[5 * i];
        EXPECT_NEAR(c - h, m.lo[i], tolerance) << "axis " << i;
        EXPECT_NEAR(c + h, m.hi[i], tolerance) << "axis " << i;
      }
      PointGrid grid(m.points, tolerance);
      size_t far = 0;
      for (uint32_t v = 0; v < mesh.vertex_count; ++v)
        if (!grid.Near(modeltest::Position(model, mesh, v))) ++far;
      EXPECT_EQ(far, 0u);
      if (!m.corners.empty()) {
        // Every stored corner is a peer corner with the texture coordinate
        // (u, 1 - v): matched on position, then on the coordinate.
        size_t unmatched = 0;
        // Position and coordinate must match in the same peer corner, as one position can carry
        // several texture coordinates. The coordinate's tolerance is fixed, because it does not
        // grow with the model.
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
          auto p = modeltest::Position(model, mesh, v);
          auto t = modeltest::Texcoord(model, mesh, v);
          bool found = false;
          for (auto& c : m.corners)
            if (std::fabs(c[0] - p[0]) <= tolerance && std::fabs(c[1] - p[1]) <= tolerance &&
                std::fabs(c[2] - p[2]) <= tolerance && std::fabs(c[3] - t[0]) <= 1e-5 &&
                std::fabs(1.0 - c[4] - t[1]) <= 1e-5)
              found = true;
          if (!found) ++unmatched;
        }
        EXPECT_EQ(unmatched, 0u) << "corners whose texture coordinate is not (u, 1 - v) of the peer's";
      }
      // A lambda cannot name a structured binding before C++20.
      const auto& peer_values = m.values;
      // Compares only what the peer states; an absent key passes. The size assertion leaves just
      // this lambda, before the loop could read past the peer's values.
      auto expect = [&](const char* key, const float* ours, size_t n) {
        auto found = peer_values.find(key);
        if (found == peer_values.end()) return;
        ASSERT_EQ(found->second.size(), n) << key;
        for (size_t i = 0; i < n; ++i) EXPECT_NEAR(ours[i], found->second[i], 1e-6) << key << " " << i;
      };
      if (name != "default" && name != c.undefined) {  // assimp's own default material is not ours
        expect("$clr.ambient", mesh.ambient, 3);
        expect("$clr.specular", mesh.specular, 3);
        expect("$mat.shininess", &mesh.shininess, 1);
        expect("$mat.opacity", &mesh.opacity, 1);
        // A textured material is expected to be plain white, whatever diffuse colour the peer
        // reports.
        if (m.values.count("texture")) {
          EXPECT_EQ(std::vector<float>(mesh.diffuse, mesh.diffuse + 4), (std::vector<float>{1, 1, 1, 1}));
        } else {
          expect("$clr.diffuse", mesh.diffuse, 3);
        }
      }
    }
  }
}

}  // namespace
