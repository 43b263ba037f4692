#pragma once
// The scanbeam sweep shared by the polygon and the triangle-strip output.
// Internal to the clipper. The sweep builds the edge tables of both inputs,
// walks the distinct y values bottom-up and hands every contributing vertex
// and intersection, by class, to an output policy:
//   void OnBoundary();                                   // start of a boundary
//   void OnVertex(int cls, Edge* e, double x, double y);
//   void OnIntersection(int cls, Edge* e0, Edge* e1, double x, double y);
#include <cfloat>
#include <cmath>
#include <vector>

#include "framework/core/gpc/gpc.alloc.h"
#include "framework/core/gpc/gpc.h"

namespace gpc_detail {

enum { kClip = 0, kSubj = 1 };
enum { kLeft = 0, kRight = 1 };
enum { kAbove = 0, kBelow = 1 };
enum BundleState { kUnbundled, kBundleHead, kBundleTail };
enum HState { kNoHoriz = 0, kBottomHoriz = 1, kTopHoriz = 2 };

// Vertex classes: tr + 2 tl + 4 br + 8 bl.
enum {
  kNone = 0, kEMX = 1, kELI = 2, kTED = 3, kERI = 4, kRED = 5, kIMM = 6, kIMN = 7,
  kEMN = 8, kEMM = 9, kLED = 10, kILI = 11, kBED = 12, kIRI = 13, kIMX = 14, kFUL = 15,
};

struct VertexNode {
  double x, y;
  VertexNode* next;
};

// An output contour (or strip) under construction.
struct PolygonNode {
  int active;  // polygons: live flag, then vertex count; strips: vertex count
  int hole;
  VertexNode* v[2];
  VertexNode* tail[2];  // strips append at the end of each chain
  PolygonNode* next;
  PolygonNode* proxy;
};

struct Edge {
  gpc_vertex bot, top;
  double xb, xt, dx;
  int type;
  int bundle[2][2];
  int bside[2];
  BundleState bstate[2];
  PolygonNode* outp[2];
  Edge *prev, *next, *pred, *succ, *next_bound;
};

struct LmtNode {
  double y;
  Edge* first_bound;
  LmtNode* next;
};

struct ItNode {
  Edge* ie[2];
  gpc_vertex point;
  ItNode* next;
};

struct StNode {
  Edge* edge;
  double xb, xt, dx;
  StNode* prev;
};

// Edge tables, scanbeam table and local minima of both inputs.
class EdgeTables {
 public:
  EdgeTables() : m_lmt_arena("LMT insertion") {}
  ~EdgeTables();
  EdgeTables(const EdgeTables&) = delete;
  EdgeTables& operator=(const EdgeTables&) = delete;

  // Both inputs, after leaving out contours that cannot take part.
  void Build(gpc_op op, gpc_polygon* subject, gpc_polygon* clip);

  LmtNode* lmt = nullptr;
  double* sbt = nullptr;
  int sbt_entries = 0;

 private:
  void Add(gpc_polygon* p, int type, gpc_op op);
  void AddY(double y);
  void LinkBounds();

