// Node placement and transforms: world nodes on the globe checked against
// PROJ's geocentric conversion, relative chains, moves in true units,
// resets, boxes carried up the tree, refused scale factors and vehicles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "framework/core/test/test.peer.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/tree.fixture.h"

namespace {

// Length of one scene unit in metres. It must equal the +R handed to cs2cs below, since PROJ's
// metres are divided by it before they are compared with node positions.
const double kRadius = 6372795.0;
const double kDeg = M_PI / 180.0;

// The translation sits in the fourth column of the world matrix, so this gives the node's origin
// in globe units, where 1.0 is the surface.
Vector3<double> Position(const ISceneNode* node) { return node->World().get_col(3).xyz(); }

void ExpectMatrixNear(const Matrix44<double>& a, const Matrix44<double>& b, double tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tolerance) << r << "," << c;
}

// One cs2cs run converts all places. Its answers come back one per line in input order, so the
// second loop walks the same array and reads one answer per place.
TEST(SceneTransformTest, WorldNodesAgreeWithProjGeocentricConversion) {
  const std::string cs2cs = test::RequirePeer("cs2cs");
  ASSERT_FALSE(cs2cs.empty());
  struct Place {
    double lon, lat, alt;  // degrees, metres
  } places[] = {{10, 45, 1000},   {0, 90, 0},       {0, -90, 0},     {180, 0, 0},         {-180, 0, 0},
                {179.999, 12, 5}, {-73.5, 40.7, -400}, {139.7, 35.7, 36000000}, {-45, -60, 8848}, {0, 0, 0}};
  std::ostringstream input;
  // Seventeen significant digits identify a double uniquely, so cs2cs starts from the same
  // coordinates as the nodes.
  input.precision(17);
  for (const Place& p : places) input << p.lon << " " << p.lat << " " << p.alt << "\n";
  const std::string in_path = ::testing::TempDir() + "places.txt";
  FILE* f = std::fopen(in_path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.str().c_str(), f);
  // Closing flushes the text to disk. It has to happen before popen, or cs2cs could read an empty
  // or partial file.
  std::fclose(f);
  const std::string command =
      cs2cs + " -f %.9f +proj=lonlat +R=6372795 +to +proj=geocent +R=6372795 < " + in_path;
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  SceneGraph graph;
  for (const Place& p : places) {
    double X, Y, Z;
    // Fewer than three numbers means a missing or unreadable answer. Going on would pair later
    // places with the wrong lines.
    ASSERT_EQ(std::fscanf(out, "%lf %lf %lf", &X, &Y, &Z), 3) << "cs2cs gave no answer for " << p.lon;
    const uint32_t id = graph.AddNode(0, false);
    base::Orientation& o = graph.GetSceneNode(id)->m_orientation;
    // Altitude becomes a distance from the centre in radii: 1000 m gives 1 + 1000 / 6372795, about
    // 1.000157, and -400 m falls just below 1.
    o.m_lla = Vector3<double>(p.lon * kDeg, p.lat * kDeg, 1.0 + p.alt / kRadius);
    // The angles are not zero on purpose: turning a node must not shift its origin, which is all
    // that is compared here.
    o.m_hpr = Vector3<double>(0.3, -0.2, 0.1);
    o.SetEarth();
    // PROJ's X, Y, Z are our z, x, y.
    const Vector3<double> at = Position(graph.GetSceneNode(id));
    // At longitude 0, latitude 0, PROJ gives X = R and Y = Z = 0, so the node must lie at (0, 0,
    // 1). The tolerance of 1e-9 radii is about 6 mm on the ground.
    EXPECT_NEAR(at.z, X / kRadius, 1e-9) << p.lon << " " << p.lat << " " << p.alt;
    EXPECT_NEAR(at.x, Y / kRadius, 1e-9) << p.lon << " " << p.lat << " " << p.alt;
    EXPECT_NEAR(at.y, Z / kRadius, 1e-9) << p.lon << " " << p.lat << " " << p.alt;
  }
  // pclose waits for cs2cs and returns its exit status, so a run that printed numbers but failed
  // is still caught.
  EXPECT_EQ(pclose(out), 0);
}

