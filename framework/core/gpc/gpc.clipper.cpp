// Set operations delivering contours.
#include <cstdlib>
#include <cstring>

#include "framework/core/gpc/gpc.sweep.h"

namespace gpc_detail {
namespace {

// Turns the sweep's vertex and crossing events into contours. An edge's outp names the contour it
// borders below and above the current scanline; m_cf is the contour being carried along the
// scanline between two events, and m_px the x of the last vertex handled there. Left sides grow at
// the front of a vertex chain and right sides at its end. The nodes live in the two arenas, so
// they are valid only as long as this object, and Result copies them out.
class PolygonOutput {
 public:
  PolygonOutput() : m_vertices("vertex node creation"), m_polygons("polygon node creation") {}

  void OnBoundary() {
    m_cf = nullptr;
    // No real x equals this value, so the first vertex of a scanline is not mistaken for a repeat.
    m_px = -DBL_MAX;
  }

  // Each class either opens a contour, picks one up from the edge below into m_cf, hands m_cf to
  // the edge above, or joins m_cf with the contour arriving from below.
  void OnVertex(int cls, Edge* edge, double xb, double yb) {
    switch (cls) {
      case kEMN:
      case kIMN:
        AddLocalMin(edge, xb, yb);
        m_px = xb;
        m_cf = edge->outp[kAbove];
        break;
      case kERI:
        // If the previous event was at the same x, its vertex is already in the chain: after one
        // at x = 3, another at x = 3 only passes the contour on.
        if (xb != m_px) { AddRight(m_cf, xb, yb); m_px = xb; }
        edge->outp[kAbove] = m_cf;
        m_cf = nullptr;
        break;
      case kELI:
        AddLeft(edge->outp[kBelow], xb, yb);
        m_px = xb;
        m_cf = edge->outp[kBelow];
        break;
      case kEMX:
        if (xb != m_px) { AddLeft(m_cf, xb, yb); m_px = xb; }
        // The contour carried along the scanline meets the one that came up this edge, and both
        // become one.
        MergeRight(m_cf, edge->outp[kBelow]);
        m_cf = nullptr;
        break;
      case kILI:
        if (xb != m_px) { AddLeft(m_cf, xb, yb); m_px = xb; }
        edge->outp[kAbove] = m_cf;
        m_cf = nullptr;
        break;
      case kIRI:
        AddRight(edge->outp[kBelow], xb, yb);
        m_px = xb;
        m_cf = edge->outp[kBelow];
        edge->outp[kBelow] = nullptr;
        break;
      case kIMX:
        if (xb != m_px) { AddRight(m_cf, xb, yb); m_px = xb; }
        MergeLeft(m_cf, edge->outp[kBelow]);
        m_cf = nullptr;
        edge->outp[kBelow] = nullptr;
        break;
      // One contour ends and another starts at the same point. The merge comes first because it
      // needs the old m_cf, which is then replaced by the new contour.
      case kIMM:
        if (xb != m_px) { AddRight(m_cf, xb, yb); m_px = xb; }
        MergeLeft(m_cf, edge->outp[kBelow]);
        edge->outp[kBelow] = nullptr;
        AddLocalMin(edge, xb, yb);
        m_cf = edge->outp[kAbove];
        break;
      case kEMM:
        if (xb != m_px) { AddLeft(m_cf, xb, yb); m_px = xb; }
        MergeRight(m_cf, edge->outp[kBelow]);
        edge->outp[kBelow] = nullptr;
        AddLocalMin(edge, xb, yb);
        m_cf = edge->outp[kAbove];
        break;
      case kLED:
        // A vertex is due only where an edge begins at yb. An edge that merely passes through the
        // scanline hands its contour upwards without one.
        if (edge->bot.y == yb) AddLeft(edge->outp[kBelow], xb, yb);
        edge->outp[kAbove] = edge->outp[kBelow];
        m_px = xb;
        break;
      case kRED:
        if (edge->bot.y == yb) AddRight(edge->outp[kBelow], xb, yb);
        edge->outp[kAbove] = edge->outp[kBelow];
        m_px = xb;
        break;
      default:
        break;
    }
  }