  Arena m_lmt_arena;
  std::vector<Edge*> m_bounds;  // while building: every bound, in the order added
  Edge* m_edges[2] = {nullptr, nullptr};
  int m_sbt_capacity = 0;
};

bool IsTrivialEmpty(gpc_op op, const gpc_polygon* subject, const gpc_polygon* clip);

// Inserts the bounds of one local minimum (a `next_bound` chain ordered by x,
// then dx) into the active edge table, ordered by xb, then dx.
void AddBoundsToAet(Edge** aet, Edge* bounds);
ItNode* BuildIntersectionTable(Arena& arena, Arena& st_arena, Edge* aet, double dy);

// The steps of one scanbeam, bottom (yb) to top (yt). The non-template ones
// live in gpc.beam.cpp.

// Marks which edges are above the beam's bottom and bundles coincident ones.
void BundleEdges(Edge* aet, double yb, double epsilon);
// Drops edges ending at yb; the others get their x at yt.
void EndEdges(Edge** aet, double yb, double yt);
// Swaps the bundles of two crossing edges in the table.
void SwapAtCrossing(Edge** aet, Edge* a, Edge* b);
// Ending edges hand over to their successors; the rest move up a beam.
void PrepareNextBeam(Edge** aet, double yt);

// The set operation on the two inputs' "inside" flags.
inline int Combine(gpc_op op, int clip, int subject) {
  switch (op) {
    case GPC_DIFF:
    case GPC_INT:
      return clip && subject;
    case GPC_XOR:
      return clip ^ subject;
    case GPC_UNION:
      return clip || subject;
  }
  return 0;
}

// Vertex class: tr + 2 tl + 4 br + 8 bl.
inline int VertexClass(int tr, int tl, int br, int bl) { return tr + (tl << 1) + (br << 2) + (bl << 3); }

// Classifies every bundle head at the beam's bottom and hands the
// contributing ones to the output.
template <typename Output>
void ClassifyVertices(gpc_op op, Edge* aet, double yb, int parity[2], Output& out) {
  static const int next_h_state[3][6] = {{1, 2, 2, 1, 0, 0}, {0, 0, 0, 0, 2, 2}, {0, 0, 0, 0, 1, 1}};
  int horiz[2] = {kNoHoriz, kNoHoriz};
  for (Edge* edge = aet; edge; edge = edge->next) {
    int exists[2];
    exists[kClip] = edge->bundle[kAbove][kClip] + (edge->bundle[kBelow][kClip] << 1);
    exists[kSubj] = edge->bundle[kAbove][kSubj] + (edge->bundle[kBelow][kSubj] << 1);
    if (!exists[kClip] && !exists[kSubj]) continue;
    edge->bside[kClip] = parity[kClip];
    edge->bside[kSubj] = parity[kSubj];
    const int pc = parity[kClip], ps = parity[kSubj];
    const int hc = horiz[kClip] != kNoHoriz, hs = horiz[kSubj] != kNoHoriz;
    const int ac = edge->bundle[kAbove][kClip], as = edge->bundle[kAbove][kSubj];
    const int bc = edge->bundle[kBelow][kClip], bs = edge->bundle[kBelow][kSubj];
    int contributing = 0;
    switch (op) {
      case GPC_DIFF:
      case GPC_INT:
        contributing = (exists[kClip] && (ps || hs)) || (exists[kSubj] && (pc || hc)) ||
                       (exists[kClip] && exists[kSubj] && pc == ps);
        break;
      case GPC_XOR:
        contributing = exists[kClip] || exists[kSubj];
        break;
      case GPC_UNION:
        contributing = (exists[kClip] && (!ps || hs)) || (exists[kSubj] && (!pc || hc)) ||
                       (exists[kClip] && exists[kSubj] && pc == ps);
        break;
    }
    const int br = Combine(op, pc, ps);
    const int bl = Combine(op, pc ^ ac, ps ^ as);
    const int tr = Combine(op, pc ^ hc, ps ^ hs);
    const int tl = Combine(op, pc ^ hc ^ bc, ps ^ hs ^ bs);
    parity[kClip] ^= ac;
    parity[kSubj] ^= as;
    if (exists[kClip]) horiz[kClip] = next_h_state[horiz[kClip]][((exists[kClip] - 1) << 1) + parity[kClip]];
    if (exists[kSubj]) horiz[kSubj] = next_h_state[horiz[kSubj]][((exists[kSubj] - 1) << 1) + parity[kSubj]];
    if (contributing) out.OnVertex(VertexClass(tr, tl, br, bl), edge, edge->xb, yb);
  }
}

// Every crossing inside the beam, lowest first: contributing ones go to the
// output, and the crossing edges swap sides and places.
template <typename Output>
void ProcessIntersections(gpc_op op, Edge** aet, double yb, double dy, Output& out, Arena& it_arena,
                          Arena& st_arena) {
  it_arena.Reset();
  for (ItNode* in = BuildIntersectionTable(it_arena, st_arena, *aet, dy); in; in = in->next) {
    Edge* a = in->ie[0];
    Edge* b = in->ie[1];
    if ((a->bundle[kAbove][kClip] || a->bundle[kAbove][kSubj]) && (b->bundle[kAbove][kClip] || b->bundle[kAbove][kSubj])) {
      int inside[2];
      for (int t = 0; t < 2; ++t) {
        inside[t] = (a->bundle[kAbove][t] && !a->bside[t]) || (b->bundle[kAbove][t] && b->bside[t]) ||
                    (!a->bundle[kAbove][t] && !b->bundle[kAbove][t] && a->bside[t] && b->bside[t]);
      }
      const int ic = inside[kClip], is = inside[kSubj];
      const int a0c = a->bundle[kAbove][kClip], a0s = a->bundle[kAbove][kSubj];
      const int a1c = b->bundle[kAbove][kClip], a1s = b->bundle[kAbove][kSubj];
      const int tr = Combine(op, ic, is);
      const int tl = Combine(op, ic ^ a1c, is ^ a1s);
      const int br = Combine(op, ic ^ a0c, is ^ a0s);
      const int bl = Combine(op, ic ^ a1c ^ a0c, is ^ a1s ^ a0s);
      out.OnIntersection(VertexClass(tr, tl, br, bl), a, b, in->point.x, in->point.y + yb);
    }
    // Crossing an edge swaps sides of its type.
    if (a->bundle[kAbove][kClip]) b->bside[kClip] = !b->bside[kClip];
    if (b->bundle[kAbove][kClip]) a->bside[kClip] = !a->bside[kClip];
    if (a->bundle[kAbove][kSubj]) b->bside[kSubj] = !b->bside[kSubj];
    if (b->bundle[kAbove][kSubj]) a->bside[kSubj] = !a->bside[kSubj];
    SwapAtCrossing(aet, a, b);
  }
}

template <typename Output>
void Sweep(gpc_op op, EdgeTables& tables, Output& out) {
  const double epsilon = gpc_get_epsilon();
  Edge* aet = nullptr;
  LmtNode* local_min = tables.lmt;
  int parity[2] = {op == GPC_DIFF ? kRight : kLeft, kLeft};
  double yt = 0.0, dy = 0.0;
  int scanbeam = 0;
  // The beam's intersection tables, reset each beam.
  Arena it_arena("IT insertion"), st_arena("ST insertion");
  while (scanbeam < tables.sbt_entries) {
    const double yb = tables.sbt[scanbeam++];
    if (scanbeam < tables.sbt_entries) {
      yt = tables.sbt[scanbeam];
      dy = yt - yb;
    }
    if (local_min && local_min->y == yb) {
      AddBoundsToAet(&aet, local_min->first_bound);
      local_min = local_min->next;
    }
    out.OnBoundary();
    if (!aet) continue;
    BundleEdges(aet, yb, epsilon);
    ClassifyVertices(op, aet, yb, parity, out);
    EndEdges(&aet, yb, yt);
    if (scanbeam >= tables.sbt_entries) break;
    ProcessIntersections(op, &aet, yb, dy, out, it_arena, st_arena);
    PrepareNextBeam(&aet, yt);
  }
}

}  // namespace gpc_detail