TEST(SceneTransformTest, ARelativeChainIsParentTimesLocalParentsFirst) {
  SceneGraph graph;
  const uint32_t world = graph.AddNode(0, false);
  const uint32_t a = graph.AddNode(world, true);
  const uint32_t b = graph.AddNode(a, true);
  ISceneNode* w = graph.GetSceneNode(world);
  w->m_orientation.m_lla = Vector3<double>(0.4, 0.7, 1.1);
  w->m_orientation.SetEarth();
  auto* na = static_cast<SceneNode*>(graph.GetSceneNode(a));
  auto* nb = static_cast<SceneNode*>(graph.GetSceneNode(b));
  // The product turns first and shifts afterwards, so what hangs below this node is rotated about
  // its origin and then moved by 0.1.
  na->m_local = Matrix44<double>::create_translate(Vector3<double>(0.1, 0, 0)) *
                Matrix44<double>::create_from_euler(0.5, 0, 0);
  nb->m_local = Matrix44<double>::create_translate(Vector3<double>(0, 0.2, 0.3));
  // The parent is recomputed before its child, because the child's world matrix has to include the
  // parent's new one.
  na->CalcWorldTransform();
  nb->CalcWorldTransform();
  // Matrix products do not commute, so this order is the rule under test: parent's world on the
  // left, then each local matrix going down.
  ExpectMatrixNear(nb->World(), w->World() * na->m_local * nb->m_local, 1e-15);
}

TEST(SceneTransformTest, MovesAreInTrueUnitsUnderAScaledModel) {
  SceneGraph graph;
  const uint32_t model = graph.AddNode(0, false);
  const uint32_t child = graph.AddNode(model, true);
  ISceneNode* m = graph.GetSceneNode(model);
  m->m_orientation.m_lla = Vector3<double>(0.2, 0.1, 1.0);
  m->m_orientation.SetEarth();
  ASSERT_TRUE(m->Scale(Vector4<double>(2, 2, 2, 1)));
  auto* c = static_cast<SceneNode*>(graph.GetSceneNode(child));
  c->CalcWorldTransform();
  // Kept by value before the move, so the distance covered can be measured afterwards.
  const Vector3<double> before = Position(c);
  c->Translate(Vector3<double>(1, 0, 0));
  // The parent doubles lengths, so a move of 1 true unit is stored as 1 / 2 = 0.5 in the child's
  // local matrix. The next check sees it come out as 1.0 in the world.
  EXPECT_NEAR(c->m_local(0, 3), 0.5, 1e-15);  // half a local unit
  c->CalcWorldTransform();
  EXPECT_NEAR((Position(c) - before).length(), 1.0, 1e-12);
  // The child was never scaled itself; the factor 2 is gathered from the model above it.
  EXPECT_NEAR((graph.GetNodeScale(c) - Vector3<double>(2, 2, 2)).length(), 0.0, 1e-15);
}

TEST(SceneTransformTest, CurvesAndLookAtLeaveARelativeNodeAlone) {
  SceneGraph graph;
  // The inner call makes a world node and the outer one hangs a relative node under it, so the
  // node tested is relative without being screen space.
  const uint32_t id = graph.AddNode(graph.AddNode(0, false), true);
  auto* n = static_cast<SceneNode*>(graph.GetSceneNode(id));
  n->m_local = Matrix44<double>::create_translate(Vector3<double>(0.1, 0.2, 0.3));
  const Matrix44<double> local = n->m_local, world = n->World();
  n->TranslateCurve(Vector3<double>(0.1, 0.1, 0.1));
  n->TranslateLocalCurve(Vector3<double>(0.1, 0.1, 0.1));
  n->LookAt(Vector3<double>(1.0, 0.5, 1.0));
  // Equality is exact here, since calls that do nothing leave no rounding behind.
  EXPECT_EQ(n->m_local, local);
  EXPECT_EQ(n->World(), world);
}