  void OnIntersection(int cls, Edge* e0, Edge* e1, double ix, double iy) {
    // Both contours are read before the cases overwrite the edges' outp.
    PolygonNode* p = e0->outp[kAbove];
    PolygonNode* q = e1->outp[kAbove];
    switch (cls) {
      case kEMN:
      case kIMN:
        AddLocalMin(e0, ix, iy);
        e1->outp[kAbove] = e0->outp[kAbove];
        break;
      case kERI:
      case kILI:
        // The contour moves from e0 to e1 at the crossing, and e0 is cleared so that only one edge
        // carries it on.
        if (p) {
          if (cls == kERI) AddRight(p, ix, iy); else AddLeft(p, ix, iy);
          e1->outp[kAbove] = p;
          e0->outp[kAbove] = nullptr;
        }
        break;
      case kELI:
      case kIRI:
        if (q) {
          if (cls == kELI) AddLeft(q, ix, iy); else AddRight(q, ix, iy);
          e0->outp[kAbove] = q;
          e1->outp[kAbove] = nullptr;
        }
        break;
      case kEMX:
      case kIMX:
        if (p && q) {
          if (cls == kEMX) { AddLeft(p, ix, iy); MergeRight(p, q); }
          else { AddRight(p, ix, iy); MergeLeft(p, q); }
          e0->outp[kAbove] = nullptr;
          e1->outp[kAbove] = nullptr;
        }
        break;
      case kEMM:
      case kIMM:
        if (p && q) {
          if (cls == kEMM) { AddLeft(p, ix, iy); MergeRight(p, q); }
          else { AddRight(p, ix, iy); MergeLeft(p, q); }
          // Both edges border the new contour, one for each of its sides, so they share the node.
          AddLocalMin(e0, ix, iy);
          e1->outp[kAbove] = e0->outp[kAbove];
        }
        break;
      default:
        break;
    }
  }

  // Works in two passes: the first counts the vertices of each live contour and keeps that count
  // in active, the second allocates and copies. Contours with fewer than three vertices are
  // dropped by setting active to 0.
  void Result(gpc_polygon* result) {
    result->num_contours = 0;
    result->hole = nullptr;
    result->contour = nullptr;
    int count = 0;
    for (PolygonNode* poly = m_list; poly; poly = poly->next) {
      if (!poly->active) continue;
      int nv = 0;
      for (VertexNode* v = Find(poly)->v[kLeft]; v; v = v->next) ++nv;
      poly->active = nv > 2 ? nv : 0;
      if (poly->active) ++count;
    }
    // Leaves the result empty, with null tables.
    if (count == 0) return;
    result->hole = static_cast<int*>(Allocate(sizeof(int) * count, "hole flag table creation"));
    result->contour = static_cast<gpc_vertex_list*>(Allocate(sizeof(gpc_vertex_list) * count, "contour creation"));
    int c = 0;
    for (PolygonNode* poly = m_list; poly; poly = poly->next) {
      if (!poly->active) continue;
      // Redirect clears active, so a node that is still active holds its own vertices and Find
      // returns it unchanged.
      result->hole[c] = Find(poly)->hole;
      result->contour[c].num_vertices = poly->active;
      result->contour[c].vertex = static_cast<gpc_vertex*>(Allocate(sizeof(gpc_vertex) * poly->active, "vertex creation"));
      // Filled from the last index down, which reverses the chain: a, b, c is stored as c, b, a.
      int v = poly->active - 1;
      for (VertexNode* vtx = Find(poly)->v[kLeft]; vtx; vtx = vtx->next, --v) {
        result->contour[c].vertex[v].x = vtx->x;
        result->contour[c].vertex[v].y = vtx->y;
      }
      ++c;
    }
    result->num_contours = c;
  }