TEST(SceneTransformTest, ResetTransformRestoresIdentityOrUnitScale) {
  SceneGraph graph;
  const uint32_t world = graph.AddNode(0, false);
  const uint32_t rel = graph.AddNode(world, true);
  auto* r = static_cast<SceneNode*>(graph.GetSceneNode(rel));
  r->Rotate(Vector3<double>(0.3, 0.2, 0.1));
  r->Translate(Vector3<double>(1, 2, 3));
  r->ResetTransform(0);
  EXPECT_EQ(r->m_local, Matrix44<double>());

  ISceneNode* w = graph.GetSceneNode(world);
  w->m_orientation.m_lla = Vector3<double>(-1.0, 0.6, 1.2);
  w->m_orientation.m_hpr = Vector3<double>(0.4, -0.3, 0.2);
  w->m_orientation.SetEarth();
  // The matrix before scaling is what ResetTransform must bring back: a world node keeps its place
  // and heading and loses only its scale. A relative node, above, drops everything and returns to
  // identity.
  const Matrix44<double> placed = w->World();
  ASSERT_TRUE(w->Scale(Vector4<double>(3, 3, 3, 1)));
  w->ResetTransform(0);
  ExpectMatrixNear(w->World(), placed, 1e-15);
}

// A factor of 0 or one not finite would lose the matrix for good.
TEST(SceneTransformTest, UnusableScaleFactorsAreRefused) {
  SceneGraph graph;
  const uint32_t world = graph.AddNode(0, false);
  const uint32_t rel = graph.AddNode(world, true);
  const double inf = std::numeric_limits<double>::infinity();
  const Vector4<double> factors[] = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {NAN, 1, 1, 1}, {1, inf, 1, 1}};
  for (uint32_t id : {world, rel}) {
    ISceneNode* n = graph.GetSceneNode(id);
    // An accepted, uneven scale comes first, so a refused call that reset the matrix or applied
    // only some factors would show in the comparisons.
    ASSERT_TRUE(n->Scale(Vector4<double>(2, 3, 4, 1)));
    const Matrix44<double> world_before = n->World(), local_before = static_cast<SceneNode*>(n)->m_local;
    for (const Vector4<double>& f : factors) {
      EXPECT_FALSE(n->Scale(f)) << id << " " << f.x << " " << f.y << " " << f.z;
      // A NaN that got into the matrix would fail here as well, because NaN compares unequal even
      // to itself.
      EXPECT_EQ(n->World(), world_before);
      EXPECT_EQ(static_cast<SceneNode*>(n)->m_local, local_before);
    }
  }
  // A world matrix with a zero column cannot be brought back to scale 1.
  ISceneNode* w = graph.GetSceneNode(world);
  // The column is written directly because Scale refuses a zero factor. With length 0 there is no
  // number that could stretch it back to 1.
  w->m_orientation.m_matrix.set_col(1, Vector4<double>(0, 0, 0, 0));
  const Matrix44<double> flat = w->World();
  w->ResetTransform(0);
  EXPECT_EQ(w->World(), flat);
}

TEST(SceneTransformTest, BoxesAreCarriedUpThroughRelativeLinks) {
  SceneGraph graph;
  const uint32_t model = graph.AddObject3DNode(0, nullptr, false);
  const uint32_t mid = graph.AddNode(model, true);
  const uint32_t mesh_id = graph.AddDynamicMesh(mid, true);
  auto* m = static_cast<SceneNode*>(graph.GetSceneNode(mid));
  m->m_local = Matrix44<double>::create_translate(Vector3<double>(10, 0, 0));
  InstanceNode* node = scenetest::Instance(graph, mesh_id);
  // One appended vertex gives a box whose two corners are the same point.
  graph.AppendDynamicMesh(node, *graph.DynamicMeshOf(mesh_id), Vector4<double>(1, 2, 3, 1));
  EXPECT_EQ(node->m_box, AABB<double>(Vector3<double>(1, 2, 3), Vector3<double>(1, 2, 3)));
  // On the way up the box passes through mid's local matrix, which adds 10 to x: 1 becomes 11,
  // while y and z stay.
  EXPECT_EQ(graph.GetSceneNode(model)->m_box, AABB<double>(Vector3<double>(11, 2, 3), Vector3<double>(11, 2, 3)));
  // World nodes stop the climb: the root keeps nothing of it.
  EXPECT_EQ(graph.GetSceneNode(0)->m_box, g_NullBox);
  graph.RemoveNode(mesh_id);
  // The rebuild must leave null boxes once the only geometry is gone, not the old point at x = 11.
  graph.RebuildBoundBoxes();
  EXPECT_EQ(graph.GetSceneNode(model)->m_box, g_NullBox);
  EXPECT_EQ(graph.GetSceneNode(mid)->m_box, g_NullBox);
}