 private:
  VertexNode* NewVertex(double x, double y) {
    VertexNode* v = m_vertices.New<VertexNode>();
    v->x = x;
    v->y = y;
    return v;
  }
  void AddLocalMin(Edge* edge, double x, double y) {
    PolygonNode* p = m_polygons.New<PolygonNode>();
    VertexNode* v = NewVertex(x, y);
    p->proxy = p;
    p->active = 1;
    p->next = m_list;
    // A single vertex is both ends of the chain, so either side can grow from it.
    p->v[kLeft] = p->v[kRight] = v;
    m_list = p;
    edge->outp[kAbove] = p;
  }
  // A missing polygon means inconsistent input (e.g. coincident degenerate
  // edges): skip the vertex rather than dereference nothing.
  void AddLeft(PolygonNode* p, double x, double y) {
    if (!p) return;
    PolygonNode* r = Find(p);
    VertexNode* v = NewVertex(x, y);
    v->next = r->v[kLeft];
    r->v[kLeft] = v;
  }
  void AddRight(PolygonNode* p, double x, double y) {
    if (!p) return;
    PolygonNode* r = Find(p);
    VertexNode* v = NewVertex(x, y);
    // The right end always exists, because a contour starts with one vertex.
    r->v[kRight]->next = v;
    r->v[kRight] = v;
  }
  // Merged contours form sets: each node leads through `proxy` to the one
  // contour that now holds its vertices (path halving keeps the chains short,
  // so a merge costs the same however many contours came before).
  static PolygonNode* Find(PolygonNode* p) {
    // For a chain a, b, c, d with d as the root, a is linked to c and the walk goes on from c to
    // d, so the next search from a is one step shorter.
    while (p->proxy != p) {
      p->proxy = p->proxy->proxy;
      p = p->proxy;
    }
    return p;
  }
  // Every node of `from`'s set now belongs to `to`'s; `from` stops being a
  // contour of its own.
  static void Redirect(PolygonNode* from, PolygonNode* to) {
    // Both arguments must be roots as returned by Find; otherwise nodes that lead to the old root
    // would be missed.
    from->active = 0;
    from->proxy = to;
  }
  // p's chain goes in front of q's; the result is a hole.
  void MergeLeft(PolygonNode* p, PolygonNode* q) {
    if (!p || !q) return;
    PolygonNode* rp = Find(p);
    PolygonNode* rq = Find(q);
    rq->hole = 1;
    // With equal roots the contour closes on itself and only its hole flag changes. Linking its
    // end to its own start would make the chain circular, and the count in Result would not end.
    // Otherwise chains 1, 2 of p and 3, 4 of q become 1, 2, 3, 4.
    if (rp != rq) {
      rp->v[kRight]->next = rq->v[kLeft];
      rq->v[kLeft] = rp->v[kLeft];
      Redirect(rp, rq);
    }
  }
  // p's chain goes after q's; the result is an outer contour.
  void MergeRight(PolygonNode* p, PolygonNode* q) {
    if (!p || !q) return;
    PolygonNode* rp = Find(p);
    PolygonNode* rq = Find(q);
    rq->hole = 0;
    // Here 1, 2 of p and 3, 4 of q become 3, 4, 1, 2.
    if (rp != rq) {
      rq->v[kRight]->next = rp->v[kLeft];
      rq->v[kRight] = rp->v[kRight];
      Redirect(rp, rq);
    }
  }

  Arena m_vertices;
  Arena m_polygons;
  PolygonNode* m_list = nullptr;
  PolygonNode* m_cf = nullptr;
  double m_px = -DBL_MAX;
};

void ClearPolygon(gpc_polygon* p) {
  p->num_contours = 0;
  p->hole = nullptr;
  p->contour = nullptr;
}

}  // namespace
}  // namespace gpc_detail

using namespace gpc_detail;

// A result that is neither input is overwritten without being freed, so it may be uninitialised,
// but a polygon it already holds must be freed by the caller first.
void gpc_polygon_clip(gpc_op op, gpc_polygon* subject, gpc_polygon* clip, gpc_polygon* result) {
  if (IsTrivialEmpty(op, subject, clip)) {
    // An aliased input is released, not leaked.
    if (result == subject || result == clip) gpc_free_polygon(result);
    ClearPolygon(result);
    return;
  }
  EdgeTables tables;
  tables.Build(op, subject, clip);
  // An input that is also the result is freed only after Build has read it; Sweep is given just
  // the tables.
  if (result == subject || result == clip) gpc_free_polygon(result);
  PolygonOutput out;
  // Without local minima nothing is swept, and Result delivers an empty polygon.
  if (tables.lmt) Sweep(op, tables, out);
  out.Result(result);
}

// Copies the vertices, so the caller keeps its own array. The polygon must start zeroed or be
// filled already, since its tables go to realloc. A negative vertex count is stored as an empty
// contour.
void gpc_add_contour(gpc_polygon* p, const gpc_vertex_list* contour, int hole) {
  const int c = p->num_contours;
  p->hole = static_cast<int*>(Reallocate(p->hole, sizeof(int) * (c + 1), "contour hole addition"));
  p->contour = static_cast<gpc_vertex_list*>(Reallocate(p->contour, sizeof(gpc_vertex_list) * (c + 1), "contour addition"));
  const int n = contour->num_vertices > 0 ? contour->num_vertices : 0;
  p->hole[c] = hole;
  p->contour[c].num_vertices = n;
  p->contour[c].vertex = n ? static_cast<gpc_vertex*>(Allocate(sizeof(gpc_vertex) * n, "contour addition")) : nullptr;
  if (n) std::memcpy(p->contour[c].vertex, contour->vertex, sizeof(gpc_vertex) * n);
  p->num_contours = c + 1;
}

// Leaves the polygon empty, so freeing it again does nothing and contours can be added anew.
void gpc_free_polygon(gpc_polygon* p) {
  for (int c = 0; c < p->num_contours; ++c) std::free(p->contour[c].vertex);
  std::free(p->hole);
  std::free(p->contour);
  ClearPolygon(p);
}