TEST(SceneTransformTest, ATriangleMeshInstanceStartsWithItsUnitBoxSentUp) {
  SceneGraph graph;
  const uint32_t model = graph.AddNode(0, false);
  TriangleMesh mesh;
  mesh.m_local = Matrix44<double>::create_translate(Vector3<double>(0, 5, 0));
  // The scale acts before the translation, so a box from -1 to 1 on each axis becomes -2 to 2 in
  // x, 5 - 1 = 4 to 5 + 1 = 6 in y, and stays -1 to 1 in z.
  mesh.m_local.scale(Vector4<double>(2, 1, 1, 1));
  const uint32_t id = graph.AddTriangleMesh(mesh, model, true);
  const AABB<double> want(Vector3<double>(-2, 4, -1), Vector3<double>(2, 6, 1));
  EXPECT_EQ(graph.GetSceneNode(id)->m_box, want);
  // The same box as on the instance: the mesh's local matrix is already in it and must not be
  // applied a second time.
  EXPECT_EQ(graph.GetSceneNode(model)->m_box, want);
}

TEST(SceneVehicleTest, LongitudeCrossesTheSeamTheShortWay) {
  SceneGraph graph;
  auto* v = static_cast<VehicleNode*>(graph.GetSceneNode(graph.AddVehicleNode(0, false)));
  v->m_distance.add_sample(0.0, 1.0);
  v->m_longitude.add_sample(0.0, 3.1);
  // The plain difference is -6.2, but across the seam the step is only 2 pi - 6.2, about 0.083.
  v->m_longitude.add_sample(0.5, -3.1);
  v->m_distance.add_sample(0.5, 1.0);
  v->SetFromPrediction(0.75);
  // The short way from 3.1 to -3.1 passes pi, not 0.
  EXPECT_GT(std::fabs(v->m_orientation.m_lla.x), 3.0);
  const Matrix44<double> before = v->World();
  // A sample not newer than the last changes nothing.
  v->m_longitude.add_sample(0.5, 0.0);
  // The two late samples cover both cases, a time equal to the last one and an older time.
  v->m_longitude.add_sample(0.2, 1.0);
  v->SetFromPrediction(0.75);
  EXPECT_EQ(v->World(), before);
}

TEST(SceneVehicleTest, APredictionKeepsTheVehiclesScale) {
  SceneGraph graph;
  auto* v = static_cast<VehicleNode*>(graph.GetSceneNode(graph.AddVehicleNode(0, false)));
  v->m_distance.add_sample(0.0, 1.5);
  v->m_latitude.add_sample(0.0, 0.3);
  v->SetFromPrediction(0.0);
  // The scale is set between two predictions, so the second one rebuilds the matrix of a node that
  // already has a scale.
  ASSERT_TRUE(v->Scale(Vector4<double>(2, 2, 2, 1)));
  v->m_latitude.add_sample(1.0, 0.4);
  v->SetFromPrediction(1.5);
  const Vector4<double> s = v->World().get_scale();
  EXPECT_NEAR(s.x, 2.0, 1e-12);
  EXPECT_NEAR(s.y, 2.0, 1e-12);
  EXPECT_NEAR(s.z, 2.0, 1e-12);
  // Distance has a single sample, so it stays 1.5. A scale that also reached the translation would
  // give 3.0.
  EXPECT_NEAR(Position(v).length(), 1.5, 1e-12);
}

}  // namespace
